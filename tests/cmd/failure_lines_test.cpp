// A failed answer is named on standard error when standard output goes to a file or a pipe and
// standard error is a terminal: every command and step that prints a failed answer, run
// in-process with the terminals the run is told it has.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cmd_fixture.hpp"

namespace {

using testsupport::FakeHttp;

// Standard output redirected at a terminal: the case that names failures.
constexpr util::Terminals kRedirected{.in = true, .out = false, .err = true};
// Both at a terminal, and neither (a script, a CI log): nothing new is said.
constexpr util::Terminals kBoth{.in = true, .out = true, .err = true};
constexpr util::Terminals kNeither{};

const std::string kMain = "http://main.test/api/";
// The address of "pw" holds a password, which no line may show.
const std::string kPw = "http://admin:hunter2@pw.test/api/";
const std::string kDown = "http://down.test/api/";

// A registry of three servers: main (the default), pw and down (which never answers). Every
// request succeeds unless `answers` says otherwise for its "METHOD URL".
struct Servers {
    std::map<std::string, util::Result<http::Response>> answers;
    FakeHttp http{[this](const http::Request& r) { return Answer(r); }};

    util::Result<http::Response> Answer(const http::Request& r) {
        auto it = answers.find(r.method + " " + r.url);
        if (it != answers.end()) return it->second;
        if (r.url.starts_with(kDown)) {
            return util::Error{"Get \"" + r.url + "\": Could not resolve host: down.test"};
        }
        if (r.url.ends_with("v1/skeleton/application")) {
            return FakeHttp::Reply(200, cmdtest::kApplicationTemplate);
        }
        if (r.url.ends_with("v1/skeleton/version")) {
            return FakeHttp::Reply(200, cmdtest::kVersionTemplate);
        }
        if (r.method == "POST") return FakeHttp::Reply(201, R"({"ok":true})");
        if (r.method == "GET" && r.url.find("/versions/") != std::string::npos) {
            return FakeHttp::Reply(200, R"({"status":"Ready"})");
        }
        return FakeHttp::Reply(200, R"({"ok":true})");
    }
};

// `text` without the first occurrence of each of `lines`; the text unchanged when one is missing
// (so that a comparison with the expected text fails).
std::string Without(std::string text, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const std::size_t at = text.find(line);
        if (at == std::string::npos) return text;
        text.erase(at, line.size());
    }
    return text;
}

class FailureLines : public cmdtest::CommandTest {
  protected:
    void SetUp() override {
        testsupport::WriteFile(configPath,
                               "defaultserver: main\nlang: en-AU\nservers:\n"
                               "    - name: main\n      address: http://main.test\n"
                               "      access_key: key-of-main\n"
                               "    - name: pw\n      address: http://admin:hunter2@pw.test\n"
                               "      access_key: key-of-pw\n"
                               "    - name: down\n      address: http://down.test\n"
                               "      access_key: key-of-down\n");
    }
};

TEST_F(FailureLines, EveryFailedAnswerIsNamedOnceWhenOnlyStandardErrorIsATerminal) {
    const http::Response notFound = FakeHttp::Reply(404, R"({"error":"none"})");
    const http::Response refused = FakeHttp::Reply(401, R"({"error":"key"})");
    const http::Response gone = FakeHttp::Reply(410, R"({"error":"gone"})");
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::map<std::string, util::Result<http::Response>> answers;
        std::vector<std::string> lines;  // what is named, in this order
    } cases[] = {
        {"a single request",
         {"application", "list"},
         {{"GET " + kMain + "v1/application", notFound}},
         {"Error: GET http://main.test/api/v1/application: 404 Not Found\n"}},
        {"a status line with a control character, escaped",
         {"capabilities"},
         {{"GET " + kMain + "v1/capabilities",
           http::Response{503, "503 Slow\x1b[2Jdown", "{}", {}}}},
         {"Error: GET http://main.test/api/v1/capabilities: 503 Slow\\x1b[2Jdown\n"}},
        {"a server whose address holds a password",
         {"application", "read", "--name", "x", "--server", "pw"},
         {{"GET " + kPw + "v1/application/x", refused}},
         {"Error: GET http://admin:***@pw.test/api/v1/application/x: 401 Unauthorized\n"}},
        {"a refused template of a create",
         {"application", "create", "--name", "x"},
         {{"GET " + kMain + "v1/skeleton/application", FakeHttp::Reply(403, "{}")}},
         {"Error: GET http://main.test/api/v1/skeleton/application: 403 Forbidden\n"}},
        {"a refused template that is printed all the same",
         {"version", "--skeleton"},
         {{"GET " + kMain + "v1/skeleton/version", refused}},
         {"Error: GET http://main.test/api/v1/skeleton/version: 401 Unauthorized\n"}},
        {"the answer that ends a wait",
         {"version", "create", "--application", "demo", "--name", "v1", "--tag", "t",
          "--set-active"},
         {{"GET " + kMain + "v1/application/demo/v1/versions/v1", gone}},
         {"Error: GET http://main.test/api/v1/application/demo/v1/versions/v1: 410 Gone\n"}},
        {"a step of quickdeploy, and its clean-up",
         {"quickdeploy", "--name", "demo", "--tag", "t"},
         {{"POST " + kMain + "v1/application/demo/v1/versions", FakeHttp::Reply(409, "{}")},
          {"DELETE " + kMain + "v1/application/demo", FakeHttp::Reply(500, "{}")}},
         {"Error: POST http://main.test/api/v1/application/demo/v1/versions: 409 Conflict\n",
          "Error: DELETE http://main.test/api/v1/application/demo: 500 Internal Server Error\n"}},
        {"each failed server of a fan-out",
         {"capabilities", "--all-servers"},
         {{"GET " + kPw + "v1/capabilities", refused}},
         {"Error: server pw: GET http://admin:***@pw.test/api/v1/capabilities: 401 "
          "Unauthorized\n",
          "Error: server down: Get \"http://down.test/api/v1/capabilities\": Could not resolve "
          "host: down.test\n"}},
        {"each failed server of each step of a fan-out",
         {"version", "create", "--application", "demo", "--name", "v1", "--tag", "t",
          "--set-active", "--all-servers"},
         {{"POST " + kPw + "v1/application/demo/v1/versions", refused},
          {"PATCH " + kMain + "v1/application/demo", FakeHttp::Reply(409, "{}")}},
         {"Error: server pw: POST http://admin:***@pw.test/api/v1/application/demo/v1/versions: "
          "401 Unauthorized\n",
          "Error: server down: Get \"http://down.test/api/v1/application/demo/v1/versions\": "
          "Could not resolve host: down.test\n",
          "Error: server main: PATCH http://main.test/api/v1/application/demo: 409 Conflict\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = [&](util::Terminals terminals) {
            Servers servers;
            servers.answers = c.answers;
            return Run(servers.http, c.args, "", terminals);
        };
        const cmdtest::RunResult plain = run(kNeither), both = run(kBoth),
                                 redirected = run(kRedirected);
        // The records, the exit status and everything else on standard error stay as they are.
        EXPECT_EQ(redirected.out, plain.out);
        EXPECT_EQ(redirected.status, plain.status);
        EXPECT_EQ(both.out, plain.out);
        EXPECT_EQ(both.err, plain.err);
        EXPECT_EQ(Without(redirected.err, c.lines), plain.err) << redirected.err;
        std::size_t named = 0;
        for (std::size_t at = 0; (at = redirected.err.find("Error: ", at)) != std::string::npos;
             ++at) {
            ++named;
        }
        EXPECT_EQ(named - cmdtest::Count(plain.err, "Error: "), c.lines.size()) << redirected.err;
        // Never a secret: not the password of an address, not an access key.
        EXPECT_THAT(redirected.err, ::testing::Not(::testing::HasSubstr("hunter2")));
        EXPECT_THAT(redirected.err, ::testing::Not(::testing::HasSubstr("key-of-")));
        EXPECT_THAT(redirected.err, ::testing::Not(::testing::HasSubstr("Authorization")));
    }
}

// The lines of a fan-out come in the order of the servers, each as its request ends.
TEST_F(FailureLines, AFanOutNamesItsFailedServersInRegistryOrder) {
    Servers servers;
    servers.answers.insert_or_assign("GET " + kMain + "v1/capabilities",
                                     FakeHttp::Reply(500, "{}"));
    cmdtest::RunResult r = Run(servers.http, {"capabilities", "--all-servers"}, "", kRedirected);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Error: server main: GET http://main.test/api/v1/capabilities: 500 Internal Server "
              "Error\n"
              "Error: server down: Get \"http://down.test/api/v1/capabilities\": Could not "
              "resolve host: down.test\n");
    EXPECT_THAT(r.out, ::testing::StartsWith("{\n\t\"completed\": ["));
}

// A success, a dry run and a run that prints no failure name nothing.
TEST_F(FailureLines, SuccessesAndDryRunsNameNothing) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"application", "list"},
             {"capabilities", "--server", "pw"},
             {"application", "create", "--name", "x", "--dry-run"},
             {"version", "create", "--application", "demo", "--name", "v1", "--tag", "t",
              "--set-active", "--dry-run", "--all-servers"},
         }) {
        Servers servers;
        cmdtest::RunResult r = Run(servers.http, args, "", kRedirected);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << args[0];
    }
}

}  // namespace
