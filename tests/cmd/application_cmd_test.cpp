// The application commands run in-process against a fake HTTP client: flags and their table,
// validation, the template print, the delete confirmation, and what each command sends.
#include "cmd/application/application_cmd.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cmd/confirm.hpp"
#include "cmd/root.hpp"
#include "cmd/version/version_cmd.hpp"
#include "fake_http.hpp"
#include "process.hpp"
#include "rest/payload.hpp"

namespace {

// Each command registers the flags of its payload fields: the visible flag with its shorthand,
// the twin hidden; the active version only on update.
TEST(PayloadFields, AreFlagsOfTheirCommandsWithHiddenTwins) {
    rest::Env env;
    auto appCreate = applicationcmd::NewCmdApplicationCreate(env);
    auto appUpdate = applicationcmd::NewCmdApplicationUpdate(env);
    auto verCreate = versioncmd::NewCmdVersionCreate(env);
    std::vector<rest::PayloadField> update = rest::ApplicationFields();
    for (auto& f : rest::ApplicationUpdateFields()) update.push_back(f);
    const std::pair<cli::Command*, std::vector<rest::PayloadField>> cases[] = {
        {appCreate.get(), rest::ApplicationFields()},
        {appUpdate.get(), update},
        {verCreate.get(), rest::VersionFields()},
    };
    for (const auto& [cmd, fields] : cases) {
        for (const rest::PayloadField& field : fields) {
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
    EXPECT_FALSE(appCreate->Flags().Has("active-version"));
    EXPECT_FALSE(appCreate->Flags().Has("activeVersion"));
}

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
        EXPECT_EQ(out.str(), "Are you sure you want to delete all? y/n\n");
    }
    std::istringstream in("n\n");
    std::ostringstream out;
    EXPECT_TRUE(cmdcommon::ConfirmDelete(true, in, out));
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(in.tellg(), 0);  // nothing read
}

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
    Run Exec(std::vector<std::string> args, const std::string& input = "") {
        args.push_back("--config=" + (dir / "config.yaml").string());
        std::istringstream in(input);
        std::ostringstream out, err;
        int status = rootcmd::RunVrxClient(args, util::Streams{in, out, err}, env);
        return Run{status, out.str(), err.str()};
    }

    testsupport::TempDir dir;
    testsupport::FakeHttp http;
    rest::Env env{&http};
};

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
    };
    for (const auto& c : cases) {
        Run r = Exec(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err.rfind("Error: " + c.error + "\nUsage:\n", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(http.Requests().empty());
}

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
        {{"application", "read", "-n", "Demo", "extra", "words"},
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
        http.Answer(m, "", 200, R"({"ok": true})");
    }
    http.Answer("GET", "/api/v1/skeleton/application", 200, kTemplate);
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
            testsupport::FakeHttp server([](const http::Request& r) {
                return testsupport::FakeHttp::Reply(
                    200, r.url.ends_with("skeleton/application") ? kTemplate : "{}");
            });
            env.client = &server;
            Run r = Exec(c.args);
            std::vector<std::string> sent;
            for (const http::Request& req : server.Requests())
                sent.push_back(req.method + " " + req.url);
            EXPECT_EQ(sent, c.sent) << what;
            if (c.sent.empty()) {
                EXPECT_EQ(r.status, 1) << what;
                EXPECT_EQ(r.err, "Error: " + refused + "\n") << what;
            } else {
                EXPECT_EQ(r.status, 0) << what << r.err;
            }
        }
    }
}

TEST_F(ApplicationCommands, FailedAnswersPrintTheRecordAndExitOne) {
    http.Answer("GET", "/api/v1/application/gone", 404, R"({"error": "not found"})",
                "404 Not Found");
    Run r = Exec({"application", "read", "-n", "gone"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "{\n\t\"server\": \"main\",\n\t\"method\": \"GET\",\n\t\"endpoint\": "
              "\"http://main.test/api/v1/application/gone\",\n\t\"statusCode\": 404,\n\t"
              "\"status\": \"404 Not Found\",\n\t\"response\": {\n\t\t\"error\": \"not "
              "found\"\n\t}\n}\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(ApplicationCommands, CreateDryRunStillFetchesTheTemplate) {
    Run r = Exec({"application", "create", "-n", "Demo", "--dry-run=false"});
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
    Run help = Exec({"application"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Used to manage VRX applications\n\nUsage:\n", 0), 0u) << help.out;
    EXPECT_EQ(help.out.find("  read "), std::string::npos);  // hidden

    Run stray = Exec({"application", "bogus"});
    EXPECT_EQ(stray.status, 0);
    EXPECT_EQ(stray.out, "");
    EXPECT_TRUE(http.Requests().empty());

    http.Answer("GET", "/api/v1/skeleton/application", 500, R"({"b": "<x>", "a": [1.50]})");
    Run tmpl = Exec({"application", "--skeleton=false"});
    EXPECT_EQ(tmpl.status, 0) << tmpl.err;
    EXPECT_EQ(tmpl.out, "{\n\t\"a\": [\n\t\t1.5\n\t],\n\t\"b\": \"\\u003cx\\u003e\"\n}\n");

    http.Answer("GET", "/api/v1/skeleton/application", 200, "");
    EXPECT_EQ(Exec({"application", "-s"}).out, "null\n");

    // The message says which document failed.
    http.Answer("GET", "/api/v1/skeleton/application", 200, "<html>");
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
    EXPECT_EQ(r.status, 0);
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

TEST_F(ApplicationCommands, DeleteAllAsksFirst) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        bool asked, sent;
    } cases[] = {
        {{"application", "delete", "--delete-all", "-n", "ignored"}, "y\n", true, true},
        {{"application", "delete", "--delete-all", "--dry-run"}, "yes\n", true, false},
        {{"application", "delete", "--delete-all"}, "n\n", true, false},
        {{"application", "delete", "--delete-all"}, "", true, false},
        {{"application", "delete", "--delete-all", "--skip-confirmation"}, "", false, true},
        {{"application", "delete", "-n", "a", "--skip-confirmation"}, "n\n", false, true},
    };
    http.Answer("DELETE", "", 200, "{}");
    for (const auto& c : cases) {
        http.ClearRequests();
        Run r = Exec(c.args, c.input);
        const std::string prompt = "Are you sure you want to delete all? y/n\n";
        EXPECT_EQ(r.out.rfind(prompt, 0) == 0, c.asked) << ::testing::PrintToString(c.args);
        EXPECT_EQ(http.Requests().size(), c.sent ? 1u : 0u) << ::testing::PrintToString(c.args);
        const bool cancelled = c.asked && c.input != "y\n" && c.input != "yes\n";
        if (cancelled) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "Error: command cancelled\n");
            EXPECT_EQ(r.out, prompt);
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
        }
        if (c.args[2] == "--delete-all" && !cancelled) {
            EXPECT_NE(r.out.find("/api/v1/applicationAll\""), std::string::npos) << r.out;
        }
    }
}

}  // namespace
