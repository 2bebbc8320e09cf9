// Which hosts are the own machine, and so never reached through a proxy: the rules with a given
// host name, and the client that applies them to the URL it sends to.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "http/http.hpp"
#include "http/internal.hpp"
#include "raw_server.hpp"
#include "test_env.hpp"

namespace {

using http::internal::IsOwnHost;
using http::internal::ProxyFromEnv;

constexpr const char* kOwnName = "Build-Box.corp.example";

TEST(OwnHost, EverySpellingOfTheOwnMachine) {
    for (const char* host : {"localhost", "127.0.0.1", "::1", "[::FFFF:127.0.0.1]", "0.0.0.0",
                             "0.0.0.0.", "::", "[::]", "0:0:0:0:0:0:0:0", "::ffff:0.0.0.0",
                             "[::FFFF:0.0.0.0]", "build-box.corp.example", "BUILD-BOX.CORP.EXAMPLE",
                             "Build-Box.corp.example.", "[build-box.corp.example]"}) {
        EXPECT_TRUE(IsOwnHost(host, kOwnName)) << host;
    }
    // No lookup: the short name, a name below the own one, and addresses next to the
    // unspecified ones are other hosts.
    for (const char* host : {"", "0.0.0.1", "::2", "::ffff:0.0.0.1", "::0.0.0.2", "build-box",
                             "x.build-box.corp.example", "build-box.corp.example.evil",
                             "build-box.corp.exampl", "example.com", "10.0.0.1"}) {
        EXPECT_FALSE(IsOwnHost(host, kOwnName)) << host;
    }
    // An unknown own name matches nothing, not even an empty host.
    EXPECT_FALSE(IsOwnHost("", ""));
    EXPECT_FALSE(IsOwnHost("build-box.corp.example", ""));
    EXPECT_TRUE(IsOwnHost("0.0.0.0", ""));
}

TEST(OwnHost, IsReachedWithoutProxy) {
    const std::map<std::string, std::string> vars = {{"http_proxy", "http://p:1"},
                                                     {"https_proxy", "http://p:2"}};
    auto env = [&](const char* name) -> const char* {
        auto it = vars.find(name);
        return it == vars.end() ? nullptr : it->second.c_str();
    };
    struct Case {
        const char* scheme;
        const char* host;
        const char* proxy;
    } cases[] = {
        {"http", "0.0.0.0", ""},
        {"https", "::", ""},
        {"http", "::ffff:0.0.0.0", ""},
        {"https", "build-box.corp.example", ""},
        {"http", "BUILD-BOX.corp.example.", ""},
        {"http", "build-box", "http://p:1"},
        {"https", "api.build-box.corp.example", "http://p:2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProxyFromEnv(c.scheme, c.host, env, kOwnName).proxy, c.proxy)
            << c.scheme << "://" << c.host;
    }
    // Without a name given, the machine's own name is asked for.
    const std::string own = http::internal::OwnHostName();
    if (!own.empty()) {
        EXPECT_EQ(ProxyFromEnv("http", own, env).proxy, "") << own;
    }
}

// The client asks the rules about the host of the URL as the URL parser normalises it ("0" is
// 0.0.0.0, brackets gone), on the first request and after every redirect. Each server of the own
// machine sends its access key directly; the proxy never hears of it.
TEST(OwnHostClient, UnspecifiedAddressesAndTheOwnNameBypassTheProxy) {
    testhttp::ClientEnv saved;
    testhttp::RawServer proxy(
        [](const testhttp::RawRequest&) { return testhttp::RawServer::Reply("200 OK", "proxy"); });
    testhttp::RawServer direct(
        [](const testhttp::RawRequest&) { return testhttp::RawServer::Reply("200 OK", "direct"); });
    testhttp::ClientEnv::Set("http_proxy", proxy.base());
    const std::string port = std::to_string(direct.port());
    std::vector<std::string> hosts = {"0.0.0.0", "0", "0.0.0.0.", "[::]", "[::ffff:0.0.0.0]"};
    const std::string own = http::internal::OwnHostName();
    if (!own.empty()) hosts.push_back(own);
    for (const std::string& host : hosts) {
        http::Request r;
        r.method = "GET";
        r.url = "http://" + host + ":" + port + "/api/v1/healthz";
        r.headers = {{"Authorization", "Basic c2VjcmV0"}};
        r.timeout = std::chrono::seconds(5);
        // The server listens on 127.0.0.1 only, so an IPv6 spelling or the host name may find
        // nobody there; what matters is that the proxy is not asked.
        auto resp = http::Send(r);
        if (resp.ok()) {
            EXPECT_EQ(resp->body, "direct") << host;
        }
    }
    for (const auto& seen : proxy.Requests()) ADD_FAILURE() << "proxied: " << seen.requestLine;
    EXPECT_GE(direct.Requests().size(), 3u);  // the IPv4 spellings reach it
}

}  // namespace
