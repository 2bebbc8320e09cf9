// The JSON Patch text written from operations, the lower-case mapping of names, and GetName.
#include "rest/payload.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "process.hpp"

namespace {

// Builds one replace operation as patchJSON writes it, with ", " after each colon inside the
// object; the value goes in as raw JSON, so callers quote texts themselves and pass numbers,
// booleans and lists as written.
std::string op(const std::string& path, const std::string& value) {
    return "{\"op\": \"replace\", \"path\": \"" + path + "\", \"value\": " + value + "}";
}

// Each case pairs a PayloadPatch with the whole expected text: operations are joined by "," with
// no blank and wrapped in brackets, so an empty patch gives "[]".
TEST(PatchJSON, EachKindIsEncodedAsThePatchTextSays) {
    using List = std::vector<std::string>;
    struct Case {
        rest::PayloadPatch ops;
        std::string want;
    } cases[] = {
        {{}, "[]"},
        {{{"/name", std::string("demo")}}, "[" + op("/name", "\"demo\"") + "]"},
        // Texts get the escapes of printed JSON; a text holding JSON stays a text.
        {{{"/resources/cpu", std::string("a<b&c>")}},
         "[" + op("/resources/cpu", R"("a\u003cb\u0026c\u003e")") + "]"},
        {{{"/cloudPlatformParameters", std::string("{\"a\": [1]}")}},
         "[" + op("/cloudPlatformParameters", R"("{\"a\": [1]}")") + "]"},
        {{{"/overProvisioning/nodes", std::int64_t{-4}}},
         "[" + op("/overProvisioning/nodes", "-4") + "]"},
        {{{"/httpServer/enable", false}, {"/buildOptions/input/external", true}},
         "[" + op("/httpServer/enable", "false") + "," +
             op("/buildOptions/input/external", "true") + "]"},
        // List elements get only JSON's own escapes.
        {{{"/runtimeOptions/args", List{"x\"y,z", "c<d", "e\\f", "\x01"}}},
         "[" + op("/runtimeOptions/args", R"(["x\"y,z","c<d","e\\f","\u0001"])") + "]"},
        {{{"/runtimeOptions/args", List{}}}, "[" + op("/runtimeOptions/args", "[]") + "]"},
        // Operations stay in their order, also two on one pointer.
        {{{"/resources/cpu", std::string("2")}, {"/resources/cpu", std::string("4")}},
         "[" + op("/resources/cpu", "\"2\"") + "," + op("/resources/cpu", "\"4\"") + "]"},
    };
    // Whole strings are compared, so any change of spacing, member order or escaping in patchJSON
    // fails here.
    for (const auto& c : cases) EXPECT_EQ(rest::patchJSON(c.ops), c.want);
}

// ASCII letters and multi-byte UTF-8 letters are lowered, while a byte that starts no valid
// sequence passes through unchanged and the letters after it are still lowered.
TEST(LowerText, MapsUnicodeLettersAndKeepsInvalidBytes) {
    EXPECT_EQ(rest::LowerText("MyApp-2"), "myapp-2");
    EXPECT_EQ(rest::LowerText("\xC3\x89\xCE\x91"), "\xC3\xA9\xCE\xB1");  // É, Greek Alpha
    // The literal is split so the hex escape ends after FF; written as one piece, "\xFFB" would be
    // read as a single escape.
    EXPECT_EQ(rest::LowerText("A\xFF"
                              "B"),
              "a\xFF"
              "b");
}

// ---- GetName ---------------------------------------------------------------------------------

TEST(GetName, FromFileAsWrittenElseFromNameLowerCased) {
    // One directory serves every case; the same app.json is written again for each case that has
    // content.
    testsupport::TempDir dir;
    struct Case {
        std::string file;                 // empty: no --filepath
        std::optional<std::string> name;  // absent: no name given
        std::string want;
    } cases[] = {
        {R"({"Name": "MyApp"})", {}, "MyApp"},
        {R"({"name": "My-App", "other": 1})", "ignored", "My-App"},
        {R"({"NAME": "upper", "name": "exact"})", {}, "exact"},
        {R"({"nAmE": "mixed"})", {}, "mixed"},
        {R"({"title": "x"})", {}, ""},
        {R"({"name": null})", {}, ""},
        {"null", {}, ""},
        {"", "MyApp", "myapp"},
        {"", "", ""},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        // The file starts unset and is set only for cases with content, so in the other cases the
        // given name alone decides.
        rest::NameSource names{std::nullopt, c.name};
        if (!c.file.empty()) {
            testsupport::WriteFile(dir / "app.json", c.file);
            names.file = (dir / "app.json").string();
        }
        // The cases show the rules: an exact "name" member beats other spellings, otherwise a
        // member matching in any case is used, the file's text is kept as written while a given
        // name is lower-cased, a file wins over a given name, and a missing or null member gives
        // "".
        EXPECT_EQ(rest::GetName(names).value(), c.want) << c.file;
    }
}

TEST(GetName, UnreadableOrUndecodableFilesAreErrors) {
    testsupport::TempDir dir;
    const std::string path = (dir / "app.json").string();
    struct Case {
        std::string content;  // empty: the file does not exist
        std::string errorStart;
    } cases[] = {
        {"", "open " + path + ": "},
        // Decoding errors name the file.
        {"not json", "file " + path + ": parse error at line 1, column 2: "},
        {"[1]", "file " + path + ": the JSON document is not an object, so it names nothing"},
        {R"({"name": 5})",
         "file " + path + ": the member \"name\" of the JSON document is not a text"},
    };
    for (const auto& c : cases) {
        // Removing first keeps the previous case's file from lingering; the first case relies on
        // the file being absent.
        std::filesystem::remove(dir / "app.json");
        if (!c.content.empty()) testsupport::WriteFile(dir / "app.json", c.content);
        auto name = rest::GetName({(dir / "app.json").string(), std::nullopt});
        ASSERT_FALSE(name.ok()) << c.content;
        const std::string& err = name.error().message;
        // rfind with position 0 is a starts-with test; only the start is fixed because the rest
        // comes from the system or the parser.
        EXPECT_EQ(err.rfind(c.errorStart, 0), 0u) << c.content << " -> " << err;
    }
}

}  // namespace
