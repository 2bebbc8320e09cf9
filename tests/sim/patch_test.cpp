/*
 * Tests ApplyReplacePatch, which applies a JSON Patch array of replace operations to a JSON
 * document in place. Each parameter case either names a pointer and the value expected there, or
 * has a null expected, meaning the patch must be refused. A refused patch must leave the document
 * equal to kDoc, so a failing operation also undoes the ones applied before it.
 */
#include "sim/patch.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// "a/b" and "c~d" hold the '/' and '~' that path tokens must write as ~1 and ~0.
const json kDoc = json::parse(R"({
  "name": "demo",
  "resources": {"cpu": "1"},
  "list": [1, 2],
  "a/b": {"c~d": 0},
  "scalar": 5
})");

// One patch and its expected effect; label names the case in failure messages.
struct PatchCase {
    const char* label;
    const char* patch;
    const char* pointer;   // where the result is checked (when the patch applies)
    const char* expected;  // JSON value expected there; nullptr: the patch must fail
};

class ReplacePatch : public ::testing::TestWithParam<PatchCase> {};

TEST_P(ReplacePatch, AppliesOrRefusesWithoutChangingTheDocument) {
    const auto& c = GetParam();
    // A fresh copy for each case, so the comparison with kDoc after a refusal detects any partial
    // change.
    json doc = kDoc;
    // An empty optional means the patch applied; otherwise it carries the error text printed
    // below.
    auto err = sim::ApplyReplacePatch(doc, json::parse(c.patch));
    if (!c.expected) {
        ASSERT_TRUE(err.has_value()) << c.label;
        EXPECT_EQ(doc, kDoc) << "a refused patch must leave the document as it was";
        return;
    }
    ASSERT_FALSE(err.has_value()) << c.label << ": " << *err;
    // The pointer is parsed by the JSON library itself, independently of the code under test.
    EXPECT_EQ(doc.at(json::json_pointer(c.pointer)), json::parse(c.expected)) << c.label;
}

// Replace may add a missing member when its parent object exists, but an array index must already
// exist and have no leading zero. The whole-document path "", operations other than replace,
// missing path or value, and the escape ~2 are all refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacePatch,
    ::testing::Values(
        PatchCase{"existing member", R"([{"op":"replace","path":"/resources/cpu","value":"2"}])",
                  "/resources/cpu", R"("2")"},
        PatchCase{"missing member below an existing parent is added",
                  R"([{"op":"replace","path":"/resources/memory","value":"4Gi"}])",
                  "/resources/memory", R"("4Gi")"},
        PatchCase{"object value", R"([{"op":"replace","path":"/resources","value":{"x":1}}])",
                  "/resources", R"({"x":1})"},
        PatchCase{"array element", R"([{"op":"replace","path":"/list/1","value":9}])", "/list",
                  "[1,9]"},
        PatchCase{"escaped tokens", R"([{"op":"replace","path":"/a~1b/c~0d","value":1}])",
                  "/a~1b/c~0d", "1"},
        PatchCase{"operations apply in order",
                  R"([{"op":"replace","path":"/scalar","value":1},
                      {"op":"replace","path":"/scalar","value":2}])",
                  "/scalar", "2"},
        PatchCase{"empty patch", "[]", "/name", R"("demo")"},
        PatchCase{"missing parent", R"([{"op":"replace","path":"/nope/cpu","value":"2"}])", nullptr,
                  nullptr},
        PatchCase{"parent is a scalar", R"([{"op":"replace","path":"/scalar/x","value":1}])",
                  nullptr, nullptr},
        PatchCase{"array index out of range", R"([{"op":"replace","path":"/list/2","value":1}])",
                  nullptr, nullptr},
        PatchCase{"array index with leading zero",
                  R"([{"op":"replace","path":"/list/01","value":1}])", nullptr, nullptr},
        PatchCase{"later failure undoes earlier operations",
                  R"([{"op":"replace","path":"/scalar","value":1},
                      {"op":"replace","path":"/nope/x","value":1}])",
                  nullptr, nullptr},
        PatchCase{"other operation", R"([{"op":"add","path":"/x","value":1}])", nullptr, nullptr},
        PatchCase{"missing value", R"([{"op":"replace","path":"/scalar"}])", nullptr, nullptr},
        PatchCase{"missing path", R"([{"op":"replace","value":1}])", nullptr, nullptr},
        PatchCase{"whole document", R"([{"op":"replace","path":"","value":{}}])", nullptr, nullptr},
        PatchCase{"broken escape", R"([{"op":"replace","path":"/a~2b","value":1}])", nullptr,
                  nullptr},
        PatchCase{"operation not an object", R"(["replace"])", nullptr, nullptr},
        PatchCase{"patch not an array", R"({"op":"replace","path":"/scalar","value":1})", nullptr,
                  nullptr}));

}  // namespace
