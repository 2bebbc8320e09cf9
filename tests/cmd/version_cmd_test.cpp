// The version command group run in-process against a scripted server: validation, the sequence
// of version create (archive upload, readiness wait, activation), the delete-all confirmation
// and dry runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cmd_fixture.hpp"
#include "json/json.hpp"

namespace {

using cmdtest::kApi;
using cmdtest::Lines;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testsupport::FakeHttp;

// A server with one application "demo": it hands out the version template, answers version
// creation and upload with the given codes, and answers status polls from a script whose last
// entry repeats.
struct VersionServer {
    // Status code of the create POST; 409 is answered with an "exists" error body, any other code
    // with the record {"name":"v1"}.
    int createCode = 201;
    // Status code given to every POST that is not the create itself, which this server takes as
    // the archive upload whatever its URL.
    int uploadCode = 200;
    // Status code of every PATCH, which is how activation reaches this server.
    int activationCode = 200;
    // "METHOD URL" of a request that gets no answer: sent, but the server may have acted on it.
    std::string noAnswer;
    // Status poll answers, served from the front. The front is popped only while more than one
    // entry remains, so {"Pending","Building","Ready"} gives Pending, Building, Ready, Ready and
    // so on.
    std::deque<std::string> statuses{"Ready"};
    // Counts status polls, so a test can show that no readiness wait began, as the failed create
    // and upload cases do with zero.
    int polls = 0;
    // The handler captures this, so each answer reads the fields as they stand when the request
    // arrives; tests set codes and statuses after construction and before Run.
    FakeHttp http{[this](const http::Request& r) { return Answer(r); }};

    // The branch order matters: the no-answer check comes first, then the template, then the exact
    // create URL, and only after that the catch-all POST taken as upload. The create has to be
    // matched before any POST is treated as an upload.
    util::Result<http::Response> Answer(const http::Request& r) {
        // Requests carry full URLs beginning with kApi, so every match below is built on that
        // prefix.
        const std::string versions = std::string(kApi) + "v1/application/demo/v1/versions";
        if (r.method + " " + r.url == noAnswer) {
            // An error in place of a response stands for a request that was sent but never
            // answered, which the command has to treat as possibly done.
            return util::Error{"no answer to " + noAnswer + ": the server may have acted on it"};
        }
        if (r.method == "GET" && r.url == std::string(kApi) + "v1/skeleton/version") {
            return FakeHttp::Reply(200, cmdtest::kVersionTemplate);
        }
        if (r.method == "POST" && r.url == versions) {
            return FakeHttp::Reply(
                createCode, createCode == 409 ? R"({"error":"exists"})" : R"({"name":"v1"})");
        }
        if (r.method == "POST") return FakeHttp::Reply(uploadCode, R"({"uploaded":true})");
        // rfind with position 0 is a starts-with test: any GET below ".../versions/" counts as a
        // status poll of the version.
        if (r.method == "GET" && r.url.rfind(versions + "/", 0) == 0) {
            ++polls;
            // The front is copied before it may be popped, so the last entry is still served after
            // the pop and keeps repeating.
            std::string s = statuses.front();
            if (statuses.size() > 1) statuses.pop_front();
            // The reply is a version record whose "status" member is the scripted word.
            return FakeHttp::Reply(200, R"({"name":"v1","status":")" + s + "\"}");
        }
        if (r.method == "PATCH") return FakeHttp::Reply(activationCode, R"({"patched":1})");
        // Anything unmatched, such as a DELETE, gets 200 with an empty object.
        return FakeHttp::Reply(200, "{}");
    }
};

// Builds on CommandTest's temporary dir, configPath, clock, Run and Slept; each test makes its own
// scripted server.
class VersionCmd : public cmdtest::CommandTest {
  protected:
    // Writes `content` to app.zip in the test directory and returns the path. Each call overwrites
    // that one file, and "app.zip" is the name that shows up in the multipart header and the
    // progress bar.
    std::string Archive(const std::string& content) {
        std::string path = (dir / "app.zip").string();
        testsupport::WriteFile(path, content);
        return path;
    }

    // What a create of version v1 of demo that ends short says after its error: the version is
    // in state `what`, and the command that removes it.
    std::string Left(const std::string& what) const {
        // The removal hint names configPath, so the command it prints points at the same
        // configuration this run read.
        return "The deploy did not complete. Version v1 of application demo was created; " + what +
               "\nTo remove it, run:\n\t vrx-client version delete --application demo --name v1 "
               "--config " +
               configPath + "\n";
    }
};

// No case may send a request, print to standard output or end with a status other than 2. Standard
// input holds "y\n", so a delete-all confirmation that was reached would be answered yes; an empty
// request list therefore shows that validation stopped the run.
TEST_F(VersionCmd, ValidationFailsBeforeAnyRequestWithUsageAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The framework's message for a missing required flag, in contrast with the commands' own
    // messages below.
    const std::string required = "required flag(s) \"application\" not set";
    const std::string createName =
        "unable to create the version! Please specify a name or point to a JSON file";
    const std::string deleteName = "both name and file path cannot be blank!";
    const std::string blankApplication = "application name cannot be blank!";
    // Each case pairs an argument list with the message that must follow "Error: "; several reach
    // the same message in different ways, such as an absent, empty or "=" value.
    const Case cases[] = {
        // create looks at the application first, in its own check, before the framework does
        {{"version", "create", "--name", "v1"}, "application name cannot be blank!"},
        {{"version", "create", "--application", "", "--name", "v1"},
         "application name cannot be blank!"},
        {{"version", "create", "--application", "demo"}, createName},
        {{"version", "create", "--application", "demo", "--name", ""}, createName},
        {{"version", "delete", "--application", "demo"}, deleteName},
        {{"version", "delete", "--application", "demo", "--delete-all=false"}, deleteName},
        {{"version", "delete", "--application", "demo", "--skip-confirmation"}, deleteName},
        // the required flag is checked only once the command's own check has passed
        {{"version", "delete", "--name", "v1"}, required},
        {{"version", "list"}, required},
        {{"version", "read", "--application", "demo"},
         "unable to read the version! Please specify a name or point to a JSON file"},
        {{"version", "read", "--name", "v1"}, required},
        // Empty names would address a whole collection (".../v1/versions/", "v1/application//").
        {{"version", "delete", "--application", "demo", "--name", ""}, deleteName},
        {{"version", "delete", "--application", "", "--name", "v1"}, blankApplication},
        {{"version", "delete", "--application=", "--delete-all", "--skip-confirmation"},
         blankApplication},
        {{"version", "read", "--application", "demo", "--name="},
         "unable to read the version! Please specify a name or point to a JSON file"},
        {{"version", "read", "-a", "", "--name", "v1"}, blankApplication},
        {{"version", "list", "--application", ""}, blankApplication},
        // Naming one version and asking for all of them: the name is not dropped.
        {{"version", "delete", "-a", "demo", "--delete-all", "--name", "v1", "--skip-confirmation"},
         "cannot use --name with --delete-all, which deletes all versions of the application"},
        {{"version", "delete", "-a", "demo", "--delete-all", "-f", "v.json"},
         "cannot use --filepath with --delete-all, which deletes all versions of the application"},
        {{"version", "list", "-a", "demo", "v2"},
         "unknown command \"v2\" for \"vrx-client version list\""},
        {{"version", "create", "-a", "demo", "--name", "v1", "--timeout", "1m"},
         "invalid argument \"1m\" for \"--timeout\" flag: not a whole number"},
        {{"version", "create", "-a", "demo", "--name", "v1", "--resx", "99999999999999999999"},
         "invalid argument \"99999999999999999999\" for \"--resx\" flag: out of range: the "
         "number must lie between -9223372036854775808 and 9223372036854775807"},
    };
    // A fresh server per case, so its request log starts empty and the no-request check covers
    // this case alone.
    for (const Case& c : cases) {
        VersionServer server;
        cmdtest::RunResult r = Run(server.http, c.args, "y\n");
        // The printed argument list labels each failure with the case that caused it.
        const std::string line = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_EQ(r.out, "") << line;
        // The usage text must come straight after the error line, which marks these failures as
        // usage errors and not request failures.
        EXPECT_THAT(r.err, StartsWith("Error: " + c.error + "\nUsage:\n")) << line;
        EXPECT_TRUE(server.http.Requests().empty()) << line;
    }
}

// No archive and no --set-active, so a create from a tag should make only two requests: the
// template, then the create.
TEST_F(VersionCmd, CreateFromTagPostsThePatchedTemplateAndPrintsTheRecord) {
    VersionServer server;
    cmdtest::RunResult r = Run(server.http, {"version", "create", "--application", "demo", "--name",
                                             "V1", "--tag", "user/repo:tag"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto reqs = server.http.Requests();
    EXPECT_THAT(Lines(reqs),
                ElementsAre("GET v1/skeleton/version", "POST v1/application/demo/v1/versions"));
    // reqs[1] is the create, whose body is the template patched with the flags.
    json::Value body = json::Value::parse(reqs[1].body);
    // The name was given as "V1" and is sent lowercased.
    EXPECT_EQ(body["name"], "v1");
    // A tag sets both the container tag and the input type "imageTag".
    EXPECT_EQ(body["buildOptions"]["input"]["containerTag"], "user/repo:tag");
    EXPECT_EQ(body["buildOptions"]["input"]["type"], "imageTag");
    // The printed record gives server name, method, full endpoint, code and status text, with the
    // response re-indented by tabs one level deeper.
    EXPECT_EQ(r.out,
              "{\n\t\"server\": \"main\",\n\t\"method\": \"POST\",\n"
              "\t\"endpoint\": \"http://main.test/api/v1/application/demo/v1/versions\",\n"
              "\t\"statusCode\": 201,\n\t\"status\": \"201 Created\",\n"
              "\t\"response\": {\n\t\t\"name\": \"v1\"\n\t}\n}\n");
}

// With an archive the create is followed by an upload to the version's own URL.
TEST_F(VersionCmd, CreateFromArchiveSendsBlobThenStreamsTheArchive) {
    VersionServer server;
    // The archive content is checked verbatim inside the multipart body below, so these bytes must
    // reach the upload unchanged.
    const std::string archive = Archive("PK\x03\x04 archive bytes");
    cmdtest::RunResult r = Run(server.http, {"version", "create", "--application", "demo", "--name",
                                             "v1", "--archive", archive, "--type", "imageTag"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto reqs = server.http.Requests();
    ASSERT_THAT(Lines(reqs),
                ElementsAre("GET v1/skeleton/version", "POST v1/application/demo/v1/versions",
                            "POST v1/application/demo/v1/versions/v1"));
    // --type imageTag was given, but with an archive the created version's input type is "blob".
    EXPECT_EQ(json::Value::parse(reqs[1].body)["buildOptions"]["input"]["type"], "blob");
    EXPECT_THAT(reqs[2].body,
                HasSubstr("Content-Disposition: form-data; name=\"file\"; filename=\"app.zip\""));
    EXPECT_THAT(reqs[2].body, HasSubstr("PK\x03\x04 archive bytes"));
    // Two records on standard output, the progress bar on standard error.
    EXPECT_EQ(cmdtest::Count(r.out, "\"method\": \"POST\""), 2u) << r.out;
    EXPECT_THAT(r.out, HasSubstr("\"uploaded\": true"));
    // The progress bar reaches 100% once the whole archive has been streamed.
    EXPECT_THAT(r.err, HasSubstr("100%"));
}

// Either password flag given as "-" takes the registry password from the first line of standard
// input; both at once would read it twice, which is refused as a usage error before anything
// is read or sent.
TEST_F(VersionCmd, PasswordFromStandardInput) {
    // A create from a tag on one server, so a successful case sends exactly the template fetch and
    // the create.
    const std::vector<std::string> base = {"version", "create", "--application", "demo",
                                           "--name",  "v1",     "--tag",         "t"};
    // One byte more than cmdtest::kMaxSecret, with no newline, so the whole input is a single
    // overlong line.
    const std::string tooLong(cmdtest::kMaxSecret + 1, 'p');
    struct Case {
        std::vector<std::string> flags;
        std::string input;
        // Empty means the run must send nothing at all, not even the template fetch.
        std::optional<std::string> sent;  // the password sent; none: nothing is sent
        int status;
        // Only the start of standard error is compared, so usage text after "Usage:" is not
        // pinned.
        std::string err;  // its start
    } cases[] = {
        {{"--password", "-"}, "from-stdin\r\nrest", "from-stdin", 0, ""},
        {{"--buildOptions.credentials.password", "-"}, "twin\n", "twin", 0, ""},
        {{"--password=-", "--registry", "r"}, "a b c\n", "a b c", 0, ""},
        {{"--password", "literal"}, "unread\n", "literal", 0, ""},
        {{"--password", "-", "--buildOptions.credentials.password", "-"},
         "x\n",
         std::nullopt,
         2,
         "Error: only one flag can read standard input, but --password and "
         "--buildOptions.credentials.password are both given as \"-\"\nUsage:"},
        {{"--password", "-"},
         "",
         std::nullopt,
         1,
         "Error: no password was read from standard input\n"},
        {{"--password", "-"},
         tooLong,
         std::nullopt,
         1,
         "Error: the password on standard input is longer than 65536 bytes\n"},
    };
    // Both --password and its long twin feed the same body member, checked below.
    for (const Case& c : cases) {
        // SCOPED_TRACE labels every expectation in this iteration with its flags.
        SCOPED_TRACE(::testing::PrintToString(c.flags));
        VersionServer server;
        std::vector<std::string> args = base;
        // The case's flags are appended after the fixed create arguments.
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        cmdtest::RunResult r = Run(server.http, args, c.input);
        EXPECT_EQ(r.status, c.status);
        // Compares a prefix of standard error with the expected start; an empty expected start
        // matches anything.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
        auto reqs = server.http.Requests();
        // Every failing case, whether a usage error or a bad standard input, must stop before the
        // first request and print nothing.
        if (!c.sent) {
            EXPECT_TRUE(reqs.empty());
            EXPECT_EQ(r.out, "");
            continue;
        }
        EXPECT_EQ(r.err, "");
        // Template and create only; the password travels inside the create body.
        ASSERT_EQ(reqs.size(), 2u);
        EXPECT_EQ(json::Value::parse(reqs[1].body)["buildOptions"]["credentials"]["password"],
                  *c.sent);
    }
}

// A create or upload that fails ends the run with status 1, right after printing the failing
// record.
TEST_F(VersionCmd, FailedCreateOrUploadEndsWithTheRecordAndNothingAfter) {
    struct Case {
        int createCode, uploadCode;
        std::size_t requests;
        std::string status;
    };
    // 409 on create gives two requests, template and create. 500 on upload gives three, adding the
    // upload. Neither reaches a status poll.
    const Case cases[] = {
        {409, 200, 2, "\"statusCode\": 409"},  // no upload, no wait, no activation
        {201, 500, 3, "\"statusCode\": 500"},  // no wait, no activation
    };
    for (const Case& c : cases) {
        VersionServer server;
        server.createCode = c.createCode;
        server.uploadCode = c.uploadCode;
        cmdtest::RunResult r =
            Run(server.http, {"version", "create", "--application", "demo", "--name", "v1",
                              "--archive", Archive("x"), "--set-active"});
        EXPECT_EQ(r.status, 1) << c.createCode;
        EXPECT_EQ(server.http.Requests().size(), c.requests) << c.createCode;
        EXPECT_THAT(r.out, HasSubstr(c.status));
        // Zero polls shows that the readiness wait never began after the failure.
        EXPECT_EQ(server.polls, 0);
    }
}

// Each spelling in the list must give the same run: three polls through Pending, Building and
// Ready, then one PATCH.
TEST_F(VersionCmd, SetActiveWaitsForTheBuildThenPatchesTheActiveVersion) {
    for (const char* flag : {"--set-active", "--set-active=false"}) {
        VersionServer server;
        // Three polls are needed before the version counts as ready.
        server.statuses = {"Pending", "Building", "Ready"};
        cmdtest::RunResult r = Run(server.http, {"version", "create", "--application", "demo",
                                                 "--name", "V1", "--tag", "t", flag});
        ASSERT_EQ(r.status, 0) << flag << r.err;
        auto reqs = server.http.Requests();
        EXPECT_THAT(
            Lines(reqs),
            ElementsAre("GET v1/skeleton/version", "POST v1/application/demo/v1/versions",
                        "GET v1/application/demo/v1/versions/v1",
                        "GET v1/application/demo/v1/versions/v1",
                        "GET v1/application/demo/v1/versions/v1", "PATCH v1/application/demo"))
            << flag;
        // Activation is a JSON Patch that replaces /activeVersion with the lowercased name.
        EXPECT_EQ(json::Value::parse(reqs.back().body),
                  json::Value::parse(R"([{"op":"replace","path":"/activeVersion","value":"v1"}])"));
        // A line is printed for each status that is not yet ready, between the create record and
        // the activation record; "Ready" gets no line.
        EXPECT_THAT(r.out, HasSubstr("}\n\tStatus: Pending...\n\tStatus: Building...\n{"));
        EXPECT_EQ(cmdtest::Count(r.out, "\"method\": \"PATCH\""), 1u);
    }
}

// The sleep bounds show one 5-second sleep between polls. BuildFailed right after one Building
// sleeps exactly 5 seconds, and longBuild's 300 Building answers add up to 1500 seconds before
// Ready.
TEST_F(VersionCmd, ActivationWaitHasItsLimits) {
    struct Case {
        std::vector<std::string> timeout;
        std::deque<std::string> statuses;
        int status;
        std::string err;
        std::chrono::seconds minSlept, maxSlept;
    };
    // 300 Building answers then Ready, which is 1500 seconds of sleeps, longer than the 600-second
    // default, so only a wait without a limit can see Ready.
    std::deque<std::string> longBuild(300, "Building");  // 25 minutes of polls
    longBuild.push_back("Ready");
    // 0 and an unrepresentably large limit both wait out the whole build. A negative limit times
    // out with no sleep at all, even though Ready would come on the second poll.
    const Case cases[] = {
        // without --timeout the wait lasts 600 seconds, as help says
        {{},
         {"Building"},
         1,
         "Error: timed out waiting for version\n",
         std::chrono::seconds(600),
         std::chrono::seconds(605)},
        {{"--timeout", "30"},
         {"Building"},
         1,
         "Error: timed out waiting for version\n",
         std::chrono::seconds(30),
         std::chrono::seconds(35)},
        {{"--timeout", "0"},
         longBuild,
         0,
         "",
         std::chrono::seconds(1500),
         std::chrono::seconds(1500)},
        // a limit too long to count in the clock's units waits like no limit
        {{"--timeout", "10000000000"},
         longBuild,
         0,
         "",
         std::chrono::seconds(1500),
         std::chrono::seconds(1500)},
        {{"--timeout", "-10000000000"},
         {"Building", "Ready"},
         1,
         "Error: timed out waiting for version\n",
         std::chrono::seconds(0),
         std::chrono::seconds(0)},
        {{},
         {"Building", "BuildFailed"},
         1,
         "Error: waiting for version failed with status: BuildFailed\n",
         std::chrono::seconds(5),
         std::chrono::seconds(5)},
    };
    for (const Case& c : cases) {
        // The fixture's clock is reset per case, so the sleep bounds apply to this case alone.
        clock = util::ManualClock{};
        VersionServer server;
        // The timeout flag, when present, goes after --set-active.
        server.statuses = c.statuses;
        std::vector<std::string> args = {"version", "create", "--application",
                                         "demo",    "--name", "v1",
                                         "--tag",   "t",      "--set-active"};
        args.insert(args.end(), c.timeout.begin(), c.timeout.end());
        cmdtest::RunResult r = Run(server.http, args);
        const std::string label = ::testing::PrintToString(c.timeout) + c.err;
        EXPECT_EQ(r.status, c.status) << label;
        // A failed wait is followed by the note that the version exists but is not active, with
        // the delete command to remove it.
        EXPECT_EQ(r.err,
                  c.err + (c.status == 0 ? "" : Left("it did not become ready and is not active.")))
            << label;
        EXPECT_GE(Slept(), c.minSlept) << label;
        EXPECT_LE(Slept(), c.maxSlept) << label;
        // Activation happened exactly when the last request is a PATCH, which must match success.
        const bool activated = server.http.Requests().back().method == "PATCH";
        EXPECT_EQ(activated, c.status == 0) << label;
    }
}

// However a create with an upload or an activation ends short, it says after its error what it
// left and how to remove it. A create that got no answer may have met a version of that name
// from before: for that one it says how to look instead.
TEST_F(VersionCmd, EveryWayACreateEndsShortSaysWhatItLeft) {
    // The create's full URL, used to script no-answer cases and to build their expected messages.
    const std::string versions = std::string(kApi) + "v1/application/demo/v1/versions";
    // The tail that the server's error text adds after the request it names.
    const std::string noAnswer = ": the server may have acted on it\n";
    struct Case {
        std::string label;
        std::function<void(VersionServer&)> script;
        std::string err;  // standard error after the progress bar
    };
    // A refused create prints nothing to standard error, since its record already says what
    // happened. A create that got no answer suggests list instead of delete, because a version of
    // that name may have existed before.
    const Case cases[] = {
        {"create refused", [](VersionServer& s) { s.createCode = 409; }, ""},
        {"create without answer", [&](VersionServer& s) { s.noAnswer = "POST " + versions; },
         "Error: no answer to POST " + versions + noAnswer +
             "The deploy did not complete. Version v1 of application demo may have been created, "
             "but no answer was seen; a version of that name may also have existed before.\n"
             "To see whether it exists, run:\n\t vrx-client version list --application demo "
             "--name v1 --config " +
             configPath + "\n"},
        {"upload refused", [](VersionServer& s) { s.uploadCode = 500; },
         Left("its archive upload failed, so it has no archive.")},
        {"upload without answer",
         [&](VersionServer& s) { s.noAnswer = "POST " + versions + "/v1"; },
         "Error: no answer to POST " + versions + "/v1" + noAnswer +
             Left("its archive upload got no answer, so it may lack its archive.")},
        {"activation refused", [](VersionServer& s) { s.activationCode = 500; },
         Left("it is ready but was not made the active version.")},
        {"activation without answer",
         [&](VersionServer& s) {
             // Activation goes to the application's URL, not the version's.
             s.noAnswer = "PATCH " + std::string(kApi) + "v1/application/demo";
         },
         "Error: no answer to PATCH " + std::string(kApi) + "v1/application/demo" + noAnswer +
             Left("it may have been made the active version, but no answer was seen.")},
    };
    for (const Case& c : cases) {
        VersionServer server;
        // Each case alters a fresh server before the run.
        c.script(server);
        cmdtest::RunResult r =
            Run(server.http, {"version", "create", "--application", "demo", "--name", "v1",
                              "--archive", Archive("x"), "--set-active"});
        EXPECT_EQ(r.status, 1) << c.label;
        // The upload's progress bar comes first on standard error. Everything up to the end of the
        // line holding the last "100%" is cut away, and a run with no bar is compared whole.
        const std::size_t bar = r.err.rfind("100%");
        const std::string err =
            bar == std::string::npos ? r.err : r.err.substr(r.err.find('\n', bar) + 1);
        EXPECT_EQ(err, c.err) << c.label;
    }
}

TEST_F(VersionCmd, MissingArchiveEndsTheRunBeforeTheVersionIsCreated) {
    struct Case {
        std::string path;
        std::string err;
    };
    // A path that does not exist, the directory itself and a device file: each must be refused as
    // an archive.
    const std::string missing = (dir / "typo.zip").string();
    const std::string folder = dir.str();
    const Case cases[] = {
        {missing, "Error: open " + missing + ": no such file or directory\n"},
        {folder, "Error: read " + folder + ": is a directory\n"},
        {"/dev/null", "Error: read /dev/null: not a regular file\n"},
    };
    for (const Case& c : cases) {
        // A single run and a fan-out must refuse a bad archive the same way, before any create.
        for (const char* fanOut : {"--all-servers=false", "--all-servers"}) {
            VersionServer server;
            cmdtest::RunResult r =
                Run(server.http, {"version", "create", "--application", "demo", "--name", "v1",
                                  "--archive", c.path, "--set-active", fanOut});
            EXPECT_EQ(r.status, 1) << c.path << fanOut;
            EXPECT_EQ(r.err, c.err) << fanOut;
            EXPECT_EQ(r.out, "") << fanOut;
            // only the template was fetched: nothing was created
            EXPECT_THAT(Lines(server.http.Requests()), ElementsAre("GET v1/skeleton/version"))
                << c.path << fanOut;
        }
    }
}

// Three registered servers on which the same version fares differently.
class VersionOnAllServers : public cmdtest::CommandTest {
  protected:
    // Three servers with a as the default, so the template is fetched from a alone.
    void SetUp() override {
        testsupport::WriteFile(
            configPath,
            "defaultserver: a\nlang: en-AU\nservers:\n"
            "    - name: a\n      address: http://a.test\n      access_key: ka\n"
            "    - name: b\n      address: http://b.test\n      access_key: kb\n"
            "    - name: c\n      address: http://c.test\n      access_key: kc\n");
    }

    // a: the version builds, then is ready; b: the version is gone for good (410); c: the build
    // never ends.
    FakeHttp http{[this](const http::Request& r) -> util::Result<http::Response> {
        const std::string host = r.url.substr(7, 6);
        // Every host here has the length of "a.test", so cutting that prefix's length leaves the
        // API path for each of them.
        const std::string path = r.url.substr(std::string("http://a.test/api/").size());
        if (r.method == "GET" && path == "v1/skeleton/version") {
            return FakeHttp::Reply(200, cmdtest::kVersionTemplate);
        }
        if (r.method == "GET" && path == "v1/application/demo/v1/versions/v1") {
            // b answers every poll with 410, which the wait treats as a failure and not as a
            // status to wait on.
            if (host == "b.test") return FakeHttp::Reply(410, R"({"error":"no version"})");
            // pollsOfA is incremented only when the host is a, because && stops at the host test.
            // a is Building on its first poll and Ready after that; c is Building on every poll.
            const bool ready = host == "a.test" && ++pollsOfA > 1;
            return FakeHttp::Reply(200,
                                   ready ? R"({"status":"Ready"})" : R"({"status":"Building"})");
        }
        // Creates get 201, and the PATCH and anything else get 200.
        return FakeHttp::Reply(r.method == "POST" ? 201 : 200, R"({"ok":true})");
    }};
    // Declared after http, but the handler reads it only when a request arrives, by which time it
    // is already 0.
    int pollsOfA = 0;
};

// The 20-second limit lets c be polled four times before it times out.
TEST_F(VersionOnAllServers, EachServerActivatesOnlyTheVersionItWaitedFor) {
    cmdtest::RunResult r =
        Run(http, {"version", "create", "--application", "demo", "--name", "v1", "--tag", "t",
                   "--set-active", "--all-servers", "--timeout", "20"});
    // Activated on a only: the activations' aggregate has failures, and so has the run.
    ASSERT_EQ(r.status, 1) << r.err;
    std::vector<std::string> sent;
    for (const http::Request& req : http.Requests()) sent.push_back(req.method + " " + req.url);
    const std::string a = "http://a.test/api/", b = "http://b.test/api/", c = "http://c.test/api/";
    const std::string poll = "v1/application/demo/v1/versions/v1";
    // Creates go to every server first. The wait and activation then run one server at a time, so
    // a's PATCH comes before any poll of b or c.
    EXPECT_THAT(sent, ElementsAre("GET " + a + "v1/skeleton/version",  // the default server's
                                  "POST " + a + "v1/application/demo/v1/versions",
                                  "POST " + b + "v1/application/demo/v1/versions",
                                  "POST " + c + "v1/application/demo/v1/versions",
                                  "GET " + a + poll, "GET " + a + poll,
                                  // ready on a, and activated there only
                                  "PATCH " + a + "v1/application/demo",
                                  // no such version on b; still building on c at the limit
                                  "GET " + b + poll, "GET " + c + poll, "GET " + c + poll,
                                  "GET " + c + poll, "GET " + c + poll));
    // Failed entries carry what ended them. b's holds the 410 record; c's has no status code, only
    // the timeout message as its response.
    const std::string aggregate =
        "{\n\t\"completed\": [\n\t\t{\n\t\t\t\"server\": \"a\",\n\t\t\t\"method\": \"PATCH\",\n"
        "\t\t\t\"endpoint\": \"http://a.test/api/v1/application/demo\",\n"
        "\t\t\t\"statusCode\": 200,\n\t\t\t\"status\": \"200 OK\",\n"
        "\t\t\t\"response\": {\n\t\t\t\t\"ok\": true\n\t\t\t}\n\t\t}\n\t],\n"
        "\t\"failed\": [\n\t\t{\n\t\t\t\"server\": \"b\",\n\t\t\t\"method\": \"GET\",\n"
        "\t\t\t\"endpoint\": \"http://b.test/api/v1/application/demo/v1/versions/v1\",\n"
        "\t\t\t\"statusCode\": 410,\n\t\t\t\"status\": \"410 Gone\",\n"
        "\t\t\t\"response\": {\n\t\t\t\t\"error\": \"no version\"\n\t\t\t}\n\t\t},\n"
        "\t\t{\n\t\t\t\"server\": \"c\",\n\t\t\t\"method\": \"GET\",\n"
        "\t\t\t\"endpoint\": \"http://c.test/api/v1/application/demo/v1/versions/v1\",\n"
        "\t\t\t\"response\": \"timed out waiting for version\"\n\t\t}\n\t]\n}\n";
    // The create's aggregate, the status lines of the waits on a and c, then the activations'.
    EXPECT_THAT(r.out, ::testing::EndsWith("}\n\tStatus: Building...\n"
                                           "\tStatus: Building...\n\tStatus: Building...\n"
                                           "\tStatus: Building...\n\tStatus: Building...\n" +
                                           aggregate));
    // One aggregate for the creates and one for the activations.
    EXPECT_EQ(cmdtest::Count(r.out, "\"completed\""), 2u);
}

// Four servers, each of which meets a version create differently: a creates it; b has a version
// of that name from before (it refuses the create, and its old version is ready); c's create gets
// no answer; d creates it but refuses its archive.
class VersionCreatedOnSomeServers : public cmdtest::CommandTest {
  protected:
    // Four servers, a to d, with a as the default.
    void SetUp() override {
        std::string config = "defaultserver: a\nlang: en-AU\nservers:\n";
        for (const char* name : {"a", "b", "c", "d"}) {
            config += std::string("    - name: ") + name + "\n      address: http://" + name +
                      ".test\n      access_key: k" + name + "\n";
        }
        testsupport::WriteFile(configPath, config);
    }

    FakeHttp http{[](const http::Request& r) -> util::Result<http::Response> {
        const char host = r.url[7];
        const std::string path = r.url.substr(std::string("http://a.test/api/").size());
        if (r.method == "GET" && path == "v1/skeleton/version") {
            return FakeHttp::Reply(200, cmdtest::kVersionTemplate);
        }
        if (r.method == "POST" && path == "v1/application/demo/v1/versions") {
            if (host == 'b') return FakeHttp::Reply(409, R"({"error":"exists"})");
            // c's create is sent and gets no answer, so it may have been made.
            if (host == 'c') return util::Error{"no answer: the server may have acted on it"};
            return FakeHttp::Reply(201, R"({"name":"v1"})");
        }
        // Any POST that is not the create is an upload; only d refuses it.
        if (r.method == "POST") return FakeHttp::Reply(host == 'd' ? 500 : 200, R"({"up":1})");
        // Only the template and status polls are GETs, and the template is matched above, so every
        // poll finds the version ready.
        if (r.method == "GET") return FakeHttp::Reply(200, R"({"status":"Ready"})");
        return FakeHttp::Reply(200, R"({"ok":true})");
    }};

    // Writes each request as method, host letter and API path, so expectations do not need to
    // spell out addresses.
    std::vector<std::string> Sent() const {
        std::vector<std::string> sent;
        for (const http::Request& req : http.Requests()) {
            sent.push_back(req.method + " " + req.url.substr(7, 1) + " " +
                           req.url.substr(std::string("http://a.test/api/").size()));
        }
        return sent;
    }
};

// The requests check that only a and d get uploads. Only a is polled and activated, because d's
// upload failed.
TEST_F(VersionCreatedOnSomeServers, LaterStepsGoOnlyWhereThisRunCreatedTheVersion) {
    const std::string archive = (dir / "app.zip").string();
    testsupport::WriteFile(archive, "zip");
    cmdtest::RunResult r = Run(http, {"version", "create", "--application", "demo", "--name", "v1",
                                      "--archive", archive, "--set-active", "--all-servers"});
    // The steps went on where they could; the run failed all the same.
    ASSERT_EQ(r.status, 1) << r.err;
    const std::string versions = "v1/application/demo/v1/versions";
    // b's old version is neither uploaded to, waited on nor activated; nor is anything on c,
    // and d, without its archive, is not waited on.
    EXPECT_THAT(Sent(),
                ElementsAre("GET a v1/skeleton/version", "POST a " + versions, "POST b " + versions,
                            "POST c " + versions, "POST d " + versions,
                            "POST a " + versions + "/v1", "POST d " + versions + "/v1",
                            "GET a " + versions + "/v1", "PATCH a v1/application/demo"));
    // Three aggregates: the creates, the uploads, the activation.
    EXPECT_EQ(cmdtest::Count(r.out, "\"server\": \"a\""), 3u) << r.out;
    EXPECT_EQ(cmdtest::Count(r.out, "\"server\": \"b\""), 1u) << r.out;
    EXPECT_EQ(cmdtest::Count(r.out, "\"server\": \"c\""), 1u) << r.out;
    EXPECT_EQ(cmdtest::Count(r.out, "\"server\": \"d\""), 2u) << r.out;
    // The account names each server where something may be left, one command each.
    const std::string config = " --config " + configPath + "\n";
    // Each server where something may be left gets its own line, with a command limited to that
    // server by --server instead of --all-servers.
    EXPECT_THAT(r.err,
                ::testing::EndsWith(
                    "The deploy did not complete on every server. Version v1 of application demo "
                    "was created on server a and made the active version.\n"
                    "To remove it, run:\n\t vrx-client version delete --application demo --name "
                    "v1 --server a" +
                    config +
                    "Version v1 of application demo may have been created on server c, but no "
                    "answer was seen; a version of that name may also have existed before.\n"
                    "To see whether it exists, run:\n\t vrx-client version list --application "
                    "demo --name v1 --server c" +
                    config +
                    "Version v1 of application demo was created on server d; its archive upload "
                    "failed, so it has no archive.\n"
                    "To remove it, run:\n\t vrx-client version delete --application demo --name "
                    "v1 --server d" +
                    config));
    // b's refused create left nothing from this run, so b is not named.
    EXPECT_THAT(r.err, Not(HasSubstr("server b")));
    EXPECT_THAT(r.err, Not(HasSubstr("--all-servers")));
}

// The bars of a fan-out's uploads look alike: a line before each names the server it is for, and
// only the servers the archive goes to get one.
TEST_F(VersionCreatedOnSomeServers, EachUploadBarIsLedByTheNameOfItsServer) {
    const std::string archive = (dir / "app.zip").string();
    testsupport::WriteFile(archive, "zip");
    cmdtest::RunResult r = Run(http, {"version", "create", "--application", "demo", "--name", "v1",
                                      "--archive", archive, "--all-servers"});
    ASSERT_EQ(r.status, 1) << r.err;  // b refuses the create, c does not answer
    // A bar's first frame: carriage return, file name, 0%.
    const std::string bar = "\rapp.zip   0% |";
    const std::size_t a = r.err.find("Uploading to server a\n" + bar);
    const std::size_t d = r.err.find("Uploading to server d\n" + bar);
    ASSERT_NE(a, std::string::npos) << r.err;
    ASSERT_NE(d, std::string::npos) << r.err;
    EXPECT_LT(a, d);
    EXPECT_EQ(cmdtest::Count(r.err, "Uploading to server"), 2u) << r.err;
    // Exactly two bars, one per server that was sent the archive, each after its server line.
    EXPECT_EQ(cmdtest::Count(r.err, bar), 2u) << r.err;
    // Server lines and bars go to standard error only.
    EXPECT_EQ(r.out.find("Uploading"), std::string::npos);
}

// A single-server upload starts its bar at the very start of standard error.
TEST_F(VersionCmd, AnUploadToOneServerIsNotLedByAServerLine) {
    VersionServer server;
    cmdtest::RunResult r = Run(server.http, {"version", "create", "--application", "demo", "--name",
                                             "v1", "--archive", Archive("zip")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, StartsWith("\rapp.zip   0% |"));
    EXPECT_THAT(r.err, Not(HasSubstr("Uploading")));
}

// Replaces the four-server configuration written by SetUp; b becomes the default and fetches the
// template.
TEST_F(VersionCreatedOnSomeServers, NothingCreatedAnywhereSendsNothingMore) {
    // Only b and c: one refuses, the other does not answer.
    testsupport::WriteFile(configPath,
                           "defaultserver: b\nlang: en-AU\nservers:\n"
                           "    - name: b\n      address: http://b.test\n      access_key: kb\n"
                           "    - name: c\n      address: http://c.test\n      access_key: kc\n");
    cmdtest::RunResult r = Run(http, {"version", "create", "--application", "demo", "--name", "v1",
                                      "--tag", "t", "--set-active", "--all-servers"});
    ASSERT_EQ(r.status, 1) << r.err;
    const std::string versions = "v1/application/demo/v1/versions";
    // With no server created, the uploads, polls and activations are never sent.
    EXPECT_THAT(Sent(), ElementsAre("GET b v1/skeleton/version", "POST b " + versions,
                                    "POST c " + versions));
    // Each aggregate after the first would start on its own line with "{"; zero such starts means
    // the creates' aggregate is the only one printed.
    EXPECT_EQ(cmdtest::Count(r.out, "\n{\n") + 1, 1u) << r.out;  // the creates' aggregate only
    EXPECT_THAT(r.err, StartsWith("The deploy did not complete on every server. Version v1 of "
                                  "application demo may have been created on server c"));
}

// e is not scripted in the handler, so it creates, accepts the upload and reports Ready, just like
// a.
TEST_F(VersionCreatedOnSomeServers, EveryStepSucceedingEverywhereEndsWithZero) {
    testsupport::WriteFile(configPath,
                           "defaultserver: a\nlang: en-AU\nservers:\n"
                           "    - name: a\n      address: http://a.test\n      access_key: ka\n"
                           "    - name: e\n      address: http://e.test\n      access_key: ke\n");
    const std::string archive = (dir / "app.zip").string();
    testsupport::WriteFile(archive, "zip");
    cmdtest::RunResult r = Run(http, {"version", "create", "--application", "demo", "--name", "v1",
                                      "--archive", archive, "--set-active", "--all-servers"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr("did not complete")));  // only the upload's progress
    EXPECT_EQ(cmdtest::Count(r.out, "\"failed\""), 0u) << r.out;
    // Create, upload and activation aggregates, each with every server completed.
    EXPECT_EQ(cmdtest::Count(r.out, "\"completed\""), 3u) << r.out;
}

// A dry run over every server prints each step's aggregate and fails only where a server's
// address cannot be made into a request; every step still shows.
TEST_F(VersionCreatedOnSomeServers, DryRunOnEveryServerShowsEveryStep) {
    const std::string archive = (dir / "app.zip").string();
    testsupport::WriteFile(archive, "zip");
    // One run with a good single server, and one that adds z, whose address holds a space.
    for (const bool badAddress : {false, true}) {
        std::string config =
            "defaultserver: a\nlang: en-AU\nservers:\n"
            "    - name: a\n      address: http://a.test\n      access_key: ka\n";
        if (badAddress)
            config += "    - name: z\n      address: http://bad host\n      access_key: kz\n";
        testsupport::WriteFile(configPath, config);
        // The fixture's http outlives the loop, so its log is cleared to make Sent cover this run
        // only.
        http.ClearRequests();
        cmdtest::RunResult r =
            Run(http, {"version", "create", "--application", "demo", "--name", "v1", "--archive",
                       archive, "--set-active", "--all-servers", "--dry-run"});
        EXPECT_EQ(r.status, badAddress ? 1 : 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The create, the upload and the activation, each on every server.
        EXPECT_EQ(cmdtest::Count(r.out, "\"completed\""), 3u) << r.out;
        // z fails each of the three steps once.
        EXPECT_EQ(cmdtest::Count(r.out, "\"failed\""), badAddress ? 3u : 0u) << r.out;
        // A dry run fetches only the template; every step is printed and none is sent.
        EXPECT_THAT(Sent(), ElementsAre("GET a v1/skeleton/version"));
    }
}

// version delete, list and read print their aggregate and end with 1 when a server failed.
TEST_F(VersionCreatedOnSomeServers, OneRequestCommandsEndWithOneWhenAServerFailed) {
    // c stands for a server that never answers.
    testsupport::WriteFile(configPath,
                           "defaultserver: a\nlang: en-AU\nservers:\n"
                           "    - name: a\n      address: http://a.test\n      access_key: ka\n"
                           "    - name: c\n      address: http://c.test\n      access_key: kc\n");
    const std::vector<std::vector<std::string>> commands = {
        {"version", "delete", "-a", "demo", "--name", "v1"},
        {"version", "delete", "-a", "demo", "--delete-all", "--skip-confirmation"},
        {"version", "list", "-a", "demo"},
        {"version", "read", "-a", "demo", "--name", "v1"},
    };
    // args is taken by value so that adding --all-servers leaves the command list unchanged.
    for (std::vector<std::string> args : commands) {
        args.push_back("--all-servers");
        // A fresh server per command, so its request log counts this command's requests only.
        FakeHttp down([](const http::Request& req) -> util::Result<http::Response> {
            if (req.url.find("//c.") != std::string::npos) return util::Error{"no answer"};
            return FakeHttp::Reply(200, "{}");
        });
        cmdtest::RunResult r = Run(down, args);
        EXPECT_EQ(r.status, 1) << ::testing::PrintToString(args) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_THAT(r.out, HasSubstr("\"failed\": [")) << r.out;
        // One request per server: each of these commands is a single request on each of a and c.
        EXPECT_EQ(down.Requests().size(), 2u);
    }
}

// A fan-out reads the password once and sends it to every server; a dry run reads it too, and
// shows it masked.
TEST_F(VersionCreatedOnSomeServers, APasswordFromStandardInputGoesToEveryServer) {
    // A tag and no archive: each server gets only a create, and b refusing and c not answering
    // make the run fail.
    cmdtest::RunResult r = Run(http,
                               {"version", "create", "--application", "demo", "--name", "v1",
                                "--tag", "t", "--password", "-", "--all-servers"},
                               "one-secret\n");
    ASSERT_EQ(r.status, 1) << r.err;  // b refuses the create, c does not answer
    std::size_t creates = 0;
    for (const http::Request& req : http.Requests()) {
        if (req.method != "POST") continue;
        ++creates;
        EXPECT_EQ(json::Value::parse(req.body)["buildOptions"]["credentials"]["password"],
                  "one-secret");
    }
    // All four creates carry the password, c's as well, even though it got no answer.
    EXPECT_EQ(creates, 4u);
    // The password must not be echoed in the printed records.
    EXPECT_EQ(r.out.find("one-secret"), std::string::npos);

    // Dry run on the default server only; the password is still read from standard input.
    cmdtest::RunResult dry = Run(http,
                                 {"version", "create", "--application", "demo", "--name", "v1",
                                  "--tag", "t", "--password", "-", "--dry-run"},
                                 "one-secret\n");
    ASSERT_EQ(dry.status, 0) << dry.err;
    // The masked value is ten asterisks.
    EXPECT_THAT(dry.out, HasSubstr("\"password\": \"**********\""));
    EXPECT_EQ(dry.out.find("one-secret"), std::string::npos);
}

TEST_F(VersionCmd, DeleteAllAsksOnceAndOnlyAYesDeletes) {
    // The prompt goes to standard output before anything is sent.
    const std::string prompt = "Are you sure you want to delete all? y/n\n";
    struct Case {
        std::vector<std::string> extra;
        std::string input;
        bool deletes;
    };
    // "  YES " counts as yes, so surrounding spaces and case do not matter. "yes please", "n" and
    // end of input count as no.
    const Case cases[] = {
        {{}, "y\n", true},
        {{}, "  YES \n", true},
        {{}, "n\n", false},
        {{}, "", false},  // end of input
        {{}, "yes please\n", false},
        {{"--dry-run"}, "no\n", false},  // asked before anything, also in a dry run
    };
    for (const Case& c : cases) {
        // The server is fresh per case, so the no-request check sees only this case.
        FakeHttp http([](const http::Request&) { return FakeHttp::Reply(200, "[]"); });
        std::vector<std::string> args = {"version", "delete", "--application", "demo",
                                         "--delete-all"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        cmdtest::RunResult r = Run(http, args, c.input);
        const std::string label = ::testing::PrintToString(c.input);
        EXPECT_THAT(r.out, StartsWith(prompt)) << label;
        if (c.deletes) {
            EXPECT_EQ(r.status, 0) << label << r.err;
            // A yes leads to a single DELETE of the versionsAll endpoint.
            EXPECT_THAT(Lines(http.Requests()),
                        ElementsAre("DELETE v1/application/demo/v1/versionsAll"))
                << label;
        } else {
            EXPECT_EQ(r.status, 1) << label;
            // A no states on standard error what would have been deleted, and where, before the
            // cancellation error.
            EXPECT_EQ(r.err,
                      "Delete all versions of application demo on server main.\n"
                      "Error: command cancelled\n")
                << label;
            EXPECT_EQ(r.out, prompt) << label;
            EXPECT_TRUE(http.Requests().empty()) << label;
        }
    }

    // With --skip-confirmation there is no prompt and no input is needed.
    FakeHttp http;
    cmdtest::RunResult skipped = Run(http, {"version", "delete", "--application", "demo",
                                            "--delete-all", "--skip-confirmation"});
    EXPECT_EQ(skipped.status, 0);
    EXPECT_THAT(skipped.out, Not(HasSubstr("Are you sure")));
    EXPECT_THAT(Lines(http.Requests()), ElementsAre("DELETE v1/application/demo/v1/versionsAll"));
}

// Version names in paths are lowercased; the application name keeps its case and is
// percent-encoded, as "my app" becoming "my%20app" shows.
TEST_F(VersionCmd, OneVersionRequestsUseTheLowerCasedName) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"version", "delete", "--application", "demo", "--name", "V1"},
         "DELETE v1/application/demo/v1/versions/v1"},
        {{"version", "read", "--application", "demo", "--name", "V1"},
         "GET v1/application/demo/v1/versions/v1"},
        {{"version", "list", "--application", "demo", "--name", "V2"},
         "GET v1/application/demo/v1/versions/v2"},
        {{"version", "list", "--application", "demo"}, "GET v1/application/demo/v1/versions"},
        {{"version", "list", "--application", "my app"}, "GET v1/application/my%20app/v1/versions"},
    };
    for (const Case& c : cases) {
        FakeHttp http([](const http::Request&) { return FakeHttp::Reply(200, "{}"); });
        cmdtest::RunResult r = Run(http, c.args);
        EXPECT_EQ(r.status, 0) << c.line << r.err;
        EXPECT_THAT(Lines(http.Requests()), ElementsAre(c.line));
    }
}

// With --set-active and an archive, a dry run prints the create, upload and activation records in
// that order.
TEST_F(VersionCmd, DryRunPrintsThreeRecordsAndFetchesOnlyTheTemplate) {
    VersionServer server;
    // The archive is never touched in a dry run: it need not exist.
    const std::string archive = (dir / "missing.zip").string();
    cmdtest::RunResult r =
        Run(server.http, {"version", "create", "--dry-run", "--application", "demo", "--name", "v1",
                          "--archive", archive, "--set-active"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(Lines(server.http.Requests()), ElementsAre("GET v1/skeleton/version"));
    // Two record starts after the first give three records.
    EXPECT_EQ(cmdtest::Count(r.out, "\n{\n") + 1, 3u) << r.out;
    const std::size_t create = r.out.find(
        "\"method\": \"POST\",\n\t\"endpoint\": \"http://main.test/api/v1/application/demo/v1/"
        "versions\",");
    const std::size_t upload = r.out.find(
        "\"method\": \"POST\",\n\t\"endpoint\": \"http://main.test/api/v1/application/demo/v1/"
        "versions/v1\",");
    const std::size_t activate = r.out.find(
        "\"method\": \"PATCH\",\n\t\"endpoint\": \"http://main.test/api/v1/application/demo\",");
    ASSERT_NE(create, std::string::npos) << r.out;
    ASSERT_NE(upload, std::string::npos) << r.out;
    ASSERT_NE(activate, std::string::npos) << r.out;
    EXPECT_LT(create, upload);
    EXPECT_LT(upload, activate);
    EXPECT_THAT(r.out, HasSubstr("\"type\": \"blob\""));
    // The upload record shows the archive path instead of its content.
    EXPECT_THAT(r.out, HasSubstr("\"file\": \"" + archive + "\""));
    EXPECT_THAT(r.out, HasSubstr("\"path\": \"/activeVersion\""));
    // No status polls, so nothing slept.
    EXPECT_EQ(Slept(), std::chrono::seconds(0));
}

// A file without a name would address every version of the application; nothing is sent, and the
// run ends with status 1 (the file is read after validation).
TEST_F(VersionCmd, FileWithoutANameSendsNothing) {
    // The file has content but no "name" member.
    const std::string path = (dir / "noname.json").string();
    testsupport::WriteFile(path, R"({"tag": "x"})");
    for (const char* verb : {"delete", "read"}) {
        VersionServer server;
        // The file passes validation, since -f counts as a name source, and is refused only after
        // it is read.
        cmdtest::RunResult r = Run(server.http, {"version", verb, "-a", "demo", "-f", path});
        EXPECT_EQ(r.status, 1) << verb;
        EXPECT_EQ(r.out, "") << verb;
        EXPECT_EQ(r.err, "Error: file " + path +
                             " gives no version name: its \"name\" member is missing or empty\n")
            << verb;
        EXPECT_TRUE(server.http.Requests().empty()) << verb;
    }
}

TEST_F(VersionCmd, GroupPrintsHelpOrTheTemplateAndRefusesOtherWords) {
    // Every request gets a template whose name is empty.
    FakeHttp http([](const http::Request&) { return FakeHttp::Reply(200, R"({"name":""})"); });
    cmdtest::RunResult alone = Run(http, {"version"});
    EXPECT_EQ(alone.status, 0);
    EXPECT_THAT(alone.out, HasSubstr("Used to manage VRX application versions"));
    // The read command is hidden from the group's help.
    EXPECT_THAT(alone.out, Not(HasSubstr("  read ")));  // hidden, but it works (above)

    // A misspelled word is a usage error, with a suggestion and a pointer to help.
    cmdtest::RunResult word = Run(http, {"version", "craete"});
    EXPECT_EQ(word.status, 2);
    EXPECT_EQ(word.out, "");
    EXPECT_EQ(word.err,
              "Error: unknown command \"craete\" for \"vrx-client version\"\n\nDid you mean "
              "this?\n\tcreate\n\nRun 'vrx-client version --help' for usage.\n");
    EXPECT_TRUE(http.Requests().empty());

    // Each spelling in the list must fetch the template and print it re-indented, giving the two
    // GETs checked below.
    for (const char* flag : {"--skeleton", "--skeleton=false"}) {
        cmdtest::RunResult t = Run(http, {"version", flag});
        EXPECT_EQ(t.status, 0) << flag;
        EXPECT_EQ(t.out, "{\n\t\"name\": \"\"\n}\n") << flag;
    }
    EXPECT_THAT(Lines(http.Requests()),
                ElementsAre("GET v1/skeleton/version", "GET v1/skeleton/version"));

    // A body that is not JSON fails the template parse with status 1. The error names the
    // template's URL and the parse position.
    FakeHttp html([](const http::Request&) { return FakeHttp::Reply(200, "<html>"); });
    cmdtest::RunResult bad = Run(html, {"version", "--skeleton"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_THAT(bad.err, StartsWith("Error: template from " + std::string(kApi) +
                                    "v1/skeleton/version: parse error at line 1, column 1: "));
}

}  // namespace
