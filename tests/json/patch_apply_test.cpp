// Applying "replace" patches: which objects are re-ordered, which values stay as written, and
// the errors of paths that lead nowhere.
#include "json/patch_apply.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string replaceOp(const std::string& path, const std::string& value) {
    return R"({"op": "replace", "path": ")" + path + R"(", "value": )" + value + "}";
}

TEST(ApplyPatch, RewritesTheBaseDocument) {
    struct Case {
        std::string name, base, patch, want;
    } cases[] = {
        {"no operation still sorts the root and keeps number notation",
         R"({"name": "x", "activeVersion": "", "n": 1.0, "e": 1e2, "z": {"b": 1, "a": [ 2 , 3 ]}})",
         "[]", R"({"activeVersion":"","e":1e2,"n":1.0,"name":"x","z":{"b":1,"a":[2,3]}})"},
        {"only objects walked through are sorted",
         R"({"resources": {"memory": "2Gi", "cpu": "1"}, "b": {"z": 1, "a": 2}})",
         "[" + replaceOp("/resources/cpu", R"("2")") + "]",
         R"({"b":{"z":1,"a":2},"resources":{"cpu":"2","memory":"2Gi"}})"},
        {"a missing member of an existing parent is added", R"({"resources": {}, "name": ""})",
         "[" + replaceOp("/resources/cpu", R"("2")") + "]",
         R"({"name":"","resources":{"cpu":"2"}})"},
        {"the operation's value keeps its member order and notation", R"({"a": 0})",
         "[" + replaceOp("/a", R"({"y": 1.50, "x": [1, 2e0]})") + "]",
         R"({"a":{"y":1.50,"x":[1,2e0]}})"},
        {"a later operation walks into an earlier value, which is then sorted", R"({"a": 0})",
         "[" + replaceOp("/a", R"({"z": 1, "b": 2})") + "," + replaceOp("/a/c", "3") + "]",
         R"({"a":{"b":2,"c":3,"z":1}})"},
        {"later operations win", R"({"a": 0})",
         "[" + replaceOp("/a", "1") + "," + replaceOp("/a", "2") + "]", R"({"a":2})"},
        {"pointer escapes", R"({"a/b": {"~": 1, "x": 0}})", "[" + replaceOp("/a~1b/~0", "2") + "]",
         R"({"a/b":{"x":0,"~":2}})"},
        {"html characters and line separators are escaped in every string",
         "{\"k<\": \"<a&b>\xE2\x80\xA8 \xE2\x80\xA9\", \"u\": {\"q\": [\"&\"]}}", "[]",
         R"({"k\u003c":"\u003ca\u0026b\u003e\u2028 \u2029","u":{"q":["\u0026"]}})"},
        {"existing escapes and blanks inside strings stay",
         R"({"s" : " a  b ", "e": "\u0041\/\n"})", "[]", R"({"e":"\u0041\/\n","s":" a  b "})"},
        {"duplicate keys of a walked object: the last one counts", R"({"a": 1, "a": 2})", "[]",
         R"({"a":2})"},
        {"an array root keeps element order", R"([ {"b": 1, "a": 2}, {"d": 0, "c": 0} ])",
         "[" + replaceOp("/0/a", "3") + "]", R"([{"a":3,"b":1},{"d":0,"c":0}])"},
        {"array element replaced", R"({"l": [1, 2]})", "[" + replaceOp("/l/1", "true") + "]",
         R"({"l":[1,true]})"},
        {"text value escaped in the operation stays escaped", R"({"s": ""})",
         "[" + replaceOp("/s", R"("\u003c")") + "]", R"({"s":"\u003c"})"},
        // Some editors start a file with a byte order mark: it is no part of the document, and
        // every operation still lands in it.
        {"a byte order mark before the document is dropped", "\xEF\xBB\xBF{\"name\": \"x\"}",
         "[" + replaceOp("/activeVersion", R"("v9")") + "]",
         R"({"activeVersion":"v9","name":"x"})"},
        {"after a byte order mark nested members are found",
         "\xEF\xBB\xBF{\"resources\": {\"cpu\": \"1\"}}",
         "[" + replaceOp("/resources/cpu", R"("4")") + "]", R"({"resources":{"cpu":"4"}})"},
        {"a byte order mark before an array", "\xEF\xBB\xBF[{\"a\": 1}]",
         "[" + replaceOp("/0/a", "2") + "]", R"([{"a":2}])"},
    };
    for (const auto& c : cases) {
        auto got = json::ApplyPatch(c.patch, c.base);
        ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().message;
        EXPECT_EQ(*got, c.want) << c.name;
    }
}

// What the patch does not touch keeps its bytes, but for the writing rules (blanks outside
// strings dropped, "<", ">", "&", U+2028 and U+2029 escaped); an object on the way to a change
// is written afresh, its keys decoded and encoded again.
TEST(ApplyPatch, UntouchedBytesStayAndWalkedKeysAreWrittenAgain) {
    struct Case {
        std::string name, base, patch, want;
    } cases[] = {
        {"invalid UTF-8 in an untouched string stays", "{\"s\": \"a\xFF\xC3(\"}", "[]",
         "{\"s\":\"a\xFF\xC3(\"}"},
        {"invalid UTF-8 beside a change stays",
         "{\"resources\": {\"cpu\": \"1\", \"note\": \"\xE2\x80\"}, \"x\": [\"\xC0\xAF\"]}",
         "[" + replaceOp("/resources/cpu", R"("2")") + "]",
         "{\"resources\":{\"cpu\":\"2\",\"note\":\"\xE2\x80\"},\"x\":[\"\xC0\xAF\"]}"},
        {"invalid UTF-8 in an untouched nested key stays", "{\"a\": {\"k\xFF\": 1}}", "[]",
         "{\"a\":{\"k\xFF\":1}}"},
        {"invalid UTF-8 next to a line separator", "{\"s\": \"\xFF\xE2\x80\xA8\"}", "[]",
         "{\"s\":\"\xFF\\u2028\"}"},
        {"an escaped key on the path is written decoded",
         R"({"res\u006furces": {"cpu": "1"}, "name": "x"})",
         "[" + replaceOp("/resources/cpu", R"("2")") + "]",
         R"({"name":"x","resources":{"cpu":"2"}})"},
        {"escaped keys of the parent of a change are written decoded",
         R"({"resources": {"c\u0070u": "1", "mem\/ory": "2Gi"}})",
         "[" + replaceOp("/resources/cpu", R"("2")") + "]",
         R"({"resources":{"cpu":"2","mem/ory":"2Gi"}})"},
        {"root keys are written again without any operation",
         R"({"n\u0061me": "x", "\u00e9t\u00E9": 1, "\u0001": 2, "k<": 3})", "[]",
         "{\"\\u0001\":2,\"k\\u003c\":3,\"name\":\"x\",\"\xC3\xA9t\xC3\xA9\":1}"},
        {"escaped keys off the path keep their escapes",
         R"({"a": {"k\u0065y": "v\u0061l"}, "b": {"c": 0}})", "[" + replaceOp("/b/c", "1") + "]",
         R"({"a":{"k\u0065y":"v\u0061l"},"b":{"c":1}})"},
        {"an invalid key on the path is written again as the replacement character",
         "{\"r\xFF\": {\"a\": 0}}", "[" + replaceOp("/r\xEF\xBF\xBD/a", "1") + "]",
         "{\"r\xEF\xBF\xBD\":{\"a\":1}}"},
        {"keys that decode alike are one member, the last one counts", R"({"a": 1, "\u0061": 2})",
         "[]", R"({"a":2})"},
    };
    for (const auto& c : cases) {
        auto got = json::ApplyPatch(c.patch, c.base);
        ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().message;
        EXPECT_EQ(*got, c.want) << c.name;
    }
}

TEST(ApplyPatch, PathsThatLeadNowhereFail) {
    const std::string missingPath = "replace operation does not apply: doc is missing path: ";
    struct Case {
        std::string base, pointer, want;
    } cases[] = {
        {R"({"name": ""})", "/resources/cpu", missingPath + "/resources/cpu: missing value"},
        {R"({"resources": null})", "/resources/cpu", missingPath + "/resources/cpu: missing value"},
        {R"({"resources": "1"})", "/resources/cpu", missingPath + "/resources/cpu: missing value"},
        {R"({"a": {"b": 1}})", "/a/b/c", missingPath + "/a/b/c: missing value"},
        {R"({"l": [{}]})", "/l/1/x", missingPath + "/l/1/x: missing value"},
        {R"({"l": [{}]})", "/l/01/x", missingPath + "/l/01/x: missing value"},
        {R"({"l": [1]})", "/l/1",
         "replace operation does not apply: doc is missing key: /l/1: missing value"},
        {R"({"l": [1]})", "/l/-",
         "replace operation does not apply: doc is missing key: /l/-: missing value"},
        {R"({"a": 1})", "a", missingPath + "a: missing value"},
        // The tables' pointers name object members: an array document says so.
        {R"([{"a": 1}])", "/name",
         "replace operation does not apply: doc is missing key: /name: missing value (the "
         "document is a JSON array, not an object)"},
        {R"([{"a": 1}])", "/resources/cpu",
         missingPath + "/resources/cpu: missing value (the document is a JSON array, not an "
                       "object)"},
    };
    for (const auto& c : cases) {
        auto got = json::ApplyPatch("[" + replaceOp(c.pointer, "2") + "]", c.base);
        ASSERT_FALSE(got.ok()) << c.pointer << " gave " << *got;
        EXPECT_EQ(got.error().message, c.want);
    }
}

TEST(ApplyPatch, UnusableInputsFail) {
    struct Case {
        std::string name, patch, base, want;  // want empty: any non-empty text
    } cases[] = {
        {"empty base", "[]", "", "the JSON document to patch is empty"},
        {"base not JSON", "[]", "{\"a\":", ""},
        {"base is a scalar", "[]", "5", "the JSON document to patch is not an object"},
        {"array after a blank is read as an object", "[]", " [1]",
         "the JSON document to patch is not an object"},
        {"a second byte order mark", "[]", "\xEF\xBB\xBF\xEF\xBB\xBF{}", ""},
        {"only a byte order mark", "[]", "\xEF\xBB\xBF", "the JSON document to patch is empty"},
        {"patch not JSON", "[", "{}", ""},
        {"patch not a list", "{}", "{}", "the JSON patch is not a list of operations"},
        {"operation not an object", "[1]", "{}", "the JSON patch is not a list of operations"},
        {"other operation", R"([{"op": "add", "path": "/a", "value": 1}])", "{}",
         "unsupported JSON patch operation: add"},
        {"no value", R"([{"op": "replace", "path": "/a"}])", "{}",
         "replace operation does not apply: doc is missing path: /a: missing value"},
    };
    for (const auto& c : cases) {
        auto got = json::ApplyPatch(c.patch, c.base);
        ASSERT_FALSE(got.ok()) << c.name;
        if (c.want.empty()) {
            EXPECT_FALSE(got.error().message.empty()) << c.name;
        } else {
            EXPECT_EQ(got.error().message, c.want) << c.name;
        }
    }
}

TEST(ApplyPatch, DeepDocumentsNeedNoRecursion) {
    // Untouched deep values are copied as text; a deep walk opens one level per segment.
    const int depth = 9000;
    std::string deep = std::string(depth, '[') + std::string(depth, ']');
    auto got = json::ApplyPatch("[]", R"({"d": )" + deep + "}");
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(*got, R"({"d":)" + deep + "}");

    // Walking costs a scan per level, so the walk is kept shorter than the untouched value.
    const int walk = 2000;
    std::string nested, pointer;
    for (int i = 0; i < walk; ++i) {
        nested += R"({"a":)";
        pointer += "/a";
    }
    nested += "0" + std::string(walk, '}');
    got = json::ApplyPatch("[" + replaceOp(pointer, "1") + "]", nested);
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(got->substr(got->size() - walk - 2, 3), ":1}");

    // Beyond the JSON layer's depth limit the base is refused, not walked.
    std::string tooDeep = std::string(20000, '[') + std::string(20000, ']');
    EXPECT_FALSE(json::ApplyPatch("[]", R"({"d": )" + tooDeep + "}").ok());
}

}  // namespace
