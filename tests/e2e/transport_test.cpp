// End-to-end tests of what the tool does on the wire, through the built binary: TLS verification
// against the emulator serving HTTPS, proxies taken from the environment, redirects, archive
// uploads that a server answers early or whose names hold control characters, and waits whose
// polls the server never answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "deploy_env.hpp"
#include "e2e_env.hpp"
#include "raw_server.hpp"
#include "sim_server.hpp"

namespace {

using testsupport::SimOptions;
using testsupport::SimServer;

class Transport : public e2e::ClientTest {
  protected:
    testsupport::ProcResult RunWith(std::vector<std::string> args,
                                    const std::map<std::string, std::string>& env) {
        args.insert(args.begin(), VRX_CLIENT_PATH);
        auto opts = Options();
        for (const auto& [k, v] : env) opts.env[k] = v;
        return testsupport::RunProcess(args, opts);
    }

    void Register(const std::string& name, const std::string& url) {
        auto r = Run({"config", "add", "--name", name, "--address", url, "--access-key",
                      "access-key-0000", "--skip-health-check"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

TEST_F(Transport, SelfSignedServerIsRefusedUnlessItsCertificateIsTrusted) {
    testsupport::TempDir dir;
    std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    auto gen = testsupport::RunProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048",
                                        "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                                        "-subj", "/CN=localhost", "-addext",
                                        "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    ASSERT_EQ(gen.status, 0) << gen.err;
    SimServer sim(SimOptions{{"--tls-cert", cert, "--tls-key", key}});
    ASSERT_EQ(sim.Url().rfind("https://", 0), 0u) << sim.Url();
    WriteConfig("");

    std::vector<std::string> add = {"config",    "add",     "--name",       "tls",
                                    "--address", sim.Url(), "--access-key", sim.Key()};
    auto refused = Run(add);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.rfind("Error: Get \"" + sim.Url() + "/api/v1/healthz\": ", 0), 0u)
        << refused.err;
    EXPECT_EQ(ReadConfig(), "");

    auto accepted = RunWith(add, {{"SSL_CERT_FILE", cert}});
    ASSERT_EQ(accepted.status, 0) << accepted.err;
    auto caps = RunWith({"capabilities"}, {{"SSL_CERT_FILE", cert}});
    EXPECT_EQ(caps.status, 0) << caps.err;
    EXPECT_NE(caps.out.find("\"statusCode\": 200"), std::string::npos) << caps.out;
}

TEST_F(Transport, UpperCaseHttpProxyCarriesTheRequestUnlessNoProxyMatches) {
    testhttp::RawServer proxy([](const testhttp::RawRequest&) {
        return testhttp::RawServer::Reply("200 OK", "{\"via\":\"proxy\"}",
                                          {"Content-Type: application/json"});
    });
    WriteConfig("");
    Register("far", "http://vrx.invalid:8080");

    auto viaProxy = RunWith({"capabilities"}, {{"HTTP_PROXY", proxy.base()}});
    ASSERT_EQ(viaProxy.status, 0) << viaProxy.err;
    EXPECT_NE(viaProxy.out.find("\"response\": {\n\t\t\"via\": \"proxy\"\n\t}"), std::string::npos)
        << viaProxy.out;
    auto seen = proxy.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].requestLine, "GET http://vrx.invalid:8080/api/v1/capabilities HTTP/1.1");

    auto bypassed =
        RunWith({"capabilities"}, {{"HTTP_PROXY", proxy.base()}, {"NO_PROXY", "vrx.invalid"}});
    EXPECT_EQ(bypassed.status, 1);
    EXPECT_EQ(bypassed.err.rfind("Error: Get \"http://vrx.invalid:8080/api/v1/capabilities\": ", 0),
              0u)
        << bypassed.err;
    EXPECT_EQ(proxy.Requests().size(), 1u);
}

TEST_F(Transport, RedirectIsFollowedAndTheRecordKeepsTheRequestedEndpoint) {
    testhttp::RawServer server([](const testhttp::RawRequest& req) {
        if (req.target == "/api/v1/capabilities") {
            return testhttp::RawServer::Reply("302 Found", "", {"Location: /moved"});
        }
        return testhttp::RawServer::Reply("200 OK", "{\"moved\":true}",
                                          {"Content-Type: application/json"});
    });
    WriteConfig("");
    Register("r", server.base());
    auto r = Run({"capabilities"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\n\t\"server\": \"r\",\n\t\"method\": \"GET\",\n\t\"endpoint\": \"" +
                         server.base() +
                         "/api/v1/capabilities\",\n\t\"statusCode\": 200,\n\t\"status\": \"200 "
                         "OK\",\n\t\"response\": {\n\t\t\"moved\": true\n\t}\n}\n");
    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    // The second hop keeps the credentials: it goes to the same host.
    ASSERT_NE(seen[1].Header("Authorization"), nullptr);
}

// A server on the own machine is asked directly even when a proxy is configured, so that its
// access key never reaches the proxy.
TEST_F(Transport, LoopbackServerIsAskedDirectlyDespiteAProxy) {
    testhttp::RawServer proxy([](const testhttp::RawRequest&) {
        return testhttp::RawServer::Reply("502 Bad Gateway", "");
    });
    testsupport::SimServer sim;
    WriteConfig("");
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        const std::string url = "http://" + host + ":" + std::to_string(sim.Port());
        auto add =
            RunWith({"config", "add", "--name", host, "--address", url, "--access-key", sim.Key()},
                    {{"HTTP_PROXY", proxy.base()}, {"http_proxy", proxy.base()}});
        ASSERT_EQ(add.status, 0) << add.err;
        auto caps = RunWith({"capabilities", "--server", host}, {{"HTTP_PROXY", proxy.base()}});
        EXPECT_EQ(caps.status, 0) << caps.out << caps.err;
        EXPECT_NE(caps.out.find("\"statusCode\": 200"), std::string::npos) << caps.out;
    }
    EXPECT_TRUE(proxy.Requests().empty());
}

// A server that answers the upload before reading it (a login gateway redirecting, or a success
// sent at once) has not received the archive: the run fails, and a redirect is not followed.
class EarlyUploadAnswer : public e2e::DeployTest {
  protected:
    void SetUp() override {
        // The templates come from the emulator (as the tool prints them); the server under test
        // serves them.
        StartSim("0");
        appTemplate_ = RunOk({"application", "--skeleton"});
        versionTemplate_ = RunOk({"version", "--skeleton"});
        ASSERT_FALSE(appTemplate_.empty());
        ASSERT_FALSE(versionTemplate_.empty());
        archive_ = Archive(1);
        std::filesystem::resize_file(archive_, 64 << 20);  // a sparse 64 MiB archive
    }

    // A server answering every request right after its head; the upload gets `uploadAnswer`.
    std::unique_ptr<testhttp::RawServer> Server(const std::string& uploadAnswer) {
        const std::string json = "Content-Type: application/json";
        return std::make_unique<testhttp::RawServer>(
            [=, this](const testhttp::RawRequest& r) {
                if (r.target == "/api/v1/skeleton/application") {
                    return testhttp::RawServer::Reply("200 OK", appTemplate_, {json});
                }
                if (r.target == "/api/v1/skeleton/version") {
                    return testhttp::RawServer::Reply("200 OK", versionTemplate_, {json});
                }
                if (r.method == "POST" && r.target.ends_with("/versions/latest"))
                    return uploadAnswer;
                if (r.method == "POST")
                    return testhttp::RawServer::Reply("201 Created", "{}", {json});
                return testhttp::RawServer::Reply("404 Not Found", "{}", {json});
            },
            testhttp::RawServer::Options{.readBody = false});
    }

    std::string appTemplate_, versionTemplate_, archive_;
};

TEST_F(EarlyUploadAnswer, FailsTheVersionCreateAndTheQuickdeploy) {
    const std::string redirect =
        testhttp::RawServer::Reply("302 Found", "", {"Location: /login?next=upload"});
    const std::string success = testhttp::RawServer::Reply("200 OK", R"({"status":"Pending"})",
                                                           {"Content-Type: application/json"});
    struct Case {
        const char* what;
        std::string answer;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"version create, redirected",
         redirect,
         {"version", "create", "--application", "demo", "--name", "latest", "--archive", archive_}},
        {"version create, success at once",
         success,
         {"version", "create", "--application", "demo", "--name", "latest", "--archive", archive_}},
        {"quickdeploy, redirected",
         redirect,
         {"quickdeploy", "--name", "demo", "--archive", archive_}},
        {"quickdeploy, success at once",
         success,
         {"quickdeploy", "--name", "demo", "--archive", archive_}},
    };
    for (const Case& c : cases) {
        auto server = Server(c.answer);
        WriteConfig("");
        auto add = Run({"config", "add", "--name", "gw", "--address", server->base(),
                        "--access-key", "access-key-0000", "--skip-health-check"});
        ASSERT_EQ(add.status, 0) << add.err;
        auto r = Run(c.args);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out << r.err;
        EXPECT_EQ(r.out.find("File upload complete"), std::string::npos) << c.what << r.out;
        const std::string uploadUrl =
            server->base() + "/api/v1/application/demo/v1/versions/latest";
        if (c.answer == redirect) {
            // The redirect's own record, and no request to where it points.
            EXPECT_NE(r.out.find("\"endpoint\": \"" + uploadUrl + "\",\n\t\"statusCode\": 302,"),
                      std::string::npos)
                << c.what << r.out;
            for (const auto& seen : server->Requests()) {
                EXPECT_EQ(seen.target.find("/login"), std::string::npos) << c.what;
            }
        } else {
            // The bar's line is ended before the error.
            EXPECT_NE(r.err.find("\nError: Post \"" + uploadUrl +
                                 "\": the server answered \"200 OK\" before the whole request "
                                 "body was sent\n"),
                      std::string::npos)
                << c.what << r.err;
        }
    }
}

// A file name may hold any byte but "/" and NUL: it reaches the server with its control
// characters percent-encoded and every other byte ("%" included) as it is, and the progress bar
// shows its control characters escaped.
TEST_F(Transport, ArchiveNameWithControlCharactersArrivesIntact) {
    testsupport::SimServer sim;
    WriteConfig("");
    auto reg = Run({"config", "add", "--name", "local", "--address", sim.Url(), "--access-key",
                    sim.Key(), "--skip-health-check"});
    ASSERT_EQ(reg.status, 0) << reg.err;
    ASSERT_EQ(Run({"application", "create", "--name", "demo"}).status, 0);
    testsupport::TempDir dir;
    const std::string name = "new\nline\r\x1b[31m 100%.zip";
    testsupport::WriteFile(dir / name, "archive bytes");
    auto r = Run({"version", "create", "--application", "demo", "--name", "v1", "--archive",
                  (dir / name).string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(R"("fileName": "new%0Aline%0D%1B[31m 100%.zip")"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.err.rfind("\rnew\\nline\\r\\x1b[31m 100%.zip", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
}

}  // namespace

class SilentPolls : public e2e::DeployTest {};

// A server that takes the polls of a wait and never answers them: each poll is cut to the time
// left before the deadline (5 seconds at least), so that a wait of 2 seconds ends with its
// time-out after about 5, not after a poll's full 30. The run is killed after 20 seconds.
TEST_F(SilentPolls, WaitEndsNearItsLimit) {
    StartSim("0", {"--late", "GET:v1/application/*:86400"});
    ASSERT_EQ(Run({"application", "create", "--name", "demo"}).status, 0);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string timedOut;
    };
    const Case cases[] = {
        {"version create",
         {"version", "create", "--application", "demo", "--name", "v1", "--tag", "t",
          "--set-active", "--timeout", "2"},
         "Error: timed out waiting for version\n"},
        {"quickdeploy",
         {"quickdeploy", "--name", "qd", "--tag", "t", "--timeout", "2"},
         "Error: timed out waiting for version\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {"/usr/bin/timeout", "-s", "KILL", "20", VRX_CLIENT_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = testsupport::RunProcess(argv, Options());
        EXPECT_EQ(r.status, 1) << c.what << " (137: still waiting after 20 s)\n" << r.err;
        EXPECT_NE(r.err.find("Warning: poll failed, trying again: Get \"" + sim->Url() +
                             "/api/v1/application/"),
                  std::string::npos)
            << c.what << r.err;
        // The time-out, then the account of what the deploy left.
        EXPECT_NE(r.err.find(c.timedOut + "The deploy did not complete. "), std::string::npos)
            << c.what << r.err;
    }
}
