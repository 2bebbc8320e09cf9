/*
 * Tests the REST layer in two parts: pure helpers (failure status rule, path encoding, record and
 * aggregate encoding, body reading, document printing, dry-run password masking), then requests
 * sent to a local httplib server on a loopback port. The RestServer fixture starts that server for
 * each test, records the requests it receives under a mutex, and writes a YAML configuration into
 * a temporary directory that LoadRegistry loads into `registry` and `run`. Requests are built by
 * NewRequest, NewMarkedRequest or NewCapabilitiesRequest and sent by Call. Print and PrintError
 * then show a single answer and return whether it failed, while a fan-out's aggregate is printed
 * by Call itself.
 */
#include "rest/rest.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/flags.hpp"
#include "cmd/request_inputs.hpp"
#include "config/config.hpp"
#include "fake_http.hpp"
#include "process.hpp"
#include "raw_server.hpp"
#include "registry.hpp"
#include "rest/capabilities.hpp"
#include "rest/endpoints.hpp"
#include "rest/print.hpp"
#include "rest/records.hpp"
#include "test_env.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// LoadConfig appends "-" and the server's name to this key, so each server's key differs; tests
// check that it never appears in printed output.
constexpr const char* kKey = "sup3r-s3cret-key";

// ---- Pure pieces ----------------------------------------------------------------------------

TEST(RestStatus, FailedOutside200To300) {
    // The boundaries show the rule: 0 and 1xx count as failed, 200 through 300 inclusive succeed,
    // and 301 and above fail.
    const std::vector<std::pair<int, bool>> cases = {
        {0, false},   {100, true},  {199, true}, {200, false}, {204, false},
        {299, false}, {300, false}, {301, true}, {404, true},  {500, true},
    };
    for (const auto& [code, failed] : cases) EXPECT_EQ(rest::IsFailedStatus(code), failed) << code;
}

// Only letters, digits and "-._~" stay literal, and each UTF-8 byte is encoded with upper-case
// hex; a name of just "." or ".." is encoded too so it cannot step out of the path, while "..."
// stays as written.
TEST(RestEndpoints, NamesAreSinglePercentEncodedSegments) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"my-app-2", "my-app-2"},
        {"A.b_c~d", "A.b_c~d"},
        {"a/b", "a%2Fb"},
        {"a?x=1#f", "a%3Fx%3D1%23f"},
        {"100%", "100%25"},
        {"with blank", "with%20blank"},
        {"caf\xc3\xa9", "caf%C3%A9"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {"./x", ".%2Fx"},
        {"", ""},
        {"a+b&c;d=e", "a%2Bb%26c%3Bd%3De"},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(rest::endpoints::PathSegment(name), want);
}

// Paths have no leading slash; NewRequest joins them after the server address and "/api/", as in
// the URL test further down.
TEST(RestEndpoints, Paths) {
    namespace ep = rest::endpoints;
    EXPECT_EQ(ep::Healthz(), "v1/healthz");
    EXPECT_EQ(ep::Capabilities(), "v1/capabilities");
    EXPECT_EQ(ep::ApplicationSkeleton(), "v1/skeleton/application");
    EXPECT_EQ(ep::VersionSkeleton(), "v1/skeleton/version");
    EXPECT_EQ(ep::Applications(), "v1/application");
    EXPECT_EQ(ep::ApplicationsAll(), "v1/applicationAll");
    EXPECT_EQ(*ep::Application("demo"), "v1/application/demo");
    EXPECT_EQ(*ep::Application(".."), "v1/application/%2E%2E");
    EXPECT_EQ(*ep::ApplicationActiveVersion("a/b"), "v1/application/a%2Fb/activeVersion");
    EXPECT_EQ(*ep::Versions("demo"), "v1/application/demo/v1/versions");
    EXPECT_EQ(*ep::Version("demo", "latest"), "v1/application/demo/v1/versions/latest");
    EXPECT_EQ(*ep::Version("x?y", "v#1"), "v1/application/x%3Fy/v1/versions/v%231");
    EXPECT_EQ(*ep::VersionsAll("demo"), "v1/application/demo/v1/versionsAll");
}

// "v1/application/" or ".../v1/versions/" would address a whole collection: an empty name is
// refused whatever builds the path.
TEST(RestEndpoints, EmptyNamesAreRefused) {
    namespace ep = rest::endpoints;
    const std::string app = "the application name cannot be empty";
    const std::string version = "the version name cannot be empty";
    const std::vector<std::pair<std::function<util::Result<std::string>()>, std::string>> cases = {
        {[] { return ep::Application(""); }, app},
        {[] { return ep::ApplicationActiveVersion(""); }, app},
        {[] { return ep::Versions(""); }, app},
        {[] { return ep::VersionsAll(""); }, app},
        {[] { return ep::Version("", "v1"); }, app},
        {[] { return ep::Version("demo", ""); }, version},
    };
    for (const auto& [build, want] : cases) {
        auto path = build();
        // On an unexpected success the built path is shown in the failure message.
        ASSERT_FALSE(path.ok()) << "built " << *path;
        EXPECT_EQ(path.error().message, want);
    }
}

TEST(RestRecord, MembersInDeclaredOrderWithOmissions) {
    rest::ResultRecord rec;
    rec.Server = "main";
    rec.Method = "GET";
    rec.RESTAPIEndpoint = "http://h/api/v1/capabilities";
    rec.StatusCode = 200;
    rec.Status = "200 OK";
    rec.Response = json::Value::parse(R"({"b":[1,{"d":true}],"a":"x<y"})");
    EXPECT_EQ(rest::EncodeRecord(rec),
              "{\n"
              "\t\"server\": \"main\",\n"
              "\t\"method\": \"GET\",\n"
              "\t\"endpoint\": \"http://h/api/v1/capabilities\",\n"
              "\t\"statusCode\": 200,\n"
              "\t\"status\": \"200 OK\",\n"
              "\t\"response\": {\n"
              "\t\t\"a\": \"x\\u003cy\",\n"
              "\t\t\"b\": [\n"
              "\t\t\t1,\n"
              "\t\t\t{\n"
              "\t\t\t\t\"d\": true\n"
              "\t\t\t}\n"
              "\t\t]\n"
              "\t}\n"
              "}");

    rest::ResultRecord bare;  // method is written even when empty
    // Every other member is left out when unset, so a bare record has the method member alone.
    EXPECT_EQ(rest::EncodeRecord(bare), "{\n\t\"method\": \"\"\n}");
}

TEST(RestRecord, FalsyDecodedValuesArePresent) {
    // Members are left out only when absent: false, 0, an empty text, [] and {} are all still
    // written, and 2.50 comes back as 2.5 because the value is written anew rather than copied.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"false", "false"}, {"0", "0"},           {"\"\"", "\"\""}, {"[]", "[]"},
        {"{}", "{}"},       {"\"ok\"", "\"ok\""}, {"2.50", "2.5"}};
    for (const auto& [body, shown] : cases) {
        rest::ResultRecord rec;
        rec.Method = "DELETE";
        auto v = rest::ReadBody(body);
        ASSERT_TRUE(v.ok() && v->has_value()) << body;
        rec.Request = **v;
        EXPECT_EQ(rest::EncodeRecord(rec),
                  "{\n\t\"method\": \"DELETE\",\n\t\"request\": " + shown + "\n}");
    }
}

TEST(RestRecord, ReadBody) {
    // An empty body and null, blanks included, read as success without a value; invalid text,
    // trailing data and nesting 100000 levels deep are errors.
    EXPECT_FALSE(rest::ReadBody("")->has_value());
    EXPECT_FALSE(rest::ReadBody("null")->has_value());
    EXPECT_FALSE(rest::ReadBody(" null\n")->has_value());
    EXPECT_EQ(**rest::ReadBody("true"), json::Value(true));
    EXPECT_FALSE(rest::ReadBody("not json").ok());
    EXPECT_FALSE(rest::ReadBody("{\"a\":1} trailing").ok());
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(rest::ReadBody(deep).ok());
}

TEST(RestAggregate, EncodesListsOfRecordsAndOmitsEmptyOnes) {
    rest::AllServersResponse all;
    // Encode leaves out a list with no entries, so a fresh aggregate is "{}".
    EXPECT_EQ(all.Encode(), "{}");
    rest::ResultRecord a;
    a.Server = "one";
    a.Method = "GET";
    rest::ResultRecord b = a;
    b.Server = "two";
    b.Response = json::Value("Get \"x\": refused");
    all.AddCompleted(a);
    EXPECT_EQ(
        all.Encode(),
        "{\n\t\"completed\": [\n\t\t{\n\t\t\t\"server\": \"one\",\n\t\t\t\"method\": \"GET\"\n"
        "\t\t}\n\t]\n}");
    // A record may sit in both lists; completed is written before failed whatever the order of
    // adding.
    all.AddFailed(b);
    all.AddCompleted(b);
    EXPECT_EQ(all.Encode(),
              "{\n"
              "\t\"completed\": [\n"
              "\t\t{\n\t\t\t\"server\": \"one\",\n\t\t\t\"method\": \"GET\"\n\t\t},\n"
              "\t\t{\n\t\t\t\"server\": \"two\",\n\t\t\t\"method\": \"GET\",\n"
              "\t\t\t\"response\": \"Get \\\"x\\\": refused\"\n\t\t}\n"
              "\t],\n"
              "\t\"failed\": [\n"
              "\t\t{\n\t\t\t\"server\": \"two\",\n\t\t\t\"method\": \"GET\",\n"
              "\t\t\t\"response\": \"Get \\\"x\\\": refused\"\n\t\t}\n"
              "\t]\n"
              "}");
    std::ostringstream out;
    all.Print(out);
    // Print writes the same text as Encode, followed by a newline.
    EXPECT_EQ(out.str(), all.Encode() + "\n");
}

// Reply bodies of a fan-out are kept as text and printed through the quick path; the aggregate
// must read exactly as with every body decoded into a Value, whatever the body.
TEST(RestAggregate, AnswersPrintAsTheirDecodedRecordsWould) {
    // About 20000 objects with decimals and characters that need escaping make the quick path
    // handle a large body.
    std::string large = "[";
    for (int i = 0; i < 20000; ++i) {
        large += (i ? "," : "") + std::string(R"({"name":"app-)") + std::to_string(i) +
                 R"(","n":)" + std::to_string(i) + ".50,\"html\":\"<&>\"}";
    }
    large += "]";
    // Valid, null, empty and invalid bodies, a number out of double range, a bad byte, a lone
    // surrogate escape, leading bytes before an object, and the large array; whatever ReadBody
    // rejects or reads as null must be left out by both paths alike.
    const std::vector<std::string> bodies = {
        R"({"b":1,"a":[1,2.50,{"z":null,"y":"\u00e9"}]})",
        "\"ok\"",
        "null",
        "",
        "not json",
        "1e400",
        "[]",
        "{}",
        "\"a\xff"
        "b\"",
        R"("\ud800")",
        "\xEF\xBB\xBF{\"x\":1}",
        large,
    };
    rest::AllServersResponse quick, tree;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        rest::ResultRecord head;
        head.Server = "s" + std::to_string(i);
        head.Method = "GET";
        head.RESTAPIEndpoint = "http://h/api/v1/capabilities";
        // Odd indexes go to failed with 500, even ones to completed with 200, so both lists hold a
        // mix of bodies.
        head.StatusCode = i % 2 ? 500 : 200;
        head.Status = i % 2 ? "500 Internal Server Error" : "200 OK";
        rest::ResultRecord full = head;
        auto value = rest::ReadBody(bodies[i]);
        // The reference record gets a response only when ReadBody succeeds with a value, which is
        // exactly what the quick path must reproduce.
        if (value.ok() && *value) full.Response = **value;
        if (i % 2) {
            quick.AddFailed(rest::AggregateEntry(head, bodies[i]));
            tree.AddFailed(full);
        } else {
            quick.AddCompleted(rest::AggregateEntry(head, bodies[i]));
            tree.AddCompleted(full);
        }
    }
    const std::string want = tree.Encode();
    EXPECT_EQ(quick.Encode(), want);
    std::ostringstream out;
    quick.Print(out);
    EXPECT_TRUE(out.str() == want + "\n");  // not EXPECT_EQ: the text is megabytes long
}

// The quick path prints a template as the decoder and writer of Values would.
TEST(RestPrint, DocumentsPrintAsTheirDecodedValues) {
    const std::vector<std::string> texts = {
        R"({"b":{"y":[1,2.50]},"a":"<x>"})",
        "null",
        "[]",
        "\"a\xff\"",
        "\xEF\xBB\xBF{\"k\":1}",
        [] {
            std::string many = R"({"list":[0)";
            for (int i = 1; i < 50000; ++i) many += "," + std::to_string(i) + ".0";
            return many + "]}";
        }(),
    };
    for (const std::string& text : texts) {
        std::ostringstream out;
        // PrintDocument returns a status that is empty on success.
        ASSERT_FALSE(rest::PrintDocument(text, out)) << text.substr(0, 40);
        const auto value = json::Decode(text);
        ASSERT_TRUE(value.ok());
        EXPECT_TRUE(out.str() == json::Encode(*value) + "\n") << text.substr(0, 40);
    }
    std::ostringstream out;
    // An empty text prints as null.
    ASSERT_FALSE(rest::PrintDocument("", out));
    EXPECT_EQ(out.str(), "null\n");
    // On text it cannot parse it returns the error and writes nothing, so out still holds only the
    // earlier null line.
    util::Status bad = rest::PrintDocument("<html>", out);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->message.rfind("parse error at line 1, column 1", 0), 0u) << bad->message;
    EXPECT_EQ(out.str(), "null\n");  // nothing more was written
}

// A transport error becomes a record with server, method and endpoint, and its message as the
// response text; there is no statusCode or status, and the key never appears.
TEST(RestRecord, ResponseFromErr) {
    rest::Request req;
    req.Http.method = "POST";
    req.URL = "http://h/api/v1/application";
    req.ServerDetails = {"main", "http://h", kKey};
    auto rec =
        rest::ResponseFromErr(req, util::Error{"Post \"http://h/api/v1/application\": boom"});
    EXPECT_EQ(rest::EncodeRecord(rec),
              "{\n\t\"server\": \"main\",\n\t\"method\": \"POST\",\n"
              "\t\"endpoint\": \"http://h/api/v1/application\",\n"
              "\t\"response\": \"Post \\\"http://h/api/v1/application\\\": boom\"\n}");
}

// Sends a dry-run POST through Call with an empty Env; since nothing is sent, no registry or
// client is needed. The method is set on both the request and its Http part.
rest::Response DryRunOf(const std::string& payload) {
    rest::Request req;
    req.Http.method = "POST";
    req.HttpMethod = "POST";
    req.URL = "http://h/api/v1/x";
    req.Payload = payload;
    req.IsDryRun = true;
    std::ostringstream out;
    return rest::Call(req, rest::Env{}, out).value();
}

TEST(RestDryRun, PasswordIsMaskedOneAsteriskPerCharacter) {
    struct Case {
        const char* payload;
        const char* shown;  // the printed "request" value, compact
    };
    const Case cases[] = {
        {R"({"buildOptions":{"credentials":{"password":"s3cr3t!!","username":"u"}}})",
         R"({"buildOptions":{"credentials":{"password":"********","username":"u"}}})"},
        {R"({"buildOptions":{"credentials":{"password":"p\u00e4ss"}}})",
         R"({"buildOptions":{"credentials":{"password":"****"}}})"},
        {R"({"buildOptions":{"credentials":{"password":""}}})",
         R"({"buildOptions":{"credentials":{"password":""}}})"},
        {R"({"buildOptions":{"credentials":{"password":7}}})",
         R"({"buildOptions":{"credentials":{"password":7}}})"},
        {R"({"credentials":{"password":"visible"}})", R"({"credentials":{"password":"visible"}})"},
        {R"([{"buildOptions":{"credentials":{"password":"x"}}}])",
         R"([{"buildOptions":{"credentials":{"password":"x"}}}])"},
    };
    for (const Case& c : cases) {
        // Interface gives the record view of the response: the request is there, with no response
        // and status 0.
        auto rec = rest::Interface(DryRunOf(c.payload));
        ASSERT_TRUE(rec && rec->Request) << c.payload;
        EXPECT_FALSE(rec->Response);
        EXPECT_EQ(rec->StatusCode, 0);
        // An empty indent gives the compact form used in the table.
        EXPECT_EQ(json::Encode(*rec->Request, {""}), c.shown);
    }
}

TEST(RestDryRun, RecordWithoutPayloadHasOnlyServerMethodEndpoint) {
    rest::Request req;
    req.Http.method = "GET";
    req.URL = "http://h/api/v1/capabilities";
    req.ServerDetails = {"main", "http://h", kKey};
    req.IsDryRun = true;
    std::ostringstream out;
    // For a single server Call prints nothing even in a dry run; the record appears only through
    // Print, and without a request member because there is no payload.
    auto resp = rest::Call(req, rest::Env{}, out);
    ASSERT_TRUE(resp.ok());
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(rest::Print(*resp, out));
    EXPECT_EQ(out.str(),
              "{\n\t\"server\": \"main\",\n\t\"method\": \"GET\",\n"
              "\t\"endpoint\": \"http://h/api/v1/capabilities\"\n}\n");
}

// A default Response prints nothing, reports no failure, renders as an empty JSON text and has no
// record.
TEST(RestPrint, ResponseWithoutAnswerPrintsNothing) {
    rest::Response empty;
    std::ostringstream out;
    EXPECT_FALSE(rest::Print(empty, out));
    EXPECT_FALSE(rest::PrintError(empty, out));
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(rest::String(empty), "\"\"");
    EXPECT_FALSE(rest::Interface(empty));
}

// ---- Against a local server with a loaded configuration -------------------------------------

// The error's text, or "" when there is none.
template <class T>
std::string ErrorOf(const util::Result<T>& r) {
    return r.ok() ? "" : r.error().message;
}

// Each test gets its own server on a free loopback port and its own configuration; the handlers
// for capabilities and the demo DELETE record what they receive so tests can check headers, bodies
// and counts.
class RestServer : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& s = server;
        // Each connection serves at most one request.
        s.set_keep_alive_max_count(1);
        s.Get("/api/v1/capabilities", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mu);
            seen.push_back(req);
            res.set_content(R"({"b":1,"a":2,"html":"<&>"})", "application/json");
        });
        // The status code comes from the path, and the optional body and type query parameters set
        // the reply, so one route answers any status with any body.
        s.Get(R"(/api/v1/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            if (req.has_param("body")) {
                res.set_content(req.get_param_value("body"), req.has_param("type")
                                                                 ? req.get_param_value("type")
                                                                 : "application/json");
            }
        });
        // A body 100000 brackets deep, which ReadBody refuses, checks that such a body is left out
        // of the record.
        s.Get("/api/v1/deep", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(100000, '[') + std::string(100000, ']'),
                            "application/json");
        });
        s.Get("/api/v1/null", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("null", "application/json");
        });
        s.Delete("/api/v1/application/demo",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     std::lock_guard<std::mutex> lock(mu);
                     seen.push_back(req);
                     res.status = 404;
                     res.set_content(R"({"error":"no such application"})", "application/json");
                 });
        // Binding to any free port lets tests run side by side; the ASSERT ends SetUp, and so the
        // test, when no port was bound.
        port = s.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        // Stop must come before join, because listen returns only once the server is stopped.
        server.stop();
        thread.join();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

    // Loads a configuration with the given default server and servers (name, address).
    void LoadConfig(const std::string& defaultServer,
                    const std::vector<std::pair<std::string, std::string>>& servers) {
        // An empty server list is written as "[]"; otherwise each server gets its name, address
        // and an access key of kKey plus "-" and its name.
        std::string yaml = "defaultserver: \"" + defaultServer + "\"\nlang: en-AU\n";
        yaml += servers.empty() ? "servers: []\n" : "servers:\n";
        for (const auto& [name, address] : servers) {
            yaml += "    - name: " + name + "\n      address: " + address +
                    "\n      access_key: " + kKey + "-" + name + "\n";
        }
        auto path = dir / "config.yaml";
        testsupport::WriteFile(path, yaml);
        // LoadRegistry fills both the configuration and the Env the requests use; a fatal failure
        // inside it ends this test.
        ASSERT_NO_FATAL_FAILURE(testsupport::LoadRegistry(path.string(), registry, run));
    }

    std::vector<httplib::Request> Seen() {
        std::lock_guard<std::mutex> lock(mu);
        // A copy is returned under the lock because the handlers push from the server's thread.
        return seen;
    }

    testhttp::ClientEnv env;
    testsupport::TempDir dir;
    config::Configuration registry;
    rest::Env run;  // the registry, as a run hands it to its requests
    httplib::Server server;
    int port = 0;
    std::thread thread;
    // Guards seen, which the server thread writes and the test thread reads.
    std::mutex mu;
    std::vector<httplib::Request> seen;
};

TEST_F(RestServer, NewRequestPreparesAnAuthorisedJsonRequest) {
    LoadConfig("main", {{"main", base()}, {"other", "https://other.example/api/"}});
    rest::Request req =
        rest::NewRequest(registry, "POST", "v1/application", R"({"name":"demo"})").value();
    EXPECT_EQ(req.HttpMethod, "POST");
    EXPECT_EQ(req.Endpoint, "v1/application");
    EXPECT_EQ(req.URL, base() + "/api/v1/application");
    EXPECT_EQ(req.ServerDetails.Name, "main");
    EXPECT_FALSE(req.IsDryRun);
    EXPECT_FALSE(req.IsAllServers);
    EXPECT_EQ(req.Http.method, "POST");
    EXPECT_EQ(req.Http.url, req.URL);
    EXPECT_EQ(req.Http.body, R"({"name":"demo"})");
    // Exactly these two headers in this order: Basic authorisation as "admin" with the server's
    // own key, and the JSON content type.
    EXPECT_EQ(
        req.Http.headers,
        (http::Headers{{"Authorization", http::BasicAuth("admin", std::string(kKey) + "-main")},
                       {"Content-Type", "application/json"}}));

    auto other = registry.ReadServer("other").value();
    // A server passed in replaces the default, and its own key is used.
    rest::Request toOther = rest::NewRequest(registry, "GET", "v1/capabilities", "", other).value();
    EXPECT_EQ(toOther.URL, "https://other.example/api/v1/capabilities");
    EXPECT_EQ(*toOther.Http.GetHeader("Authorization"),
              http::BasicAuth("admin", std::string(kKey) + "-other"));
    EXPECT_EQ(*toOther.Http.GetHeader("Content-Type"), "application/json");
    // An empty payload keeps the body empty, but the JSON content type is still sent.
    EXPECT_EQ(toOther.Http.body, "");
}

// Only a request that would go to the default server needs one: a named server, and every
// server of a fan-out, are reached without it.
TEST_F(RestServer, OnlyARequestToTheDefaultServerNeedsOne) {
    // An unset default and a default naming an unregistered server each give their own error text.
    for (const std::string noDefault : {"", "gone"}) {
        SCOPED_TRACE(noDefault);
        LoadConfig(noDefault, {{"main", base()}, {"other", "http://other.example"}});
        const std::string missing = noDefault.empty() ? "Warning! Default server is not set"
                                                      : "unable to find server: gone";
        EXPECT_EQ(ErrorOf(rest::NewRequest(registry, "GET", "v1/capabilities", "")), missing);
        config::Server other = registry.ReadServer("other").value();
        EXPECT_EQ(rest::NewRequest(registry, "GET", "v1/capabilities", "", other).value().URL,
                  "http://other.example/api/v1/capabilities");

        rest::Target target;
        target.registry = &registry;
        // With neither a server name nor a fan-out, NewMarkedRequest falls back to the default
        // server and fails the same way.
        EXPECT_EQ(ErrorOf(rest::NewMarkedRequest(target, "GET", "v1/capabilities", "")), missing);
        target.server = "other";
        EXPECT_EQ(rest::NewMarkedRequest(target, "GET", "v1/capabilities", "").value().URL,
                  "http://other.example/api/v1/capabilities");
        // A fan-out without --server carries its request to every server, the first one
        // registered standing for them.
        target.server.reset();
        target.allServers = true;
        rest::Request all = rest::NewMarkedRequest(target, "GET", "v1/capabilities", "").value();
        EXPECT_TRUE(all.IsAllServers);
        EXPECT_EQ(all.ServerDetails.Name, "main");
        // A name that is not registered is refused all the same.
        target.server = "zzz";
        EXPECT_EQ(ErrorOf(rest::NewMarkedRequest(target, "GET", "v1/capabilities", "")),
                  "unable to find server: zzz");
    }
    // With nothing registered there is nothing to fan out to.
    LoadConfig("", {});
    rest::Target all;
    all.registry = &registry;
    all.allServers = true;
    EXPECT_EQ(ErrorOf(rest::NewMarkedRequest(all, "GET", "v1/capabilities", "")),
              "Warning! Default server is not set");
}

TEST_F(RestServer, MalformedAddressIsTheError) {
    // The quotes in the YAML keep the unclosed bracket in the address; the parse error quotes the
    // joined URL.
    LoadConfig("bad", {{"bad", "\"http://[::1\""}});
    EXPECT_THAT(ErrorOf(rest::NewRequest(registry, "GET", "v1/capabilities", "")),
                ::testing::StartsWith("parse \"http://[::1/api/v1/capabilities\": "));
}

TEST_F(RestServer, FlagsChooseServerAndMarks) {
    LoadConfig("main", {{"main", base()}, {"other", "http://other.example"}});
    struct Case {
        std::vector<std::pair<std::string, std::string>> set;
        const char* server;
        bool dryRun;
        bool allServers;
    };
    // Giving --dry-run marks a dry run even with "false", while --all-servers follows its value;
    // --server picks the server in either case.
    const Case cases[] = {
        {{}, "main", false, false},
        {{{"server", "other"}}, "other", false, false},
        {{{"dry-run", "false"}}, "main", true, false},
        {{{"dry-run", "true"}}, "main", true, false},
        {{{"all-servers", "false"}}, "main", false, false},
        {{{"all-servers", "true"}, {"server", "other"}}, "other", false, true},
    };
    for (const Case& c : cases) {
        cli::FlagSet flags;
        flags.Bool("all-servers", "", false, "");
        flags.String("server", "", "", "");
        flags.Bool("dry-run", "d", false, "");
        for (const auto& [name, value] : c.set) ASSERT_FALSE(flags.Set(name, value));
        rest::Request req = rest::NewCapabilitiesRequest(cmdcommon::TargetOf(flags, run)).value();
        EXPECT_EQ(req.ServerDetails.Name, c.server);
        EXPECT_EQ(req.HttpMethod, "GET");
        EXPECT_EQ(req.Endpoint, "v1/capabilities");
        EXPECT_EQ(req.IsDryRun, c.dryRun);
        EXPECT_EQ(req.IsAllServers, c.allServers);
    }

    // TargetOf accepts a flag set without these flags.
    cli::FlagSet without;  // no such flags at all: no marks, default target
    rest::Request req = rest::NewCapabilitiesRequest(cmdcommon::TargetOf(without, run)).value();
    EXPECT_FALSE(req.IsDryRun);
    EXPECT_FALSE(req.IsAllServers);
    EXPECT_EQ(req.ServerDetails.Name, "main");

    cli::FlagSet unknown;
    unknown.String("server", "", "", "");
    ASSERT_FALSE(unknown.Set("server", "nope"));
    EXPECT_EQ(ErrorOf(rest::NewCapabilitiesRequest(cmdcommon::TargetOf(unknown, run))),
              "unable to find server: nope");

    // An unregistered --server is reported even without a default server.
    LoadConfig("", {{"main", base()}});
    EXPECT_EQ(ErrorOf(rest::NewCapabilitiesRequest(cmdcommon::TargetOf(unknown, run))),
              "unable to find server: nope");
}

TEST_F(RestServer, CallAndPrintASuccessfulAnswer) {
    LoadConfig("main", {{"main", base()}});
    cli::FlagSet flags;
    rest::Request req = rest::NewCapabilitiesRequest(cmdcommon::TargetOf(flags, run)).value();
    std::ostringstream out;
    auto resp = rest::Call(req, run, out);
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    EXPECT_FALSE(rest::Print(*resp, out));
    // Members of the answer are sorted by name, "<&>" is escaped, and the record ends with a
    // newline.
    EXPECT_EQ(out.str(),
              "{\n"
              "\t\"server\": \"main\",\n"
              "\t\"method\": \"GET\",\n"
              "\t\"endpoint\": \"" +
                  base() +
                  "/api/v1/capabilities\",\n"
                  "\t\"statusCode\": 200,\n"
                  "\t\"status\": \"200 OK\",\n"
                  "\t\"response\": {\n"
                  "\t\t\"a\": 2,\n"
                  "\t\t\"b\": 1,\n"
                  "\t\t\"html\": \"\\u003c\\u0026\\u003e\"\n"
                  "\t}\n"
                  "}\n");
    auto seenReqs = Seen();
    ASSERT_EQ(seenReqs.size(), 1u);
    EXPECT_EQ(seenReqs[0].get_header_value("Authorization"),
              http::BasicAuth("admin", std::string(kKey) + "-main"));
    EXPECT_EQ(seenReqs[0].get_header_value("Content-Type"), "application/json");
    // The access key is sent in the header but never printed.
    EXPECT_THAT(out.str(), Not(HasSubstr(kKey)));
}

TEST_F(RestServer, PrintReportsFailureByTheStatusRule) {
    LoadConfig("main", {{"main", base()}});
    struct Case {
        std::string query;
        bool failed;  // what Print and PrintError return
        bool hasResponse;
        std::string status;
    };
    // Query bodies are percent-encoded. 204 has no body and so no response member; the plain-text
    // 500 body is not JSON and is left out but still fails; a false body is kept.
    const Case cases[] = {
        {"200?body=%22ok%22", false, true, "200 OK"},
        // The test server words 300 its own way; the text is shown as received.
        {"300?body=%7B%7D", false, true, "300 Multiple Choice"},
        {"404?body=%7B%22e%22%3A1%7D", true, true, "404 Not Found"},
        {"204", false, false, "204 No Content"},
        {"500?body=plain%20text&type=text/plain", true, false, "500 Internal Server Error"},
        {"201?body=false", false, true, "201 Created"},
    };
    for (const Case& c : cases) {
        rest::Request req = rest::NewRequest(registry, "GET", "v1/status/" + c.query, "").value();
        std::ostringstream out;
        auto resp = rest::Call(req, run, out);
        ASSERT_TRUE(resp.ok()) << resp.error().message;
        EXPECT_EQ(rest::Print(*resp, out), c.failed) << c.query;
        EXPECT_EQ(out.str().find("\"response\"") != std::string::npos, c.hasResponse) << c.query;
        EXPECT_THAT(out.str(), HasSubstr("\"status\": \"" + c.status + "\"")) << c.query;

        // PrintError prints only failures, and the same record.
        std::ostringstream errOut;
        EXPECT_EQ(rest::PrintError(*resp, errOut), c.failed) << c.query;
        // PrintError writes only failures, and then the same text Print wrote.
        EXPECT_EQ(errOut.str(), c.failed ? out.str() : "") << c.query;

        // ContinueOnError prints but never reports a failure.
        rest::Response keepGoing = *resp;
        // With ContinueOnError the record is still printed, but neither function reports a
        // failure.
        keepGoing.ContinueOnError = true;
        std::ostringstream contOut;
        EXPECT_FALSE(rest::Print(keepGoing, contOut)) << c.query;
        EXPECT_FALSE(rest::PrintError(keepGoing, contOut)) << c.query;
        EXPECT_EQ(contOut.str(), out.str());
    }
}

TEST_F(RestServer, BodiesThatAreNotJsonOrNullAreLeftOut) {
    LoadConfig("main", {{"main", base()}});
    // A body too deep to read and a null body both leave out the response member.
    for (const char* endpoint : {"v1/deep", "v1/null"}) {
        rest::Request req = rest::NewRequest(registry, "GET", endpoint, "").value();
        std::ostringstream out;
        auto resp = rest::Call(req, run, out);
        ASSERT_TRUE(resp.ok()) << resp.error().message;
        EXPECT_FALSE(rest::Print(*resp, out));
        EXPECT_EQ(out.str(),
                  "{\n\t\"server\": \"main\",\n\t\"method\": \"GET\",\n\t\"endpoint\": \"" +
                      base() + "/api/" + endpoint +
                      "\",\n\t\"statusCode\": 200,\n\t\"status\": \"200 OK\"\n}\n");
    }
}

TEST_F(RestServer, TransportFailureIsReturnedAsTheError) {
    // Nothing listens on this port, so the connection fails.
    std::string down = "http://127.0.0.1:" + std::to_string(testhttp::UnusedPort());
    LoadConfig("down", {{"down", down}});
    rest::Request req = rest::NewRequest(registry, "DELETE", "v1/application/demo", "true").value();
    std::ostringstream out;
    auto resp = rest::Call(req, run, out);
    ASSERT_FALSE(resp.ok());
    // A transport error is returned as the error with the method written as "Delete", followed by
    // the quoted URL; nothing is printed.
    EXPECT_THAT(resp.error().message,
                ::testing::StartsWith("Delete \"" + down + "/api/v1/application/demo\": "));
    EXPECT_EQ(out.str(), "");
}

// A request that went out whole and got no answer stays marked so for the caller, who must say
// that the server may have acted on it; the mark outlives the shortening of a long text.
TEST_F(RestServer, UnansweredRequestsStayMarkedForTheCaller) {
    LoadConfig("main", {{"main", base()}});
    // A short message and a 100000-character one, so the unanswered mark is checked whether or not
    // the message is shortened.
    for (std::size_t size : {std::size_t{10}, std::size_t{100000}}) {
        testsupport::FakeHttp fake([&](const http::Request&) -> util::Result<http::Response> {
            return util::Error{"Post \"x\": no answer " + std::string(size, 'n'), true};
        });
        rest::Env env = run;
        // A copy of the Env with the fake client answers in place of the network.
        env.client = &fake;
        rest::Request req = rest::NewRequest(registry, "POST", "v1/application", "{}").value();
        std::ostringstream out;
        auto resp = rest::Call(req, env, out);
        ASSERT_FALSE(resp.ok());
        EXPECT_TRUE(resp.error().unanswered) << size;
        EXPECT_THAT(resp.error().message, ::testing::StartsWith("Post \"x\": no answer ")) << size;
    }
}

TEST_F(RestServer, DryRunSendsNothing) {
    LoadConfig("main", {{"main", base()}});
    rest::Request req = rest::NewRequest(registry, "DELETE", "v1/application/demo", "true").value();
    req.IsDryRun = true;
    std::ostringstream out;
    auto resp = rest::Call(req, run, out);
    ASSERT_TRUE(resp.ok());
    EXPECT_FALSE(rest::Print(*resp, out));
    // Nothing is sent; the record shows the payload "true" read as JSON under "request".
    EXPECT_EQ(out.str(),
              "{\n\t\"server\": \"main\",\n\t\"method\": \"DELETE\",\n\t\"endpoint\": \"" + base() +
                  "/api/v1/application/demo\",\n\t\"request\": true\n}\n");
    EXPECT_TRUE(Seen().empty());
}

// The aggregate is printed once, by Call; printing the fan-out's response adds nothing and
// reports the run as failed when any server failed, so that the command ends with status 1.
TEST_F(RestServer, AllServersPrintsOneAggregateAndReportsAFailedServer) {
    std::string down = "http://127.0.0.1:" + std::to_string(testhttp::UnusedPort());
    // The same local server is registered twice, once with a trailing slash, so main and again
    // both answer 404 and down fails in transport: all three land in failed.
    LoadConfig("main", {{"main", base()}, {"down", down}, {"again", base() + "/"}});
    rest::Request req =
        rest::NewRequest(registry, "DELETE", "v1/application/demo", "false").value();
    req.IsAllServers = true;
    std::ostringstream out;
    auto resp = rest::Call(req, run, out);
    ASSERT_TRUE(resp.ok());
    // A fan-out's response carries neither a single HTTP reply nor a request, only the outcome of
    // the run.
    EXPECT_FALSE(resp->Http);
    EXPECT_FALSE(resp->Req);
    // Print and PrintError report the failure but write nothing, which the single JSON document
    // decoded below confirms.
    EXPECT_TRUE(rest::Print(*resp, out));
    EXPECT_TRUE(rest::PrintError(*resp, out));
    rest::Response keepGoing = *resp;
    keepGoing.ContinueOnError = true;
    EXPECT_FALSE(rest::Print(keepGoing, out));
    EXPECT_FALSE(rest::PrintError(keepGoing, out));

    const std::string text = out.str();
    auto v = json::Decode(text);
    ASSERT_TRUE(v.ok()) << text;
    EXPECT_FALSE(v->contains("completed"));
    const auto& failed = (*v)["failed"];
    ASSERT_EQ(failed.size(), 3u);
    EXPECT_EQ(failed[0]["server"], "main");
    EXPECT_EQ(failed[0]["statusCode"], 404);
    EXPECT_EQ(failed[0]["response"]["error"], "no such application");
    EXPECT_EQ(failed[1]["server"], "down");
    EXPECT_FALSE(failed[1].contains("statusCode"));
    EXPECT_THAT(failed[1]["response"].get<std::string>(),
                ::testing::StartsWith("Delete \"" + down + "/api/v1/application/demo\": "));
    EXPECT_EQ(failed[2]["server"], "again");
    // Records keep their member order inside the aggregate.
    EXPECT_THAT(text,
                HasSubstr("\t\t{\n\t\t\t\"server\": \"down\",\n\t\t\t\"method\": \"DELETE\",\n"
                          "\t\t\t\"endpoint\": \"" +
                          down +
                          "/api/v1/application/demo\",\n"
                          "\t\t\t\"response\": \"Delete "));
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), 1u);  // one aggregate, printed once
    // Only main and again were reached, each with the body "false".
    EXPECT_EQ(Seen().size(), 2u);
    for (const auto& r : Seen()) EXPECT_EQ(r.body, "false");
    EXPECT_THAT(text, Not(HasSubstr(kKey)));
}

TEST_F(RestServer, AllServersSortsAnswersIntoCompletedAndFailed) {
    std::string down = "http://127.0.0.1:" + std::to_string(testhttp::UnusedPort());
    LoadConfig("main", {{"main", base()}, {"down", down}});
    rest::Request req = rest::NewRequest(registry, "GET", "v1/capabilities", "").value();
    req.IsAllServers = true;
    std::ostringstream out;
    ASSERT_TRUE(rest::Call(req, run, out).ok());
    auto v = json::Decode(out.str());
    ASSERT_TRUE(v.ok()) << out.str();
    ASSERT_EQ((*v)["completed"].size(), 1u);
    EXPECT_EQ((*v)["completed"][0]["server"], "main");
    EXPECT_EQ((*v)["completed"][0]["response"]["a"], 2);
    ASSERT_EQ((*v)["failed"].size(), 1u);
    EXPECT_EQ((*v)["failed"][0]["server"], "down");
}

TEST_F(RestServer, AllServersThatAllSucceedReportNoFailure) {
    LoadConfig("main", {{"main", base()}, {"again", base() + "/"}});
    // Success is checked both for real requests and for a dry run.
    for (bool dryRun : {false, true}) {
        rest::Request req = rest::NewRequest(registry, "GET", "v1/capabilities", "").value();
        req.IsAllServers = true;
        req.IsDryRun = dryRun;
        std::ostringstream out;
        auto resp = rest::Call(req, run, out);
        ASSERT_TRUE(resp.ok());
        EXPECT_FALSE(rest::FailedOnAny(*resp)) << dryRun;
        EXPECT_FALSE(rest::Print(*resp, out)) << dryRun;
        EXPECT_FALSE(rest::PrintError(*resp, out)) << dryRun;
        EXPECT_EQ(out.str().find("\"failed\""), std::string::npos) << out.str();
    }
}

// A fan-out tells the command how the request ended on each server, so that its later steps go
// only where this one succeeded: answered with success, answered with a failure (or never sent),
// or sent without an answer seen, which may have acted.
TEST_F(RestServer, FanOutTellsEachServersOutcomeInOrder) {
    std::string down = "http://127.0.0.1:" + std::to_string(testhttp::UnusedPort());
    // The unreachable server counts as Unknown, while the address that cannot be parsed yields no
    // request at all and counts as Failed.
    LoadConfig("main", {{"main", base()}, {"down", down}, {"bad", "\"http://[::1\""}});
    rest::Request ok = rest::NewRequest(registry, "GET", "v1/capabilities", "").value();
    ok.IsAllServers = true;
    std::ostringstream out;
    auto resp = rest::Call(ok, run, out);
    ASSERT_TRUE(resp.ok());
    ASSERT_EQ(resp->PerServer.size(), 3u);
    const std::pair<std::string, rest::Outcome> expected[] = {
        {"main", rest::Outcome::Succeeded},
        {"down", rest::Outcome::Unknown},
        {"bad", rest::Outcome::Failed},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(resp->PerServer[i].Server.Name, expected[i].first);
        EXPECT_EQ(resp->PerServer[i].Result, expected[i].second) << expected[i].first;
    }
    // SucceededOn lists only the servers whose outcome is Succeeded.
    ASSERT_EQ(rest::SucceededOn(*resp).size(), 1u);
    EXPECT_EQ(rest::SucceededOn(*resp)[0].Name, "main");
    EXPECT_TRUE(rest::FailedOnAny(*resp));

    // A failed answer, and a fan-out over the servers given only.
    rest::Request refused =
        rest::NewRequest(registry, "DELETE", "v1/application/demo", "false").value();
    refused.IsAllServers = true;
    // FanOut sends to the given servers only, here just main, whose 404 counts as Failed.
    const rest::Response some =
        rest::FanOut(refused, {registry.ReadServer("main").value()}, run, out);
    ASSERT_EQ(some.PerServer.size(), 1u);
    EXPECT_EQ(some.PerServer[0].Result, rest::Outcome::Failed);
    EXPECT_TRUE(rest::SucceededOn(some).empty());
    EXPECT_TRUE(rest::FailedOnAny(some));
    // main was reached twice, once for capabilities and once for the delete.
    EXPECT_EQ(Seen().size(), 2u);  // main, once for each
}

TEST_F(RestServer, DryRunOnAllServersListsEveryServerInRegistryOrder) {
    // The default server does not change the order: records follow the registry order c, a, b.
    LoadConfig("b", {{"c", base()}, {"a", base()}, {"b", base()}});
    rest::Request req =
        rest::NewRequest(registry, "POST", "v1/application", R"({"name":"x"})").value();
    req.IsAllServers = true;
    req.IsDryRun = true;
    std::ostringstream out;
    ASSERT_TRUE(rest::Call(req, run, out).ok());
    auto v = json::Decode(out.str());
    ASSERT_TRUE(v.ok()) << out.str();
    EXPECT_FALSE(v->contains("failed"));
    const auto& done = (*v)["completed"];
    ASSERT_EQ(done.size(), 3u);
    const char* order[] = {"c", "a", "b"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(done[i]["server"], order[i]);
        // Dry-run records have no status members, but each carries the decoded request.
        EXPECT_FALSE(done[i].contains("statusCode"));
        EXPECT_FALSE(done[i].contains("status"));
        EXPECT_EQ(done[i]["request"]["name"], "x");
    }
    EXPECT_TRUE(Seen().empty());
}

TEST_F(RestServer, AllServersRebuildsEachRequestFromThePayload) {
    // A body stream put in place after NewRequest does not carry over to the fan-out.
    LoadConfig("main", {{"main", base()}});
    rest::Request req = rest::NewRequest(registry, "DELETE", "v1/application/demo", "true").value();
    // The multipart header and the stream set here would fail the request if kept; the fan-out
    // rebuilds each request from Payload, so the server sees the JSON type and the body "true".
    req.Http.SetHeader("Content-Type", "multipart/form-data; boundary=x");
    req.Http.stream = [](char*, std::size_t) -> util::Result<std::size_t> {
        return util::Error{"must not be read"};
    };
    req.IsAllServers = true;
    std::ostringstream out;
    ASSERT_TRUE(rest::Call(req, run, out).ok());
    auto got = Seen();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, "true");
    EXPECT_EQ(got[0].get_header_value("Content-Type"), "application/json");
}

}  // namespace
