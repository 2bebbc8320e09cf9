// The translation of given flags into JSON Patch text, the flag helpers and GetName.
#include "rest/payload.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cmd/request_inputs.hpp"
#include "process.hpp"

namespace {

// A flag set with flags of every kind the application and version commands declare, defaults
// included, so that a test shows which flags reach a patch and which stay out.
void addFlags(cli::FlagSet& fs) {
    fs.String("name", "n", "", "");
    fs.String("filepath", "f", "", "");
    fs.Bool("dry-run", "d", false, "");
    fs.String("cpu", "", "", "");
    fs.String("resources.cpu", "", "", "");
    fs.String("cloud-params", "", "", "");
    fs.String("auth-type", "", "noop", "");
    fs.StringSlice("custom-endpoints", "", {}, "");
    fs.Int64("overprovisioning-nodes", "", 0, "");
    fs.Int64("signallingServer.replicas", "", 1, "");
    fs.Int64("ss-replicas-min", "", 1, "");
    fs.Int64("ss-replicas-max", "", 1, "");
    fs.String("active-version", "", "", "");
    fs.Bool("disable-http-server", "", false, "");
    fs.Bool("external", "", false, "");
    fs.Int64("resx", "", 1920, "");
}

std::string patchFor(const std::vector<std::string>& args, const rest::FlagTable& table,
                     const rest::LeftOutNames& leftOut = {}) {
    cli::FlagSet fs;
    addFlags(fs);
    auto parsed = fs.Parse(args);
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().message);
    auto values = cmdcommon::PayloadOf(fs);
    EXPECT_TRUE(values.ok());
    return values.ok() ? rest::patchJSON(*values, table, leftOut) : "";
}

std::string op(const std::string& path, const std::string& value) {
    return "{\"op\": \"replace\", \"path\": \"" + path + "\", \"value\": " + value + "}";
}

TEST(PatchJSON, GivenFlagsBecomeExactOperations) {
    const auto& app = rest::ApplicationFlagTable();
    const auto& ver = rest::VersionFlagTable();
    struct Case {
        std::vector<std::string> args;
        const rest::FlagTable* table;
        std::string want;
    } cases[] = {
        {{}, &app, "[]"},
        {{"--name", "Demo"}, &app, "[" + op("/name", "\"demo\"") + "]"},
        {{"-n",
          "\xC3\x89"
          "COLE"},
         &app,
         "[" +
             op("/name",
                "\"\xC3\xA9"
                "cole\"") +
             "]"},
        // Steering flags and defaults never reach a patch.
        {{"--dry-run", "--filepath", "x.json"}, &app, "[]"},
        {{"--cpu", "2"}, &app, "[" + op("/resources/cpu", "\"2\"") + "]"},
        {{"--overprovisioning-nodes", "3"}, &app, "[" + op("/overProvisioning/nodes", "3") + "]"},
        {{"--overprovisioning-nodes=-4"}, &app, "[" + op("/overProvisioning/nodes", "-4") + "]"},
        {{"--cloud-params", "{\"a\": [1]}"},
         &app,
         "[" + op("/cloudPlatformParameters", R"("{\"a\": [1]}")") + "]"},
        {{"--cpu", "a<b&c>"}, &app, "[" + op("/resources/cpu", R"("a\u003cb\u0026c\u003e")") + "]"},
        {{"--custom-endpoints", "a:1,b:2"},
         &app,
         "[" +
             op("/signallingServer/builtinPlugins/instanceManager/customEndpoints",
                R"(["a:1","b:2"])") +
             "]"},
        // A quoted element holds a quote and a comma; list elements get only JSON's own escapes.
        {{"--custom-endpoints", R"("x""y,z",c<d)", "--custom-endpoints", "e\\f"},
         &app,
         "[" +
             op("/signallingServer/builtinPlugins/instanceManager/customEndpoints",
                R"(["x\"y,z","c<d","e\\f"])") +
             "]"},
        {{"--custom-endpoints="},
         &app,
         "[" + op("/signallingServer/builtinPlugins/instanceManager/customEndpoints", "[]") + "]"},
        // Twins both yield an operation, in ascending order of flag name.
        {{"--resources.cpu", "4", "--cpu", "2"},
         &app,
         "[" + op("/resources/cpu", "\"2\"") + "," + op("/resources/cpu", "\"4\"") + "]"},
        {{"--active-version", "V2"}, &app, "[" + op("/activeVersion", "\"v2\"") + "]"},
        // Replica shortcut: sets both bounds unless both were given.
        {{"--signallingServer.replicas", "3"},
         &app,
         "[" + op("/signallingServer/maxReplicas", "3") + "," +
             op("/signallingServer/minReplicas", "3") + "]"},
        {{"--signallingServer.replicas", "3", "--ss-replicas-min", "1"},
         &app,
         "[" + op("/signallingServer/maxReplicas", "3") + "," +
             op("/signallingServer/minReplicas", "3") + "]"},
        {{"--signallingServer.replicas", "3", "--ss-replicas-min", "1", "--ss-replicas-max", "5"},
         &app,
         "[" + op("/signallingServer/maxReplicas", "5") + "," +
             op("/signallingServer/minReplicas", "1") + "]"},
        // Disabling flags yield false whatever value they carry; other booleans their value.
        {{"--disable-http-server=false"}, &ver, "[" + op("/httpServer/enable", "false") + "]"},
        {{"--disable-http-server"}, &ver, "[" + op("/httpServer/enable", "false") + "]"},
        {{"--external"}, &ver, "[" + op("/buildOptions/input/external", "true") + "]"},
        {{"--external=false"}, &ver, "[" + op("/buildOptions/input/external", "false") + "]"},
        {{"--resx", "800", "--cpu", "2"},
         &ver,
         "[" + op("/runtimeOptions/resolution/x", "800") + "]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(patchFor(c.args, *c.table), c.want) << ::testing::PrintToString(c.args);
    }
}

TEST(PatchJSON, LeftOutNamesStayOut) {
    const auto& app = rest::ApplicationFlagTable();
    EXPECT_EQ(patchFor({"--name", "a", "--cpu", "2"}, app, {"name"}),
              "[" + op("/resources/cpu", "\"2\"") + "]");
    // A value without a row stays out of the patch.
    EXPECT_EQ(rest::patchJSON({{"application", std::string("x")}}, app, {}), "[]");
}

TEST(FlagsToMap, TextValuesAreTextsAndNamesAreLowerCased) {
    cli::FlagSet fs;
    fs.String("application", "", "", "");
    fs.String("other", "", "Keep", "");
    ASSERT_TRUE(fs.Parse({"--application", "MyApp"}).ok());
    ASSERT_FALSE(fs.Set("other", "Kept As Is"));
    rest::PayloadValues v = cmdcommon::FlagsToMap(fs).value();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(std::get<std::string>(v.at("application")), "myapp");
    EXPECT_EQ(std::get<std::string>(v.at("other")), "Kept As Is");
}

TEST(FlagTables, EachPointerIsWrittenOncePerFlagAndTwinsShareOne) {
    for (const rest::FlagTable* t : {&rest::ApplicationFlagTable(), &rest::VersionFlagTable()}) {
        std::vector<std::string_view> names;
        for (const auto& row : t->Rows()) {
            EXPECT_EQ(std::count(names.begin(), names.end(), row.flag), 0) << row.flag;
            names.push_back(row.flag);
            EXPECT_EQ(row.pointer.substr(0, 1), "/") << row.flag;
        }
    }
    EXPECT_EQ(rest::ApplicationFlagTable().Rows().size(), 29u);
    EXPECT_EQ(rest::VersionFlagTable().Rows().size(), 25u);
    EXPECT_EQ(*rest::ApplicationFlagTable().Find("cloud-params"), "/cloudPlatformParameters");
    EXPECT_EQ(rest::ApplicationFlagTable().Find("signallingServer.replicas"), nullptr);
}

TEST(LowerText, MapsUnicodeLettersAndKeepsInvalidBytes) {
    EXPECT_EQ(rest::LowerText("MyApp-2"), "myapp-2");
    EXPECT_EQ(rest::LowerText("\xC3\x89\xCE\x91"), "\xC3\xA9\xCE\xB1");  // É, Greek Alpha
    EXPECT_EQ(rest::LowerText("A\xFF"
                              "B"),
              "a\xFF"
              "b");
}

// ---- GetName ---------------------------------------------------------------------------------

TEST(GetName, FromFileAsWrittenElseFromNameLowerCased) {
    testsupport::TempDir dir;
    struct Case {
        std::string file;  // empty: no --filepath
        std::vector<std::string> nameArgs;
        std::string want;
    } cases[] = {
        {R"({"Name": "MyApp"})", {}, "MyApp"},
        {R"({"name": "My-App", "other": 1})", {"--name", "ignored"}, "My-App"},
        {R"({"NAME": "upper", "name": "exact"})", {}, "exact"},
        {R"({"nAmE": "mixed"})", {}, "mixed"},
        {R"({"title": "x"})", {}, ""},
        {R"({"name": null})", {}, ""},
        {"null", {}, ""},
        {"", {"--name", "MyApp"}, "myapp"},
        {"", {"--name="}, ""},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        cli::FlagSet fs;
        fs.String("name", "n", "", "");
        fs.String("filepath", "f", "", "");
        std::vector<std::string> args = c.nameArgs;
        if (!c.file.empty()) {
            testsupport::WriteFile(dir / "app.json", c.file);
            args.push_back("--filepath=" + (dir / "app.json").string());
        }
        ASSERT_TRUE(fs.Parse(args).ok());
        EXPECT_EQ(rest::GetName(cmdcommon::NamesOf(fs)).value(), c.want) << c.file;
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
        std::filesystem::remove(dir / "app.json");
        if (!c.content.empty()) testsupport::WriteFile(dir / "app.json", c.content);
        cli::FlagSet fs;
        fs.String("filepath", "f", "", "");
        ASSERT_TRUE(fs.Parse({"-f", (dir / "app.json").string()}).ok());
        auto name = rest::GetName(cmdcommon::NamesOf(fs));
        ASSERT_FALSE(name.ok()) << c.content;
        const std::string& err = name.error().message;
        EXPECT_EQ(err.rfind(c.errorStart, 0), 0u) << c.content << " -> " << err;
    }
}

}  // namespace
