// The payload fields: one row per field, read from a command's given flags by the row's rule and
// written as (pointer, value) operations.
#include "cmd/payload_fields.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "cmd/application/application_cmd.hpp"
#include "cmd/quickdeploy/quickdeploy_cmd.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/version/version_cmd.hpp"
#include "process.hpp"
#include "rest/payload.hpp"

namespace {

enum class Resource { App, Ver };
using enum Resource;

// The patch that the flags `args`, parsed as the command of `resource` parses them (application
// update: every application field; version create), make.
std::string patchFor(Resource resource, const std::vector<std::string>& args) {
    rest::Env env;
    auto cmd = resource == App ? applicationcmd::NewCmdApplicationUpdate(env)
                               : versioncmd::NewCmdVersionCreate(env);
    auto parsed = cmd->Flags().Parse(args);
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().message);
    const std::vector<cmdcommon::PayloadField> fields =
        resource == App ? cmdcommon::AllApplicationFields() : cmdcommon::VersionFields();
    const std::vector<cmdcommon::Shortcut> shortcuts =
        resource == App ? cmdcommon::ApplicationShortcuts() : std::vector<cmdcommon::Shortcut>{};
    auto values = cmdcommon::PayloadOf(cmd->Flags(), fields, shortcuts);
    EXPECT_TRUE(values.ok()) << (values.ok() ? "" : values.error().message);
    return values.ok() ? rest::patchJSON(cmdcommon::PatchOf(*values, fields)) : "";
}

std::string op(const std::string& path, const std::string& value) {
    return "{\"op\": \"replace\", \"path\": \"" + path + "\", \"value\": " + value + "}";
}

TEST(PayloadOf, GivenFlagsBecomeExactOperations) {
    struct Case {
        std::vector<std::string> args;
        Resource resource;
        std::string want;
    } cases[] = {
        {{}, App, "[]"},
        {{"--name", "Demo"}, App, "[" + op("/name", "\"demo\"") + "]"},
        {{"-n",
          "\xC3\x89"
          "COLE"},
         App,
         "[" +
             op("/name",
                "\"\xC3\xA9"
                "cole\"") +
             "]"},
        // Steering flags and defaults never reach a patch.
        {{"--dry-run", "--filepath", "x.json"}, App, "[]"},
        {{"--cpu", "2"}, App, "[" + op("/resources/cpu", "\"2\"") + "]"},
        {{"--overprovisioning-nodes", "3"}, App, "[" + op("/overProvisioning/nodes", "3") + "]"},
        {{"--overprovisioning-nodes=-4"}, App, "[" + op("/overProvisioning/nodes", "-4") + "]"},
        {{"--cloud-params", "{\"a\": [1]}"},
         App,
         "[" + op("/cloudPlatformParameters", R"("{\"a\": [1]}")") + "]"},
        {{"--cpu", "a<b&c>"}, App, "[" + op("/resources/cpu", R"("a\u003cb\u0026c\u003e")") + "]"},
        {{"--custom-endpoints", "a:1,b:2"},
         App,
         "[" +
             op("/signallingServer/builtinPlugins/instanceManager/customEndpoints",
                R"(["a:1","b:2"])") +
             "]"},
        // A quoted element holds a quote and a comma; list elements get only JSON's own escapes.
        {{"--custom-endpoints", R"("x""y,z",c<d)", "--custom-endpoints", "e\\f"},
         App,
         "[" +
             op("/signallingServer/builtinPlugins/instanceManager/customEndpoints",
                R"(["x\"y,z","c<d","e\\f"])") +
             "]"},
        {{"--custom-endpoints="},
         App,
         "[" + op("/signallingServer/builtinPlugins/instanceManager/customEndpoints", "[]") + "]"},
        // Twins both yield an operation, in ascending order of flag name.
        {{"--resources.cpu", "4", "--cpu", "2"},
         App,
         "[" + op("/resources/cpu", "\"2\"") + "," + op("/resources/cpu", "\"4\"") + "]"},
        {{"--active-version", "V2"}, App, "[" + op("/activeVersion", "\"v2\"") + "]"},
        // Replica shortcut: sets both bounds unless both were given.
        {{"--signallingServer.replicas", "3"},
         App,
         "[" + op("/signallingServer/maxReplicas", "3") + "," +
             op("/signallingServer/minReplicas", "3") + "]"},
        {{"--signallingServer.replicas", "3", "--ss-replicas-min", "1"},
         App,
         "[" + op("/signallingServer/maxReplicas", "3") + "," +
             op("/signallingServer/minReplicas", "3") + "]"},
        {{"--signallingServer.replicas", "3", "--ss-replicas-min", "1", "--ss-replicas-max", "5"},
         App,
         "[" + op("/signallingServer/maxReplicas", "5") + "," +
             op("/signallingServer/minReplicas", "1") + "]"},
        // Disabling flags yield false whatever value they carry; other booleans their value.
        {{"--disable-http-server=false"}, Ver, "[" + op("/httpServer/enable", "false") + "]"},
        {{"--disable-http-server"}, Ver, "[" + op("/httpServer/enable", "false") + "]"},
        {{"--external"}, Ver, "[" + op("/buildOptions/input/external", "true") + "]"},
        {{"--external=false"}, Ver, "[" + op("/buildOptions/input/external", "false") + "]"},
        {{"--resx", "800", "--filepath", "v.json"},
         Ver,
         "[" + op("/runtimeOptions/resolution/x", "800") + "]"},
        // Defaults never reach a patch, also those declared other than zero.
        {{"--application", "a", "--archive", "x.zip", "--set-active"}, Ver, "[]"},
        {{"--name", "V1"}, Ver, "[" + op("/name", "\"v1\"") + "]"},
        {{"--turnServer.disable=false", "--httpServer.disable"},
         Ver,
         "[" + op("/httpServer/enable", "false") + "," + op("/turnServer/enable", "false") + "]"},
        {{"--activeVersion", "V3"}, App, "[" + op("/activeVersion", "\"v3\"") + "]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(patchFor(c.resource, c.args), c.want) << ::testing::PrintToString(c.args);
    }
}

TEST(PayloadOf, CloudParamsFileStandsForCloudParamsUnlessGiven) {
    testsupport::TempDir dir;
    const std::string file = (dir / "cloud.json").string();
    testsupport::WriteFile(file, R"({"zone": "x"})");
    const std::string fromFile =
        "[" + op("/cloudPlatformParameters", R"("{\"zone\": \"x\"}")") + "]";
    EXPECT_EQ(patchFor(App, {"--cloud-params-file", file}), fromFile);
    EXPECT_EQ(patchFor(App, {"--cloud-params-file", file, "--cloud-params", "given"}),
              "[" + op("/cloudPlatformParameters", "\"given\"") + "]");

    // The file must be readable even when --cloud-params wins.
    rest::Env env;
    auto cmd = applicationcmd::NewCmdApplicationCreate(env);
    ASSERT_TRUE(
        cmd->Flags()
            .Parse({"--cloud-params-file", (dir / "missing").string(), "--cloud-params", "x"})
            .ok());
    auto values = cmdcommon::PayloadOf(cmd->Flags(), cmdcommon::ApplicationFields());
    ASSERT_FALSE(values.ok());
    EXPECT_NE(values.error().message.find("missing"), std::string::npos) << values.error().message;
}

// Rules live in the rows: every flag and twin of a table is unique, every pointer is a JSON
// Pointer, the names of resources are lower-cased and the server switches switch off.
TEST(PayloadFields, TablesAreConsistent) {
    const std::vector<cmdcommon::PayloadField> tables[] = {cmdcommon::AllApplicationFields(),
                                                           cmdcommon::VersionFields()};
    for (const auto& fields : tables) {
        std::set<std::string> names;
        for (const auto& f : fields) {
            EXPECT_TRUE(names.insert(f.flag).second) << f.flag;
            if (!f.twin.empty()) {
                EXPECT_TRUE(names.insert(f.twin).second) << f.twin;
            }
            EXPECT_EQ(f.pointer.substr(0, 1), "/") << f.flag;
            if (f.rule == cmdcommon::Rule::LowerCase) {
                EXPECT_EQ(f.kind, cmdcommon::Kind::Text) << f.flag;
            }
            if (f.rule == cmdcommon::Rule::SwitchOff) {
                EXPECT_EQ(f.kind, cmdcommon::Kind::Bool) << f.flag;
            }
        }
    }
    // Flags and twins: 29 of an application, 25 of a version.
    std::size_t counts[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        for (const auto& f : tables[i]) counts[i] += f.twin.empty() ? 1 : 2;
    }
    EXPECT_EQ(counts[0], 29u);
    EXPECT_EQ(counts[1], 25u);
    EXPECT_EQ(cmdcommon::FieldOf(cmdcommon::AllApplicationFields(), "activeVersion")->rule,
              cmdcommon::Rule::LowerCase);
    EXPECT_EQ(cmdcommon::FieldOf(cmdcommon::VersionFields(), "httpServer.disable")->rule,
              cmdcommon::Rule::SwitchOff);
    // A shortcut sets integer fields of its table, and has no row of its own.
    const auto app = cmdcommon::AllApplicationFields();
    for (const auto& s : cmdcommon::ApplicationShortcuts()) {
        EXPECT_EQ(cmdcommon::FieldOf(app, s.flag), nullptr) << s.flag;
        ASSERT_FALSE(s.sets.empty()) << s.flag;
        for (const auto& name : s.sets) {
            const cmdcommon::PayloadField* f = cmdcommon::FieldOf(app, name);
            ASSERT_NE(f, nullptr) << name;
            EXPECT_EQ(f->kind, cmdcommon::Kind::Integer) << name;
        }
    }
}

// Quickdeploy's flags named after a field act as that field: each must take what the field takes,
// or reading it would fail only when a user gives it.
TEST(PayloadFields, QuickdeployFlagsNamedAfterAFieldTakeTheFieldsKind) {
    rest::Env env;
    auto cmd = quickdeploycmd::NewCmdQuickdeploy(env);
    const std::vector<cmdcommon::PayloadField> tables[] = {cmdcommon::ApplicationFields(),
                                                           cmdcommon::VersionFields()};
    const std::vector<std::string> types = {"string", "bool", "int64", "stringSlice"};
    int matched = 0;
    for (const auto& fields : tables) {
        for (const auto& f : fields) {
            for (const std::string& name : {f.flag, f.twin}) {
                const cli::Flag* flag = name.empty() ? nullptr : cmd->Flags().Lookup(name);
                if (!flag) continue;
                ++matched;
                EXPECT_EQ(flag->value->Type(), types[static_cast<int>(f.kind)]) << name;
            }
        }
    }
    EXPECT_GE(matched,
              9);  // name (twice), tag, registry, username, password, four switches, domain
}

}  // namespace
