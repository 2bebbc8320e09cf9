// End-to-end tests of what the tool does on the wire, through the built binary: TLS verification
// against the emulator serving HTTPS, proxies taken from the environment, and redirects.
#include <gtest/gtest.h>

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

}  // namespace
