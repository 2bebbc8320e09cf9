// The application commands run in-process against a fake HTTP client: flags and their table,
// validation, the template print, the delete confirmation, and what each command sends.
#include "cmd/application/application_cmd.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cmd/confirm.hpp"
#include "cmd/payload_fields.hpp"
#include "cmd/root.hpp"
#include "cmd/version/version_cmd.hpp"
#include "cmd_fixture.hpp"
#include "fake_http.hpp"
#include "process.hpp"
#include "rest/payload.hpp"

namespace {

// Each command registers the flags of its payload fields: the visible flag with its shorthand,
// the twin hidden; the active version only on update.
TEST(PayloadFields, AreFlagsOfTheirCommandsWithHiddenTwins) {
    // The commands are only built, never run, so a default Env without a client is enough for
    // reading their flags.
    rest::Env env;
    auto appCreate = applicationcmd::NewCmdApplicationCreate(env);
    auto appUpdate = applicationcmd::NewCmdApplicationUpdate(env);
    auto verCreate = versioncmd::NewCmdVersionCreate(env);
    std::vector<cmdcommon::PayloadField> update = cmdcommon::ApplicationFields();
    // Update takes the application fields followed by its own extra fields, such as the active
    // version.
    for (auto& f : cmdcommon::ApplicationUpdateFields()) update.push_back(f);
    const std::pair<cli::Command*, std::vector<cmdcommon::PayloadField>> cases[] = {
        {appCreate.get(), cmdcommon::ApplicationFields()},
        {appUpdate.get(), update},
        {verCreate.get(), cmdcommon::VersionFields()},
    };
    // Each field needs a visible flag with the field's shorthand. If the field names a twin
    // spelling, that twin must exist, be hidden and take the same value type.
    for (const auto& [cmd, fields] : cases) {
        for (const cmdcommon::PayloadField& field : fields) {
            const cli::Flag* flag = cmd->Flags().Lookup(field.flag);
            ASSERT_NE(flag, nullptr) << cmd->use << " " << field.flag;
            EXPECT_FALSE(flag->hidden) << field.flag;
            EXPECT_EQ(flag->shorthand, field.shorthand) << field.flag;
            if (field.twin.empty()) continue;
            const cli::Flag* twin = cmd->Flags().Lookup(field.twin);
            ASSERT_NE(twin, nullptr) << cmd->use << " " << field.twin;
            EXPECT_TRUE(twin->hidden) << field.twin;
            EXPECT_EQ(twin->value->Type(), flag->value->Type()) << field.twin;
        }
    }
    // The active version can only be set on update, so create must have it in neither spelling.
    EXPECT_FALSE(appCreate->Flags().Has("active-version"));
    EXPECT_FALSE(appCreate->Flags().Has("activeVersion"));
}

// Only the first line is read. It must be one word, y or yes in any case, with blanks, tabs and
// `\r` around it trimmed, and no final newline is needed. A first empty line refuses even when y
// follows, and so does a line of 5000 blanks before y.
TEST(ConfirmDelete, OnlyASingleYesWordGoesOn) {
    struct Case {
        std::string input;
        bool want;
    } cases[] = {
        {"y\n", true},           {"Y\n", true},
        {"yes\n", true},         {"YES\n", true},
        {"  Yes \t\r\n", true},  {"yes", true},
        {"y\nno\n", true},       {"ye\n", false},
        {"yess\n", false},       {"n\n", false},
        {"no\n", false},         {"y y\n", false},
        {"yes please\n", false}, {"\n", false},
        {"   \n", false},        {"", false},
        {"\ny\n", false},        {std::string(5000, ' ') + "y\n", false},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream out;
        EXPECT_EQ(cmdcommon::ConfirmDelete(false, in, out), c.want) << '"' << c.input << '"';
        // The question is printed for every case, whether the answer goes on or not.
        EXPECT_EQ(out.str(), "Are you sure you want to delete all? y/n\n");
    }
    std::istringstream in("n\n");
    std::ostringstream out;
    // With the first argument true, nothing is printed and the stream stays unread at position 0.
    EXPECT_TRUE(cmdcommon::ConfirmDelete(true, in, out));
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(in.tellg(), 0);  // nothing read
}

// The template's minReplicas is 1.0. Request bodies keep it as 1.0, while the pretty record
// printed by a dry run shows it as 1.
constexpr const char* kTemplate =
    R"({"name": "", "resources": {"cpu": "1", "memory": "2Gi"}, "signallingServer": {"minReplicas": 1.0}})";

class ApplicationCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::WriteFile(dir / "config.yaml",
                               "defaultserver: main\nlang: en-AU\nservers:\n"
                               "    - name: main\n      address: http://main.test\n"
                               "      access_key: key-main-0001\n");
        http.Allow("GET", "/api/v1/skeleton/application", 200, kTemplate);
    }

    struct Run {
        int status;
        std::string out, err;
    };
    // The config flag is appended last so that every run reads this test's file and no user
    // config. `input` serves as standard input for confirmations.
    Run Exec(std::vector<std::string> args, const std::string& input = "") {
        args.push_back("--config=" + (dir / "config.yaml").string());
        std::istringstream in(input);
        std::ostringstream out, err;
        int status = rootcmd::RunVrxClient(args, util::Streams{in, out, err}, env);
        return Run{status, out.str(), err.str()};
    }

    testsupport::TempDir dir;
    testsupport::FakeHttp http;
    // The Env points at this fixture's fake client. Declaring `http` before `env` means the
    // address is taken from an already built member.
    rest::Env env{&http};
};

// Each case breaks the rules of its command. The run must end with status 2, print the error
// followed by usage on standard error, write nothing to standard output, and send no request at
// all. The "y\n" input means a confirmation could not be what stops the run.
TEST_F(ApplicationCommands, ValidationFailuresSendNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"application", "create"},
         "unable to create the application! Please specify a name or point to a JSON file"},
        {{"application", "create", "--name="},
         "unable to create the application! Please specify a name or point to a JSON file"},
        {{"application", "update", "-n", ""},
         "unable to update application! Please supply a name or a path to JSON file"},
        {{"application", "info"},
         "unable to retrieve application info! Please specify a name or point to a JSON file"},
        {{"application", "read"},
         "unable to read the application! Please specify a name or point to a JSON file"},
        // An empty name would read every application ("v1/application/").
        {{"application", "read", "--name="},
         "unable to read the application! Please specify a name or point to a JSON file"},
        {{"application", "delete", "--name=", "-f", "x.json"},
         "unable to create application! Please specify a name"},
        {{"application", "delete"},
         "unable to delete application! Please specify a name or point to a JSON file"},
        {{"application", "delete", "--delete-all=false", "--skip-confirmation"},
         "unable to delete application! Please specify a name or point to a JSON file"},
        // Naming one application and asking for all of them: the name is not dropped.
        {{"application", "delete", "--delete-all", "-n", "demo", "--skip-confirmation"},
         "cannot use --name with --delete-all, which deletes all applications"},
        {{"application", "delete", "--name=", "--delete-all", "--dry-run"},
         "cannot use --name with --delete-all, which deletes all applications"},
        {{"application", "delete", "--delete-all", "-f", "x.json", "--skip-confirmation"},
         "cannot use --filepath with --delete-all, which deletes all applications"},
        // A word that is neither a flag nor a flag's value.
        {{"application", "read", "-n", "demo", "extra"},
         "unknown command \"extra\" for \"vrx-client application read\""},
        {{"application", "list", "multi"},
         "unknown command \"multi\" for \"vrx-client application list\""},
        // A value that does not parse.
        {{"application", "create", "-n", "a", "--ss-replicas-min", "two"},
         "invalid argument \"two\" for \"--ss-replicas-min\" flag: not a whole number"},
    };
    for (const auto& c : cases) {
        Run r = Exec(c.args, "y\n");
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(c.args);
        // `rfind(x, 0) == 0` checks that the error output starts with the error line followed by
        // the usage.
        EXPECT_EQ(r.err.rfind("Error: " + c.error + "\nUsage:\n", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(http.Requests().empty());
}

// Names given by flag are lowercased ("Demo" goes out as "demo"); the update-by-name URL keeps
// "MyApp" while its value "V2" becomes "v2". A name read from a file is kept as written.
// `--signallingServer.replicas 3` sets both minReplicas and maxReplicas. With -f, the file
// replaces the template and given flags are merged into it. Delete sends "true" with --force and
// "false" without.
TEST_F(ApplicationCommands, WhatEachCommandSends) {
    const std::string named = (dir / "named.json").string();
    testsupport::WriteFile(named, R"({"name": "My-App", "resources": {}})");
    struct Case {
        std::vector<std::string> args;
        std::string method, url, body;
    } cases[] = {
        // Only given flags reach the template; defaults shown in help stay out.
        {{"application", "create", "--name", "Demo"},
         "POST",
         "http://main.test/api/v1/application",
         R"({"name":"demo","resources":{"cpu":"1","memory":"2Gi"},"signallingServer":{"minReplicas":1.0}})"},
        {{"application", "create", "-n", "a", "--signallingServer.replicas", "3", "--memory",
          "4Gi"},
         "POST",
         "http://main.test/api/v1/application",
         R"({"name":"a","resources":{"cpu":"1","memory":"4Gi"},"signallingServer":{"maxReplicas":3,"minReplicas":3}})"},
        {{"application", "create", "-f", named, "--cpu", "2"},
         "POST",
         "http://main.test/api/v1/application",
         R"({"name":"My-App","resources":{"cpu":"2"}})"},
        {{"application", "update", "--name", "MyApp", "--activeVersion", "V2"},
         "PATCH",
         "http://main.test/api/v1/application/MyApp",
         R"([{"op": "replace", "path": "/activeVersion", "value": "v2"}])"},
        {{"application", "update", "--name", "MyApp", "--active-version", "V2"},
         "PATCH",
         "http://main.test/api/v1/application/MyApp",
         R"([{"op": "replace", "path": "/activeVersion", "value": "v2"}])"},
        {{"application", "update", "-n", "x", "-f", named, "--memory", "4Gi"},
         "PUT",
         "http://main.test/api/v1/application",
         R"({"name":"x","resources":{"memory":"4Gi"}})"},
        {{"application", "delete", "-n", "Demo", "--force"},
         "DELETE",
         "http://main.test/api/v1/application/demo",
         "true"},
        {{"application", "delete", "-f", named},
         "DELETE",
         "http://main.test/api/v1/application/My-App",
         "false"},
        {{"application", "info", "-n", "Demo"},
         "GET",
         "http://main.test/api/v1/application/demo/activeVersion",
         ""},
        {{"application", "read", "-n", "Demo"},
         "GET",
         "http://main.test/api/v1/application/demo",
         ""},
        {{"application", "list"}, "GET", "http://main.test/api/v1/application", ""},
        {{"application", "list", "-n", "Demo"},
         "GET",
         "http://main.test/api/v1/application/demo",
         ""},
    };
    for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        http.AnswerEach(m, "", 200, R"({"ok": true})");
    }
    // One template per create of the table.
    http.AnswerEach("GET", "/api/v1/skeleton/application", 200, kTemplate);
    // Requests are cleared per case, so the last one recorded is the one the command itself sent.
    for (const auto& c : cases) {
        http.ClearRequests();
        Run r = Exec(c.args);
        ASSERT_EQ(r.status, 0) << ::testing::PrintToString(c.args) << r.err << r.out;
        ASSERT_FALSE(http.Requests().empty());
        const http::Request sent = http.Requests().back();
        EXPECT_EQ(sent.method, c.method) << ::testing::PrintToString(c.args);
        EXPECT_EQ(sent.url, c.url) << ::testing::PrintToString(c.args);
        EXPECT_EQ(sent.body, c.body) << ::testing::PrintToString(c.args);
        // Only create without a file fetches the template first.
        EXPECT_EQ(http.Requests().size(), c.method == "POST" && c.args[3] != named ? 2u : 1u);
    }
}

// Without a default server (deleted, or never set), a run that names its server or fans out
// goes on; one that would use the default, or fetch its template from it, stops before anything
// is sent, with the message it always had.
TEST_F(ApplicationCommands, OnlyARunThatUsesTheDefaultServerNeedsOne) {
    // "" means no default server at all. "deleted" names a server the registry does not hold. The
    // two cases differ only in the refusal message.
    for (const std::string noDefault : {"", "deleted"}) {
        testsupport::WriteFile(dir / "config.yaml",
                               "defaultserver: \"" + noDefault +
                                   "\"\nservers:\n"
                                   "    - name: a\n      address: http://a.test\n"
                                   "      access_key: key-a\n"
                                   "    - name: b\n      address: http://b.test\n"
                                   "      access_key: key-b\n");
        const std::string refused = noDefault.empty() ? "Warning! Default server is not set"
                                                      : "unable to find server: deleted";
        struct Case {
            std::vector<std::string> args;
            std::vector<std::string> sent;  // "METHOD URL"; none: the run is refused
        } cases[] = {
            {{"application", "list", "--server", "b"}, {"GET http://b.test/api/v1/application"}},
            {{"application", "list", "--all-servers"},
             {"GET http://a.test/api/v1/application", "GET http://b.test/api/v1/application"}},
            {{"application", "create", "--name", "x", "--server", "b"},
             {"GET http://b.test/api/v1/skeleton/application",
              "POST http://b.test/api/v1/application"}},
            {{"application", "create", "--name", "x", "--server", "b", "--all-servers"},
             {"GET http://b.test/api/v1/skeleton/application",
              "POST http://a.test/api/v1/application", "POST http://b.test/api/v1/application"}},
            // The template of a fan-out comes from the default server.
            {{"application", "create", "--name", "x", "--all-servers"}, {}},
            {{"application", "list"}, {}},
            {{"application", "--skeleton"}, {}},
        };
        for (const Case& c : cases) {
            const std::string what = noDefault + ::testing::PrintToString(c.args);
            // A fresh fake client for each case answers with the template for skeleton URLs and
            // "{}" for anything else. Its requests are recorded in the order they were sent.
            testsupport::FakeHttp server([](const http::Request& r) {
                return testsupport::FakeHttp::Reply(
                    200, r.url.ends_with("skeleton/application") ? kTemplate : "{}");
            });
            // Swapping the client in the fixture's Env makes Exec use this fake without changing
            // anything else.
            env.client = &server;
            Run r = Exec(c.args);
            std::vector<std::string> sent;
            for (const http::Request& req : server.Requests())
                sent.push_back(req.method + " " + req.url);
            EXPECT_EQ(sent, c.sent) << what;
            if (c.sent.empty()) {
                // A refused run ends with status 1 and only the error line; there is no usage,
                // unlike the flag errors with status 2.
                EXPECT_EQ(r.status, 1) << what;
                EXPECT_EQ(r.err, "Error: " + refused + "\n") << what;
            } else {
                EXPECT_EQ(r.status, 0) << what << r.err;
            }
        }
    }
}

TEST_F(ApplicationCommands, FailedAnswersPrintTheRecordAndExitOne) {
    // The last argument is the status text that the record shows beside the code.
    http.Answer("GET", "/api/v1/application/gone", 404, R"({"error": "not found"})",
                "404 Not Found");
    Run r = Exec({"application", "read", "-n", "gone"});
    EXPECT_EQ(r.status, 1);
    // The record is pretty-printed JSON with tab indentation on standard output, and it nests the
    // answer's own JSON under "response".
    EXPECT_EQ(r.out,
              "{\n\t\"server\": \"main\",\n\t\"method\": \"GET\",\n\t\"endpoint\": "
              "\"http://main.test/api/v1/application/gone\",\n\t\"statusCode\": 404,\n\t"
              "\"status\": \"404 Not Found\",\n\t\"response\": {\n\t\t\"error\": \"not "
              "found\"\n\t}\n}\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(ApplicationCommands, CreateDryRunStillFetchesTheTemplate) {
    Run r = Exec({"application", "create", "-n", "Demo", "--dry-run=false"});
    // The template GET is the only request; the planned POST appears only as a record on standard
    // output.
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(http.Requests().size(), 1u);
    EXPECT_EQ(http.Requests()[0].url, "http://main.test/api/v1/skeleton/application");
    EXPECT_EQ(
        r.out,
        "{\n\t\"server\": \"main\",\n\t\"method\": \"POST\",\n\t\"endpoint\": "
        "\"http://main.test/api/v1/application\",\n\t\"request\": {\n\t\t\"name\": "
        "\"demo\",\n\t\t\"resources\": {\n\t\t\t\"cpu\": \"1\",\n\t\t\t\"memory\": "
        "\"2Gi\"\n\t\t},\n\t\t\"signallingServer\": {\n\t\t\t\"minReplicas\": 1\n\t\t}\n\t}\n}\n");
}

TEST_F(ApplicationCommands, TheGroupPrintsTheTemplateHelpOrNothing) {
    // Without a subcommand or --skeleton, the group prints its help and ends with status 0.
    Run help = Exec({"application"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Used to manage VRX applications\n\nUsage:\n", 0), 0u) << help.out;
    EXPECT_EQ(help.out.find("  read "), std::string::npos);  // hidden

    // A word that names no command of the group is refused, as at the root, also beside
    // --skeleton.
    struct Stray {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string hint = "Run 'vrx-client application --help' for usage.\n";
    // The close misspelling "lsit" gets a suggestion; all strays end with status 2, a hint line,
    // and no request.
    const Stray strays[] = {
        {{"application", "bogus"},
         "Error: unknown command \"bogus\" for \"vrx-client application\"\n" + hint},
        {{"application", "lsit"},
         "Error: unknown command \"lsit\" for \"vrx-client application\"\n\nDid you mean "
         "this?\n\tlist\n\n" +
             hint},
        {{"application", "--skeleton", "stray"},
         "Error: unknown command \"stray\" for \"vrx-client application\"\n" + hint},
    };
    for (const Stray& c : strays) {
        Run stray = Exec(c.args);
        EXPECT_EQ(stray.status, 2);
        EXPECT_EQ(stray.out, "");
        EXPECT_EQ(stray.err, c.err);
    }
    EXPECT_TRUE(http.Requests().empty());

    http.Answer("GET", "/api/v1/skeleton/application", 500, R"({"b": "<x>", "a": [1.50]})");
    Run tmpl = Exec({"application", "--skeleton=false"});
    EXPECT_EQ(tmpl.status, 0) << tmpl.err;
    EXPECT_EQ(tmpl.out, "{\n\t\"a\": [\n\t\t1.5\n\t],\n\t\"b\": \"\\u003cx\\u003e\"\n}\n");

    // An empty body prints as "null".
    http.Answer("GET", "/api/v1/skeleton/application", 200, "");
    EXPECT_EQ(Exec({"application", "-s"}).out, "null\n");

    // The message says which document failed.
    http.Answer("GET", "/api/v1/skeleton/application", 200, "<html>");
    // A body that is not JSON ends the run with status 1 and prints nothing on standard output.
    Run bad = Exec({"application", "-s"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err,
              "Error: template from http://main.test/api/v1/skeleton/application: parse error at "
              "line 1, column 1: syntax error while parsing value - invalid literal; last read: "
              "'<'\n");
}

// A list flag's value is one record: what follows a line break outside quotes is not dropped
// unseen but refused, as any flag error, before anything is sent.
TEST_F(ApplicationCommands, ListFlagWithALineBreakIsAFlagError) {
    Run r = Exec({"application", "create", "-n", "a", "--custom-endpoints", "-a,-b\n-c,-d"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("Error: invalid argument \"-a,-b\\n-c,-d\" for \"--custom-endpoints\" "
                          "flag: parse error on line 1, column 6: line break outside a quoted "
                          "field\nUsage:\n",
                          0),
              0u)
        << r.err;
    EXPECT_TRUE(http.Requests().empty());

    // Quoted, a line break is part of the value.
    const std::string app = (dir / "app.json").string();
    testsupport::WriteFile(
        app, R"({"name":"a","signallingServer":{"builtinPlugins":{"instanceManager":{}}}})");
    // The file supplies the name, so no template is fetched. The printed record shows the list
    // with the break kept as \n inside the first element.
    Run quoted =
        Exec({"application", "create", "-f", app, "-d", "--custom-endpoints", "\"-a\n-b\",-c"});
    ASSERT_EQ(quoted.status, 0) << quoted.err;
    EXPECT_NE(quoted.out.find("[\n\t\t\t\t\t\t\"-a\\n-b\",\n\t\t\t\t\t\t\"-c\"\n"),
              std::string::npos)
        << quoted.out;
}

// A file without a name would address every application; nothing is sent, and the run ends
// with status 1 (the file is read after validation).
TEST_F(ApplicationCommands, FileWithoutANameSendsNothing) {
    const std::string path = (dir / "noname.json").string();
    testsupport::WriteFile(path, R"({"resources": {}})");
    // Each verb refuses in the same way, even with --dry-run, and names the file in its message.
    for (const char* verb : {"delete", "info", "read"}) {
        Run r = Exec({"application", verb, "-f", path, "--dry-run"});
        EXPECT_EQ(r.status, 1) << verb;
        EXPECT_EQ(r.out, "") << verb;
        EXPECT_EQ(r.err,
                  "Error: file " + path +
                      " gives no application name: its \"name\" member is missing or empty\n")
            << verb;
    }
    EXPECT_TRUE(http.Requests().empty());
}

// Every application command that fans out prints its aggregate as it always did and ends with
// status 1 when a server failed; the template of create comes from the one server named by
// --server (or the default), also with --all-servers.
TEST_F(ApplicationCommands, FanOutEndsWithOneWhenAServerFailed) {
    // Two servers are registered, main first and other second; the fake answers other with the
    // code under test.
    testsupport::WriteFile(dir / "config.yaml",
                           "defaultserver: main\nlang: en-AU\nservers:\n"
                           "    - name: main\n      address: http://main.test\n"
                           "      access_key: key-main-0001\n"
                           "    - name: other\n      address: http://other.test\n"
                           "      access_key: key-other-001\n");
    const std::vector<std::vector<std::string>> commands = {
        {"application", "create", "-n", "a", "--server", "other"},
        {"application", "update", "-n", "a", "--cpu", "2"},
        {"application", "delete", "-n", "a"},
        {"application", "delete", "--delete-all", "--skip-confirmation"},
        {"application", "list"},
        {"application", "info", "-n", "a"},
        {"application", "read", "-n", "a"},
    };
    for (const int otherCode : {200, 503}) {
        for (std::vector<std::string> args : commands) {
            // This test does not use Exec, so the config flag is added here, after --all-servers.
            args.push_back("--all-servers");
            args.push_back("--config=" + (dir / "config.yaml").string());
            std::vector<std::string> sent;
            testsupport::FakeHttp fake([&](const http::Request& req) {
                sent.push_back(req.method + " " + req.url);
                if (req.url.ends_with("/skeleton/application")) {
                    return testsupport::FakeHttp::Reply(200, kTemplate);
                }
                const bool other = req.url.find("other.test") != std::string::npos;
                return testsupport::FakeHttp::Reply(other ? otherCode : 200, "{}");
            });
            // A separate Env holds this run's fake client, so the fixture's client stays
            // untouched.
            rest::Env fakeEnv{&fake};
            std::istringstream in;
            std::ostringstream out, err;
            const int status = rootcmd::RunVrxClient(args, {in, out, err}, fakeEnv);
            const std::string what =
                ::testing::PrintToString(args) + " " + std::to_string(otherCode);
            // A run where one server fails still prints its aggregate and writes nothing on
            // standard error; only the status and the "failed" list show the failure.
            EXPECT_EQ(status, otherCode == 200 ? 0 : 1) << what << err.str();
            EXPECT_EQ(err.str(), "") << what;
            EXPECT_EQ(out.str().find("\"failed\": [") != std::string::npos, otherCode != 200)
                << what << out.str();
            EXPECT_NE(out.str().find("\"completed\": ["), std::string::npos) << what;
            // One request per server, after create's template from the server named.
            ASSERT_GE(sent.size(), 2u) << what;
            // Create first fetches its template from the server that --server names, here other.
            // That request is removed so the check below sees only the per-server requests.
            if (args[1] == "create") {
                EXPECT_EQ(sent.front(), "GET http://other.test/api/v1/skeleton/application");
                sent.erase(sent.begin());
            }
            // What remains is one request per server, sent in registry order: main, then other.
            ASSERT_EQ(sent.size(), 2u) << what;
            EXPECT_NE(sent[0].find("//main.test/"), std::string::npos) << what;
            EXPECT_NE(sent[1].find("//other.test/"), std::string::npos) << what;
        }
    }
}

TEST_F(ApplicationCommands, DeleteAllAsksFirst) {
    // The delete-all cases cover the ways a run can end. A dry run still asks and sends nothing.
    // "n" or no input at all cancels. --skip-confirmation neither asks nor waits. A delete by name
    // never asks.
    struct Case {
        std::vector<std::string> args;
        std::string input;
        bool asked, sent;
    } cases[] = {
        {{"application", "delete", "--delete-all", "--dry-run"}, "yes\n", true, false},
        {{"application", "delete", "--delete-all"}, "n\n", true, false},
        {{"application", "delete", "--delete-all"}, "", true, false},
        {{"application", "delete", "--delete-all", "--skip-confirmation"}, "", false, true},
        {{"application", "delete", "-n", "a", "--skip-confirmation"}, "n\n", false, true},
    };
    http.AnswerEach("DELETE", "", 200, "{}");  // one per case that sends
    for (const auto& c : cases) {
        http.ClearRequests();
        Run r = Exec(c.args, c.input);
        const std::string prompt = "Are you sure you want to delete all? y/n\n";
        EXPECT_EQ(r.out.rfind(prompt, 0) == 0, c.asked) << ::testing::PrintToString(c.args);
        EXPECT_EQ(http.Requests().size(), c.sent ? 1u : 0u) << ::testing::PrintToString(c.args);
        // The first case answers "yes" yet sends nothing because it is a dry run. It is not
        // counted as cancelled and ends with status 0.
        const bool cancelled = c.asked && c.input != "y\n" && c.input != "yes\n";
        if (cancelled) {
            EXPECT_EQ(r.status, 1);
            // The scope line comes before the cancel error on standard error, while standard
            // output holds only the question.
            EXPECT_EQ(r.err, "Delete all applications on server main.\nError: command cancelled\n");
            EXPECT_EQ(r.out, prompt);
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
        }
        if (c.args[2] == "--delete-all" && !cancelled) {
            // The record of a delete-all, whether sent or only planned, names the applicationAll
            // endpoint.
            EXPECT_NE(r.out.find("/api/v1/applicationAll\""), std::string::npos) << r.out;
        }
    }
}

// Before a delete-all asks, one line on standard error says what goes and on which servers: the
// default one, the one --server names, or with --all-servers every server of the registry (in
// order, names escaped). The answer still comes before any request, and a server that is not
// registered ends the run before anything is asked.
class DeleteAllScope : public cmdtest::CommandTest {
  protected:
    // The third server's name holds an ESC control sequence, written in YAML's double-quoted form
    // as `\e`. The tests check that names are escaped before they are shown.
    void SetUp() override {
        testsupport::WriteFile(configPath,
                               "defaultserver: main\nlang: en-AU\nservers:\n"
                               "    - name: main\n      address: http://main.test\n"
                               "      access_key: key-of-main\n"
                               "    - name: staging\n      address: http://staging.test\n"
                               "      access_key: key-of-staging\n"
                               "    - name: \"ev\\e[2Jil\"\n      address: http://evil.test\n"
                               "      access_key: key-of-evil\n");
    }
};

TEST_F(DeleteAllScope, TheLineBeforeThePromptNamesTheServersAndTheApplication) {
    const std::string prompt = "Are you sure you want to delete all? y/n\n";
    // Servers are listed in registry order, and control bytes are shown as \x1b.
    const std::string all = "main, staging, ev\\x1b[2Jil";
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"application", "delete", "--delete-all"}, "Delete all applications on server main."},
        {{"application", "delete", "--delete-all", "--server", "staging"},
         "Delete all applications on server staging."},
        {{"application", "delete", "--delete-all", "--server", "ev\x1b[2Jil"},
         "Delete all applications on server ev\\x1b[2Jil."},
        {{"application", "delete", "--delete-all", "--all-servers", "--dry-run"},
         "Delete all applications on servers " + all + "."},
        {{"version", "delete", "-a", "Demo", "--delete-all"},
         "Delete all versions of application Demo on server main."},
        {{"version", "delete", "-a", "x\x1by", "--delete-all", "--server", "staging"},
         "Delete all versions of application x\\x1by on server staging."},
        {{"version", "delete", "-a", "demo", "--delete-all", "--all-servers", "--server",
          "staging"},
         "Delete all versions of application demo on servers " + all + "."},
    };
    // Every case answers "n", so each one must be cancelled with status 1 and send no request. The
    // application name appears as given, "Demo" included; with both --all-servers and --server,
    // every server is listed.
    for (const Case& c : cases) {
        testsupport::FakeHttp http;
        cmdtest::RunResult r = Run(http, c.args, "n\n");
        const std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 1) << label;
        EXPECT_EQ(r.err, c.line + "\nError: command cancelled\n") << label;
        EXPECT_EQ(r.out, prompt) << label;
        EXPECT_TRUE(http.Requests().empty()) << label;
    }
}

TEST_F(DeleteAllScope, AYesDeletesOnTheServersNamedAndSkippingSaysNothing) {
    {
        testsupport::FakeHttp http;
        // After a yes, one delete-all request goes to each server, in registry order.
        cmdtest::RunResult r =
            Run(http, {"application", "delete", "--delete-all", "--all-servers"}, "y\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "Delete all applications on servers main, staging, ev\\x1b[2Jil.\n");
        std::vector<std::string> urls;
        for (const http::Request& req : http.Requests()) urls.push_back(req.url);
        EXPECT_THAT(urls, ::testing::ElementsAre("http://main.test/api/v1/applicationAll",
                                                 "http://staging.test/api/v1/applicationAll",
                                                 "http://evil.test/api/v1/applicationAll"));
    }
    {
        testsupport::FakeHttp http;
        // With the confirmation skipped, neither the scope line nor the question is printed.
        cmdtest::RunResult r = Run(http, {"version", "delete", "-a", "demo", "--delete-all",
                                          "--server", "staging", "--skip-confirmation"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("Are you sure"), std::string::npos);
        ASSERT_EQ(http.Requests().size(), 1u);
        EXPECT_EQ(http.Requests()[0].url,
                  "http://staging.test/api/v1/application/demo/v1/versionsAll");
    }
}

TEST_F(DeleteAllScope, AServerThatIsNotRegisteredEndsTheRunBeforeTheQuestion) {
    // For both groups, a --server not in the registry ends the run with status 1 before the
    // question, even with "y" ready on input.
    for (const std::string group : {"application", "version"}) {
        testsupport::FakeHttp http;
        std::vector<std::string> args = {group, "delete", "--delete-all", "--server", "nope"};
        if (group == "version") args.insert(args.end(), {"-a", "demo"});
        cmdtest::RunResult r = Run(http, args, "y\n");
        EXPECT_EQ(r.status, 1) << group;
        EXPECT_EQ(r.err, "Error: unable to find server: nope\n") << group;
        EXPECT_EQ(r.out, "") << group;
        EXPECT_TRUE(http.Requests().empty()) << group;
    }
}

}  // namespace
