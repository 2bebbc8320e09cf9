// The capabilities command run in-process against a fake HTTP client: how a request command
// builds its request, prints the result record, and fans out over the registry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/root.hpp"
#include "fake_http.hpp"
#include "json/json.hpp"
#include "process.hpp"
#include "rest/records.hpp"
#include "rest/rest.hpp"

namespace {

using ::testing::HasSubstr;
using testsupport::FakeHttp;

struct RunResult {
    int status;
    std::string out, err;
};

class CapabilitiesCmd : public ::testing::Test {
  protected:
    testsupport::TempDir dir;
    std::string configPath = (dir / "config.yaml").string();

    void Registry(const std::string& servers, const std::string& defaultServer) {
        testsupport::WriteFile(
            configPath, "defaultserver: " + defaultServer + "\nlang: en-AU\nservers:\n" + servers);
    }

    RunResult Run(FakeHttp& http, std::vector<std::string> args) {
        args.push_back("--config");
        args.push_back(configPath);
        std::istringstream in;
        std::ostringstream out, err;
        rest::Env env;
        env.client = &http;
        int status = rootcmd::RunVrxClient(args, {in, out, err}, env);
        return {status, out.str(), err.str()};
    }
};

std::string Server(const std::string& name, const std::string& address) {
    return "    - name: " + name + "\n      address: " + address + "\n      access_key: key-of-" +
           name + "\n";
}

TEST_F(CapabilitiesCmd, AsksTheDefaultServerAndPrintsOneRecord) {
    Registry(Server("a", "http://a.test") + Server("b", "http://b.test/api/"), "b");
    FakeHttp http(
        [](const http::Request&) { return FakeHttp::Reply(200, R"({"z":1,"a":"<x>"})"); });
    RunResult r = Run(http, {"capabilities"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\n\t\"server\": \"b\",\n\t\"method\": \"GET\",\n"
              "\t\"endpoint\": \"http://b.test/api/v1/capabilities\",\n"
              "\t\"statusCode\": 200,\n\t\"status\": \"200 OK\",\n"
              "\t\"response\": {\n\t\t\"a\": \"\\u003cx\\u003e\",\n\t\t\"z\": 1\n\t}\n}\n");
    ASSERT_EQ(http.Requests().size(), 1u);
    const http::Request sent = http.Requests()[0];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.url, "http://b.test/api/v1/capabilities");
    EXPECT_EQ(*sent.GetHeader("Authorization"), http::BasicAuth("admin", "key-of-b"));
    EXPECT_EQ(*sent.GetHeader("Content-Type"), "application/json");
    EXPECT_EQ(sent.body, "");
}

TEST_F(CapabilitiesCmd, OutcomeDecidesTheExitStatus) {
    Registry(Server("a", "http://a.test"), "a");
    struct Case {
        util::Result<http::Response> answer;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {FakeHttp::Reply(300, ""), 0, "\"statusCode\": 300", ""},
        {FakeHttp::Reply(404, R"({"message":"no"})"), 1, "\"message\": \"no\"", ""},
        {FakeHttp::Reply(500, "plain text"), 1, "\"status\": \"500 Internal Server Error\"\n}", ""},
        {util::Error{"Get \"http://a.test/api/v1/capabilities\": refused"}, 1, "",
         "Error: Get \"http://a.test/api/v1/capabilities\": refused\n"},
    };
    for (const Case& c : cases) {
        FakeHttp http([&](const http::Request&) { return c.answer; });
        RunResult r = Run(http, {"capabilities"});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_THAT(r.out, HasSubstr(c.out));
        }
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(CapabilitiesCmd, DryRunSendsNothing) {
    Registry(Server("a", "http://a.test"), "a");
    for (const char* flag : {"--dry-run", "-d", "--dry-run=false"}) {
        FakeHttp http;
        RunResult r = Run(http, {"capabilities", flag});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out,
                  "{\n\t\"server\": \"a\",\n\t\"method\": \"GET\",\n"
                  "\t\"endpoint\": \"http://a.test/api/v1/capabilities\"\n}\n")
            << flag;
        EXPECT_TRUE(http.Requests().empty()) << flag;
    }
}

// A fan-out prints its aggregate whatever the servers answered, then ends with status 1 when any
// of them failed or gave no answer, so that a script learns of it.
TEST_F(CapabilitiesCmd, AllServersEndsWithOneWhenAnyServerFailed) {
    Registry(Server("a", "http://a.test") + Server("b", "http://b.test"), "a");
    struct Case {
        std::string what;
        util::Result<http::Response> a, b;
        int status;
    };
    const Case cases[] = {
        {"all succeed", FakeHttp::Reply(200, "{}"), FakeHttp::Reply(300, ""), 0},
        {"one refuses", FakeHttp::Reply(200, "{}"), FakeHttp::Reply(404, "{}"), 1},
        {"the first refuses", FakeHttp::Reply(500, ""), FakeHttp::Reply(200, "{}"), 1},
        {"one gives no answer", util::Error{"Get \"http://a.test/api/v1/capabilities\": refused"},
         FakeHttp::Reply(200, "{}"), 1},
    };
    for (const Case& c : cases) {
        FakeHttp http([&](const http::Request& req) {
            return req.url.find("//a.") != std::string::npos ? c.a : c.b;
        });
        RunResult r = Run(http, {"capabilities", "--all-servers"});
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.out.find("\"failed\"") != std::string::npos, c.status == 1) << c.what;
        EXPECT_EQ(http.Requests().size(), 2u) << c.what;
    }
    // A dry run over every server sends nothing and fails nowhere.
    FakeHttp none;
    RunResult dry = Run(none, {"capabilities", "--all-servers", "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_THAT(dry.out, HasSubstr("\"completed\""));
    EXPECT_TRUE(none.Requests().empty());
}

TEST_F(CapabilitiesCmd, FanOutGoesOnPastAServerWhoseAddressIsRefused) {
    // The second server's address cannot be made into a request; the third is unreachable.
    Registry(Server("one", "http://one.test") + Server("bad", "http://bad host") +
                 Server("three", "http://three.test") + Server("four", "http://four.test"),
             "one");
    FakeHttp http([](const http::Request& req) -> util::Result<http::Response> {
        if (req.url.find("three") != std::string::npos) {
            return util::Error{"Get \"http://three.test/api/v1/capabilities\": refused"};
        }
        if (req.url.find("four") != std::string::npos) return FakeHttp::Reply(503, "");
        return FakeHttp::Reply(200, "true");
    });
    RunResult r = Run(http, {"capabilities", "--all-servers"});
    EXPECT_EQ(r.status, 1) << r.err;  // some servers failed
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(http.Requests().size(), 3u);
    EXPECT_EQ(http.Requests()[2].url, "http://four.test/api/v1/capabilities");
    const std::string completed =
        "\t\"completed\": [\n\t\t{\n\t\t\t\"server\": \"one\",\n\t\t\t\"method\": \"GET\",\n"
        "\t\t\t\"endpoint\": \"http://one.test/api/v1/capabilities\",\n"
        "\t\t\t\"statusCode\": 200,\n\t\t\t\"status\": \"200 OK\",\n"
        "\t\t\t\"response\": true\n\t\t}\n\t],\n";
    EXPECT_THAT(r.out, HasSubstr(completed));
    EXPECT_THAT(r.out, HasSubstr("\t\t\t\"server\": \"bad\",\n\t\t\t\"method\": \"GET\",\n"
                                 "\t\t\t\"endpoint\": \"http://bad host/api/v1/capabilities\",\n"
                                 "\t\t\t\"response\": \"parse "));
    EXPECT_THAT(r.out, HasSubstr("\"server\": \"three\""));
    EXPECT_THAT(r.out, HasSubstr("\"statusCode\": 503"));
    // One aggregate, in registry order: one completed; bad, three and four failed.
    EXPECT_LT(r.out.find("\"bad\""), r.out.find("\"three\""));
    EXPECT_LT(r.out.find("\"three\""), r.out.find("\"four\""));
}

// A fan-out keeps each reply body as text and prints it through the quick path; the aggregate is
// byte for byte what the records of the decoded bodies give.
TEST_F(CapabilitiesCmd, FanOutPrintsTheBodiesAsTheirDecodedRecords) {
    Registry(
        Server("a", "http://a.test") + Server("b", "http://b.test") + Server("c", "http://c.test"),
        "a");
    std::string large = "{\"list\":[";
    for (int i = 0; i < 10000; ++i) {
        large += (i ? "," : "") + std::string(R"({"z":"<)") + std::to_string(i) + R"(>","a":)" +
                 std::to_string(i) + ".0}";
    }
    large += "]}";
    const std::map<std::string, http::Response> answers = {
        {"a", FakeHttp::Reply(200, large)},
        {"b", FakeHttp::Reply(500, "{\"error\":\"bad \xff byte\"}")},
        {"c", FakeHttp::Reply(200, "\xEF\xBB\xBF[1.50,\"x\"]")},
    };
    FakeHttp http([&](const http::Request& req) {
        return answers.at(req.url.substr(7, 1));  // "http://<server>.test/..."
    });
    RunResult r = Run(http, {"capabilities", "--all-servers"});
    ASSERT_EQ(r.status, 1) << r.err;  // b failed

    rest::AllServersResponse want;
    for (const auto& [name, answer] : answers) {
        rest::ResultRecord rec;
        rec.Server = name;
        rec.Method = "GET";
        rec.RESTAPIEndpoint = "http://" + name + ".test/api/v1/capabilities";
        rec.StatusCode = answer.code;
        rec.Status = answer.statusText;
        rec.Response = *json::Decode(answer.body);
        if (rest::IsFailedStatus(answer.code)) {
            want.AddFailed(rec);
        } else {
            want.AddCompleted(rec);
        }
    }
    EXPECT_TRUE(r.out == want.Encode() + "\n") << r.out.substr(0, 300);
}

TEST_F(CapabilitiesCmd, PasswordInAServerAddressIsNeverPrinted) {
    Registry(Server("a", "http://admin:PASS-w0rd@a.test") + Server("b", "http://u:PASS-2@b test"),
             "a");
    FakeHttp http([](const http::Request& req) -> util::Result<http::Response> {
        if (req.url.find("PASS") == std::string::npos) return util::Error{"unexpected URL"};
        return FakeHttp::Reply(200, "{}");
    });
    for (std::vector<std::string> args : {std::vector<std::string>{"capabilities"},
                                          {"capabilities", "--dry-run"},
                                          {"capabilities", "--all-servers"}}) {
        RunResult r = Run(http, args);
        // b's address is no URL: its request fails in a fan-out.
        EXPECT_EQ(r.status, args.back() == "--all-servers" ? 1 : 0) << r.err;
        EXPECT_THAT(r.out,
                    HasSubstr("\"endpoint\": \"http://admin:***@a.test/api/v1/capabilities\""));
        EXPECT_EQ(r.out.find("PASS"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("PASS"), std::string::npos) << r.err;
    }
}

}  // namespace
