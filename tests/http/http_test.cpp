/*
 * Tests the http client: table-driven checks of its pure helpers (method words, basic auth, status
 * text, domain matching, redirect planning, proxy choice, loopback detection, URL redaction and
 * validation), then calls to http::Send against servers started inside the test. RawServer
 * instances record every request they receive, so a test can check what actually went on the wire
 * after Send returns. LocalServer wraps cpp-httplib for routed handlers, redirect chains and TLS.
 * ClientEnv::Set gives a test its proxy and certificate variables before it sends. Every failure
 * is checked in the form `Method "url": cause`.
 */
#include "http/http.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "http/internal.hpp"
#include "process.hpp"
#include "raw_server.hpp"
#include "test_env.hpp"

namespace {

using testhttp::ClientEnv;
using testhttp::RawRequest;
using testhttp::RawServer;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A cpp-httplib server on 127.0.0.1 with an ephemeral port, served from a thread.
template <class Server = httplib::Server>
class LocalServer {
  public:
    // Forwards any arguments to the server's constructor: the plain server needs none, while
    // httplib::SSLServer is given certificate and key paths.
    template <class... Args>
    explicit LocalServer(Args&&... args) : svr(std::forward<Args>(args)...) {}
    // Binds to a port chosen by the system and runs the listen loop on its own thread. It then
    // polls is_running so that a request sent right after Start cannot reach the port before the
    // loop accepts connections.
    void Start() {
        svr.set_keep_alive_max_count(1);  // close after each answer: quick shutdown
        port = svr.bind_to_any_port("127.0.0.1");
        // An ASSERT inside a void helper returns only from Start. The thread is then never
        // started, which is why the destructor checks joinable.
        ASSERT_GT(port, 0);
        // Captures this, so the object must outlive the thread. The destructor stops and joins it
        // before any member is destroyed.
        thread = std::thread([this] { svr.listen_after_bind(); });
        while (!svr.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop must come first. Otherwise join would wait for a listen loop that never ends.
    ~LocalServer() {
        svr.stop();
        if (thread.joinable()) thread.join();
    }
    std::string base(const std::string& host = "127.0.0.1") const {
        return std::string(std::is_same_v<Server, httplib::Server> ? "http" : "https") + "://" +
               host + ":" + std::to_string(port);
    }

    // Public so that tests can register handlers on it before calling Start.
    Server svr;
    // Stays 0 until Start binds the socket.
    int port = 0;
    std::thread thread;
};

// Builds a bare GET with no headers and no body. Tests then change the method, headers, stream or
// limits as they need.
http::Request Get(const std::string& url) {
    http::Request r;
    r.method = "GET";
    r.url = url;
    return r;
}

// ---- Pure helpers ---------------------------------------------------------------------------

TEST(HttpText, MethodWordCapitalisesOnlyTheFirstLetter) {
    // Only the first letter is upper-cased and the rest lower-cased: "DELETE" gives "Delete",
    // "patch" gives "Patch", and an empty method stays empty. This word opens every error message,
    // as in `Get "url": ...`.
    EXPECT_EQ(http::MethodWord("GET"), "Get");
    EXPECT_EQ(http::MethodWord("DELETE"), "Delete");
    EXPECT_EQ(http::MethodWord("patch"), "Patch");
    EXPECT_EQ(http::MethodWord(""), "");
}

TEST(HttpText, BasicAuthEncodesUserColonPassword) {
    // Each expected value is "Basic " followed by the encoding of user, colon, password. The cases
    // cover an empty password, both padding lengths, and a password with non-ASCII bytes and a
    // colon of its own.
    EXPECT_EQ(http::BasicAuth("admin", "key"), "Basic YWRtaW46a2V5");
    EXPECT_EQ(http::BasicAuth("admin", ""), "Basic YWRtaW46");
    EXPECT_EQ(http::BasicAuth("admin", "ab"), "Basic YWRtaW46YWI=");
    EXPECT_EQ(http::BasicAuth("admin", "p\xc3\xa4ss:w"), "Basic YWRtaW46cMOkc3M6dw==");
}

TEST(HttpText, StatusTextIsTheLineAfterTheVersion) {
    // A reason phrase keeps its inner and trailing blanks ("200  Two  Blanks "). Blanks after a
    // bare code are dropped ("204   " gives "204"). HTTP/2 lines carry no phrase, so a known code
    // gets its standard one ("404" gives "404 Not Found"), while an unknown code such as 599 stays
    // bare.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"HTTP/1.1 200 OK\r\n", "200 OK"},
        {"HTTP/1.1 404 Not Found\r\n", "404 Not Found"},
        {"HTTP/1.1 299 Something Custom\r\n", "299 Something Custom"},
        {"HTTP/1.0 500 Oops\r\n", "500 Oops"},
        {"HTTP/1.1 200\r\n", "200"},
        // The blank before an empty reason phrase is part of the line, not of the status.
        {"HTTP/1.1 200 \r\n", "200"},
        {"HTTP/1.0 204   \r\n", "204"},
        {"HTTP/1.1 200  Two  Blanks \r\n", "200  Two  Blanks "},
        {"HTTP/2 200 \r\n", "200 OK"},
        {"HTTP/2 404\r\n", "404 Not Found"},
        {"HTTP/2 599 \r\n", "599"},
    };
    for (const auto& [line, want] : cases) EXPECT_EQ(http::internal::StatusTextOf(line), want);
}

TEST(HttpRules, DomainOrSubdomain) {
    struct Case {
        const char* sub;
        const char* parent;
        bool want;
    };
    const Case cases[] = {
        {"example.com", "example.com", true},
        {"API.Example.com", "example.com", true},
        {"a.b.example.com", "example.com", true},
        {"example.com.", "example.com", true},
        {"badexample.com", "example.com", false},
        {"example.com", "api.example.com", false},
        {"example.com.evil", "example.com", false},
        {"localhost", "127.0.0.1", false},
        {"1.127.0.0.1", "127.0.0.1", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"::1", "::1", true},
        {"x.::1", "::1", false},
        {"", "example.com", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(http::internal::IsDomainOrSubdomain(c.sub, c.parent), c.want)
            << c.sub << " under " << c.parent;
    }
}

// 301, 302 and 303 turn every method except HEAD into a bodiless GET, while HEAD stays HEAD. 307
// and 308 keep both method and body. 300, 304 and 200 are not followed. A streamed body stops
// every redirect.
TEST(HttpRules, RedirectPlan) {
    struct Case {
        int code;
        const char* method;
        bool streamed;
        bool follow;
        const char* next;
        bool keepBody;
    };
    const Case cases[] = {
        {301, "POST", false, true, "GET", false},
        {302, "PUT", false, true, "GET", false},
        {303, "DELETE", false, true, "GET", false},
        {302, "HEAD", false, true, "HEAD", false},
        {303, "POST", false, true, "GET", false},
        {307, "POST", false, true, "POST", true},
        {308, "PATCH", false, true, "PATCH", true},
        {307, "POST", true, false, "", false},
        {308, "PUT", true, false, "", false},
        {300, "GET", false, false, "", false},
        {304, "GET", false, false, "", false},
        {200, "GET", false, false, "", false},
        // A streamed body is never redirected, whatever the status.
        {301, "POST", true, false, "", false},
        {302, "POST", true, false, "", false},
        {303, "POST", true, false, "", false},
    };
    for (const Case& c : cases) {
        // The planned method and keepBody are compared only when follow is true. For a redirect
        // that is not followed they are left unchecked.
        auto s = http::internal::PlanRedirect(c.code, c.method, c.streamed);
        EXPECT_EQ(s.follow, c.follow) << c.code << " " << c.method;
        if (c.follow) {
            EXPECT_EQ(s.method, c.next) << c.code << " " << c.method;
            EXPECT_EQ(s.keepBody, c.keepBody) << c.code << " " << c.method;
        }
    }
}

// ProxyFromEnv takes scheme, host and a lookup function, so the table can stand in for the real
// environment. A non-empty lower-case variable wins over the upper-case one, but an empty one
// falls back to it. HTTP_PROXY never serves https. no_proxy wins over NO_PROXY. With
// REQUEST_METHOD set, HTTP_PROXY is ignored. Loopback hosts get no proxy, while
// "localhost.example" is not loopback.
TEST(HttpRules, ProxyFromEnvironment) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* scheme;
        const char* proxy;
        const char* noProxy;
        // Cases that give only four fields use this host.
        const char* host = "api.example";
    };
    // Both proxy variables are set here, so an empty result can come only from the loopback rule,
    // not from a missing variable.
    const std::map<std::string, std::string> both = {{"HTTP_PROXY", "http://up:1"},
                                                     {"HTTPS_PROXY", "http://up:2"}};
    const Case cases[] = {
        {{}, "http", "", ""},
        {{{"HTTP_PROXY", "http://up:1"}}, "http", "http://up:1", ""},
        {{{"HTTP_PROXY", "http://up:1"}, {"http_proxy", "http://low:2"}},
         "http",
         "http://low:2",
         ""},
        {{{"HTTP_PROXY", "http://up:1"}, {"http_proxy", ""}}, "http", "http://up:1", ""},
        {{{"HTTP_PROXY", "http://up:1"}}, "https", "", ""},
        {{{"HTTPS_PROXY", "http://s:3"}, {"NO_PROXY", "a.com"}}, "https", "http://s:3", "a.com"},
        {{{"https_proxy", "http://s:4"}, {"NO_PROXY", "a"}, {"no_proxy", "b"}},
         "https",
         "http://s:4",
         "b"},
        // Inside a CGI script HTTP_PROXY may be set by the client; only http_proxy counts.
        {{{"HTTP_PROXY", "http://evil:1"}, {"REQUEST_METHOD", "GET"}}, "http", "", ""},
        {{{"http_proxy", "http://ok:1"}, {"REQUEST_METHOD", "GET"}}, "http", "http://ok:1", ""},
        // The own machine is never reached through a proxy.
        {both, "http", "", "", "127.0.0.1"},
        {both, "https", "", "", "localhost"},
        {both, "http", "", "", "::1"},
        {both, "http", "", "", "app.localhost"},
        {both, "http", "http://up:1", "", "localhost.example"},
    };
    for (const Case& c : cases) {
        // Returns nullptr for a name that is absent, which lets the table tell an unset variable
        // from one set to empty. The pointer is valid while c.env lives, that is, for this
        // iteration.
        auto env = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        auto got = http::internal::ProxyFromEnv(c.scheme, c.host, env);
        EXPECT_EQ(got.proxy, c.proxy) << c.scheme << "://" << c.host;
        EXPECT_EQ(got.noProxy, c.noProxy) << c.scheme << "://" << c.host;
    }
}

TEST(HttpRules, LoopbackHosts) {
    for (const char* host :
         {"localhost", "LocalHost", "localhost.", "app.localhost", "a.b.LOCALHOST.", "127.0.0.1",
          "127.255.3.4", "::1", "[::1]", "0:0:0:0:0:0:0:1", "::ffff:127.0.0.1"}) {
        EXPECT_TRUE(http::internal::IsLoopbackHost(host)) << host;
    }
    for (const char* host :
         {"", "localhost.example", "mylocalhost", "localhost-1", "128.0.0.1", "10.0.0.1", "0.0.0.0",
          "::", "::2", "::ffff:10.0.0.1", "[::1", "example.com", "127.0.0.1.nip.io"}) {
        EXPECT_FALSE(http::internal::IsLoopbackHost(host)) << host;
    }
}

TEST(HttpRules, RedactURLHidesOnlyThePassword) {
    // Only the password between the user's colon and the "@" of the authority becomes "***".
    // Colons and "@" in the path or query are untouched, and a URL with no password comes back
    // unchanged.
    EXPECT_EQ(http::internal::RedactURL("https://u:secret@h/p?q=a:b@c"),
              "https://u:***@h/p?q=a:b@c");
    EXPECT_EQ(http::internal::RedactURL("https://u@h/p"), "https://u@h/p");
    EXPECT_EQ(http::internal::RedactURL("http://h/p@x:y"), "http://h/p@x:y");
}

TEST(HttpURL, ValidateRejectsMalformedURLs) {
    // Returns nothing for a good URL and an error for a bad one. A percent-encoded slash is
    // accepted. The error message starts with `parse "url": `, and an empty URL or a blank in the
    // host is rejected.
    EXPECT_FALSE(http::ValidateURL("http://127.0.0.1:8080/api/v1/capabilities"));
    EXPECT_FALSE(http::ValidateURL("https://example.com/api/v1/application/a%2Fb"));
    auto bad = http::ValidateURL("http://[::1/api");
    ASSERT_TRUE(bad);
    EXPECT_THAT(bad->message, StartsWith(R"(parse "http://[::1/api": )"));
    EXPECT_TRUE(http::ValidateURL("http://exa mple.com/"));
    EXPECT_TRUE(http::ValidateURL(""));
}

// ---- Against local servers ------------------------------------------------------------------

class HttpClient : public ::testing::Test {
  protected:
    // gtest builds a new fixture for every test, so each test gets its own ClientEnv, made before
    // the body runs and destroyed after it.
    ClientEnv env;
};

// Checks both directions of one exchange. The answer's code, status line, body and a header are
// found by a lower-case name. The recorded request shows the method line, body and given headers,
// plus an Accept-Encoding naming gzip, and neither User-Agent nor Expect.
TEST_F(HttpClient, SendsHeadersAndBodyAndReturnsTheAnswer) {
    RawServer srv([](const RawRequest&) {
        return RawServer::Reply("201 Created", R"({"ok":true})", {"X-Thing: yes"});
    });
    http::Request r;
    r.method = "PUT";
    r.url = srv.base() + "/api/v1/application";
    r.headers = {{"Authorization", http::BasicAuth("admin", "k")},
                 {"Content-Type", "application/json"}};
    r.body = R"({"name":"demo"})";
    auto resp = http::Send(r);
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    EXPECT_EQ(resp->code, 201);
    EXPECT_EQ(resp->statusText, "201 Created");
    EXPECT_EQ(resp->body, R"({"ok":true})");
    // GetHeader returns a pointer that is nullptr when the header is absent, so it is checked
    // before it is dereferenced.
    ASSERT_NE(resp->GetHeader("x-thing"), nullptr);
    EXPECT_EQ(*resp->GetHeader("x-thing"), "yes");

    // Read only after Send has returned, when the server has recorded the whole request.
    auto seen = srv.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].requestLine, "PUT /api/v1/application HTTP/1.1");
    EXPECT_EQ(seen[0].body, R"({"name":"demo"})");
    EXPECT_EQ(*seen[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(*seen[0].Header("Authorization"), "Basic YWRtaW46aw==");
    ASSERT_NE(seen[0].Header("Accept-Encoding"), nullptr);
    EXPECT_THAT(*seen[0].Header("Accept-Encoding"), HasSubstr("gzip"));
    EXPECT_EQ(seen[0].Header("User-Agent"), nullptr);
    EXPECT_EQ(seen[0].Header("Expect"), nullptr);
}

// With no body, no Content-Type is sent for any method. Only the POST is checked for an explicit
// Content-Length of "0".
TEST_F(HttpClient, BodilessRequestsCarryNoFormContentType) {
    RawServer srv([](const RawRequest&) { return RawServer::Reply("200 OK", ""); });
    for (const char* method : {"GET", "DELETE", "POST"}) {
        http::Request r = Get(srv.base() + "/x");
        r.method = method;
        auto resp = http::Send(r);
        ASSERT_TRUE(resp.ok()) << resp.error().message;
    }
    auto seen = srv.Requests();
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& s : seen) {
        EXPECT_EQ(s.Header("Content-Type"), nullptr) << s.method;
        EXPECT_EQ(s.body, "") << s.method;
    }
    EXPECT_EQ(seen[0].requestLine, "GET /x HTTP/1.1");
    EXPECT_EQ(seen[1].requestLine, "DELETE /x HTTP/1.1");
    EXPECT_EQ(*seen[2].Header("Content-Length"), "0");
}

// statusText keeps exactly what followed the version, including an invented phrase and a bare
// code. A new server is built for each case.
TEST_F(HttpClient, StatusTextIsExactlyAsReceived) {
    const std::vector<std::pair<std::string, int>> cases = {{"200 OK", 200},
                                                            {"404 Not Found", 404},
                                                            {"299 Quite Fine", 299},
                                                            {"500", 500},
                                                            {"300 Multiple Choices", 300}};
    for (const auto& [status, code] : cases) {
        RawServer srv(
            [status = status](const RawRequest&) { return RawServer::Reply(status, "x"); });
        auto resp = http::Send(Get(srv.base() + "/"));
        ASSERT_TRUE(resp.ok()) << resp.error().message;
        EXPECT_EQ(resp->code, code);
        EXPECT_EQ(resp->statusText, status);
    }
}

// The server answers 406 unless Accept-Encoding names gzip. A 200 with the plain text therefore
// shows both that the client asked for gzip and that it inflated the body.
TEST_F(HttpClient, GzipIsAskedForAndUndone) {
    static const unsigned char kGzip[] = {
        0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xcb, 0x48, 0xcd,
        0xc9, 0xc9, 0xd7, 0x51, 0x48, 0xaf, 0xca, 0x2c, 0x50, 0xa8, 0x56, 0x4a, 0x54,
        0xb2, 0x32, 0xac, 0x05, 0x00, 0x17, 0xd0, 0xc4, 0x2e, 0x13, 0x00, 0x00, 0x00};
    RawServer srv([](const RawRequest& r) {
        const std::string* ae = r.Header("Accept-Encoding");
        if (ae == nullptr || ae->find("gzip") == std::string::npos) {
            return RawServer::Reply("406 Not Acceptable", "");
        }
        return RawServer::Reply("200 OK", std::string(std::begin(kGzip), std::end(kGzip)),
                                {"Content-Encoding: gzip"});
    });
    auto resp = http::Send(Get(srv.base() + "/"));
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    EXPECT_EQ(resp->code, 200);
    EXPECT_EQ(resp->body, R"(hello, gzip {"a":1})");
}

// `data` compressed in the gzip format.
std::string Gzip(const std::string& data) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY),
              Z_OK);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The limit applies to the body after decompression. 16 MiB of zeros compress to a small body but
// still fail against 1 MiB, while a body of exactly the limit, plain or compressed, passes. A
// declared length one byte over, or an undeclared length of 4 MiB, fails. A limit that is not
// whole MiB is reported in bytes.
TEST_F(HttpClient, ReplyBodiesAreBoundedAfterDecompression) {
    constexpr std::size_t kMiB = 1 << 20;
    const std::string atLimit(kMiB, 'a');
    const std::string zeros(16 * kMiB, '\0');
    const struct {
        const char* what;
        std::size_t limit;
        std::string answer;
        std::size_t expectBody;  // 0: the request fails on the limit
    } cases[] = {
        {"exactly at the limit", kMiB, RawServer::Reply("200 OK", atLimit), kMiB},
        {"declared longer than the limit", kMiB, RawServer::Reply("200 OK", atLimit + "b"), 0},
        {"undeclared length, longer than the limit", kMiB,
         "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(4 * kMiB, 'x'), 0},
        {"small compressed body that inflates past the limit", kMiB,
         RawServer::Reply("200 OK", Gzip(zeros), {"Content-Encoding: gzip"}), 0},
        {"compressed body that inflates to the limit", kMiB,
         RawServer::Reply("200 OK", Gzip(atLimit), {"Content-Encoding: gzip"}), kMiB},
        {"limit that is no whole number of MiB", 1000, RawServer::Reply("200 OK", atLimit), 0},
    };
    for (const auto& c : cases) {
        // Captures c by reference; it is valid because the server is destroyed at the end of the
        // same iteration. The handler returns the whole raw answer, whether built by Reply or
        // written by hand.
        RawServer srv([&](const RawRequest&) { return c.answer; });
        http::Request r = Get(srv.base() + "/big");
        r.maxBodyBytes = c.limit;
        auto resp = http::Send(r);
        if (c.expectBody != 0) {
            ASSERT_TRUE(resp.ok()) << c.what << ": " << resp.error().message;
            EXPECT_EQ(resp->body.size(), c.expectBody) << c.what;
            continue;
        }
        ASSERT_FALSE(resp.ok()) << c.what;
        // Only two limits appear here: 1 MiB is reported as "1 MiB" and 1000 as "1000 bytes".
        const std::string limit = c.limit == kMiB ? "1 MiB" : "1000 bytes";
        EXPECT_EQ(resp.error().message,
                  "Get \"" + r.url + "\": reply body exceeds the limit of " + limit)
            << c.what;
    }
    EXPECT_EQ(http::kMaxBodyBytes, 512 * kMiB);
}

// The source is called with a buffer and its size, returns how many bytes it wrote, and returns 0
// to end. The server echoes the body, so the answer must equal the concatenated pieces. The
// request goes chunked, with neither Content-Length nor Expect.
TEST_F(HttpClient, StreamedBodyIsSentChunked) {
    RawServer srv([](const RawRequest& r) { return RawServer::Reply("200 OK", r.body); });
    std::vector<std::string> pieces = {"--boundary\r\n", std::string(100000, 'z'), "\r\n--end"};
    std::size_t next = 0, offset = 0;
    http::Request r = Get(srv.base() + "/upload");
    r.method = "POST";
    r.headers = {{"Content-Type", "multipart/form-data; boundary=b"}};
    r.stream = [&](char* buf, std::size_t size) -> util::Result<std::size_t> {
        if (next == pieces.size()) return std::size_t{0};
        // n is bounded by both the buffer and what is left of the current piece. If size were
        // 16384, the 100000-byte piece would take seven calls: six full ones of 98304 bytes in
        // all, then 1696.
        std::size_t n = std::min(size, pieces[next].size() - offset);
        std::copy_n(pieces[next].data() + offset, n, buf);
        offset += n;
        // A finished piece moves on to the next one with its offset reset. When next reaches the
        // end, the following call returns 0.
        if (offset == pieces[next].size()) ++next, offset = 0;
        return n;
    };
    auto resp = http::Send(r);
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    std::string all = pieces[0] + pieces[1] + pieces[2];
    EXPECT_EQ(resp->body, all);
    auto seen = srv.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].chunked);
    EXPECT_EQ(seen[0].Header("Content-Length"), nullptr);
    EXPECT_EQ(seen[0].Header("Expect"), nullptr);
}

// An error result from the source ends the request with its message after the `Post "url": `
// prefix. A thrown exception is caught and reported the same way through its what() text.
TEST_F(HttpClient, StreamErrorsAndThrowsAbortTheRequest) {
    RawServer srv([](const RawRequest& r) { return RawServer::Reply("200 OK", r.body); });
    std::string url = srv.base() + "/upload";
    http::Request r = Get(url);
    r.method = "POST";
    r.stream = [](char*, std::size_t) -> util::Result<std::size_t> {
        return util::Error{"io: read/write on closed pipe"};
    };
    auto resp = http::Send(r);
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(resp.error().message, "Post \"" + url + "\": io: read/write on closed pipe");

    r.stream = [](char*, std::size_t) -> util::Result<std::size_t> {
        throw std::runtime_error("boom");
    };
    resp = http::Send(r);
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(resp.error().message, "Post \"" + url + "\": boom");
}

// Only the prefix and "onnect" are checked. This matches "connect" and "Connect" alike, whatever
// wording the platform gives the refused connection.
TEST_F(HttpClient, UnreachableServerGivesTheMethodURLAndCause) {
    std::string url =
        "http://127.0.0.1:" + std::to_string(testhttp::UnusedPort()) + "/api/v1/healthz";
    auto resp = http::Send(Get(url));
    ASSERT_FALSE(resp.ok());
    EXPECT_THAT(resp.error().message, StartsWith("Get \"" + url + "\": "));
    EXPECT_THAT(resp.error().message, HasSubstr("onnect"));
}

// A URL without a scheme fails with the usual prefix. ftp and file are refused by scheme name
// before any connection is made.
TEST_F(HttpClient, URLsThatCannotBeSentAreErrors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"example.com/api/v1/x", "Get \"example.com/api/v1/x\": "},
        {"ftp://127.0.0.1/x", "Get \"ftp://127.0.0.1/x\": unsupported protocol scheme \"ftp\""},
        {"file:///etc/passwd", "Get \"file:///etc/passwd\": unsupported protocol scheme \"file\""},
    };
    for (const auto& [url, prefix] : cases) {
        auto resp = http::Send(Get(url));
        ASSERT_FALSE(resp.ok()) << url;
        EXPECT_THAT(resp.error().message, StartsWith(prefix));
    }
}

// A method holding a blank and CRLF would write a second request onto the connection. It is
// refused before connecting, so the server records nothing.
TEST_F(HttpClient, MethodsThatAreNotTokensAreRefused) {
    RawServer srv([](const RawRequest&) { return RawServer::Reply("200 OK", ""); });
    http::Request r = Get(srv.base() + "/");
    r.method = "GET / HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET";
    auto resp = http::Send(r);
    ASSERT_FALSE(resp.ok());
    EXPECT_THAT(resp.error().message, HasSubstr("invalid method"));
    EXPECT_TRUE(srv.Requests().empty());
}

// A CRLF in a header value is refused in the same way, and the message names the header.
TEST_F(HttpClient, HeadersWithLineBreaksAreRefused) {
    RawServer srv([](const RawRequest&) { return RawServer::Reply("200 OK", ""); });
    http::Request r = Get(srv.base() + "/");
    r.headers = {{"Authorization", "Basic x\r\nX-Injected: 1"}};
    auto resp = http::Send(r);
    ASSERT_FALSE(resp.ok());
    EXPECT_THAT(resp.error().message,
                HasSubstr("invalid header field value for \"Authorization\""));
    EXPECT_TRUE(srv.Requests().empty());
}

// ---- Redirects ------------------------------------------------------------------------------

class HttpRedirects : public HttpClient {
  protected:
    // Routes: /echo answers "method|body|auth" or "noauth", showing what the last hop received.
    // /status/N answers status N with its Location taken from ?to= or set to /echo. /chain/N
    // redirects down to /chain/0, which answers "end". /dir/sub/rel gives a relative Location, and
    // /nolocation is a 302 with none. Start comes after every route is registered.
    void SetUp() override {
        auto& s = server.svr;
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            std::string auth = req.has_header("Authorization") ? "auth" : "noauth";
            res.set_content(req.method + "|" + req.body + "|" + auth, "text/plain");
        };
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        s.Put("/echo", echo);
        s.Patch("/echo", echo);
        s.Delete("/echo", echo);
        auto redirect = [](const httplib::Request& req, httplib::Response& res) {
            // matches[1] is the digits captured by the route's pattern.
            res.status = std::stoi(req.matches[1]);
            res.set_header("Location", req.has_param("to") ? req.get_param_value("to") : "/echo");
        };
        s.Get(R"(/status/(\d+))", redirect);
        s.Post(R"(/status/(\d+))", redirect);
        s.Put(R"(/status/(\d+))", redirect);
        s.Patch(R"(/status/(\d+))", redirect);
        s.Delete(R"(/status/(\d+))", redirect);
        s.Get(R"(/chain/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            int n = std::stoi(req.matches[1]);
            if (n == 0) {
                res.set_content("end", "text/plain");
                return;
            }
            res.status = 302;
            res.set_header("Location", "/chain/" + std::to_string(n - 1));
        });
        s.Get("/dir/sub/rel", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            // Resolved against /dir/sub/rel, the base folder is /dir/sub/; going up twice reaches
            // /, so the target is /echo.
            res.set_header("Location", "../../echo");
        });
        s.Get("/nolocation", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_content("stay", "text/plain");
        });
        server.Start();
    }

    // Built with the fixture, started in SetUp, and stopped by its own destructor after each test.
    LocalServer<> server;
};

// Expected: 301, 302 and 303 arrive at /echo as a GET with an empty body, while 307 and 308 arrive
// with their method and "payload". Authorization survives in every case because the host does not
// change.
TEST_F(HttpRedirects, MethodAndBodyFollowTheStatus) {
    struct Case {
        int code;
        const char* method;
        const char* want;
    };
    const Case cases[] = {
        {301, "POST", "GET||auth"},
        {302, "POST", "GET||auth"},
        {303, "POST", "GET||auth"},
        {303, "PUT", "GET||auth"},
        {302, "GET", "GET||auth"},
        {307, "POST", "POST|payload|auth"},
        {308, "POST", "POST|payload|auth"},
        {307, "PUT", "PUT|payload|auth"},
        {308, "PATCH", "PATCH|payload|auth"},
        {307, "DELETE", "DELETE|payload|auth"},
    };
    for (const Case& c : cases) {
        http::Request r;
        r.method = c.method;
        r.url = server.base() + "/status/" + std::to_string(c.code);
        r.headers = {{"Authorization", "Basic abc"}, {"Content-Type", "application/json"}};
        r.body = "payload";
        auto resp = http::Send(r);
        ASSERT_TRUE(resp.ok()) << resp.error().message;
        EXPECT_EQ(resp->code, 200) << c.code << " " << c.method;
        EXPECT_EQ(resp->body, c.want) << c.code << " " << c.method;
    }
}

// HEAD survives a 302. The answer to a HEAD carries no body, so the body is empty.
TEST_F(HttpRedirects, HeadStaysHead) {
    http::Request r = Get(server.base() + "/status/302");
    r.method = "HEAD";
    auto resp = http::Send(r);
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    EXPECT_EQ(resp->code, 200);
    EXPECT_EQ(resp->body, "");
}

// The answer to a streamed body is returned as it is: following it would send the body again or
// give the answer of another request in place of the one that carried the body.
TEST_F(HttpRedirects, StreamedBodyIsNeverRedirected) {
    // Each code comes back as the answer with its Location header intact. The source yields one
    // byte, then ends.
    for (int code : {301, 302, 303, 307, 308}) {
        bool done = false;
        http::Request r = Get(server.base() + "/status/" + std::to_string(code));
        r.method = "POST";
        r.stream = [&](char* buf, std::size_t) -> util::Result<std::size_t> {
            if (done) return std::size_t{0};
            done = true;
            buf[0] = 'x';
            return std::size_t{1};
        };
        auto resp = http::Send(r);
        ASSERT_TRUE(resp.ok()) << resp.error().message;
        EXPECT_EQ(resp->code, code);
        ASSERT_NE(resp->GetHeader("Location"), nullptr);
    }
}

// /chain/10 takes exactly ten redirects to reach "end". From /chain/11, after ten hops the client
// is at /chain/1. Its redirect to /chain/0 would be the eleventh, so it fails, and the message
// names that target.
TEST_F(HttpRedirects, TenAreFollowedTheEleventhFails) {
    auto ok = http::Send(Get(server.base() + "/chain/10"));
    ASSERT_TRUE(ok.ok()) << ok.error().message;
    EXPECT_EQ(ok->body, "end");

    auto bad = http::Send(Get(server.base() + "/chain/11"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message,
              "Get \"" + server.base() + "/chain/0\": stopped after 10 redirects");
}

// "../../echo" resolves to /echo. The answer is noauth because no Authorization was set. A 302
// without Location is returned as the answer itself, with its own body.
TEST_F(HttpRedirects, RelativeLocationAndMissingLocation) {
    auto rel = http::Send(Get(server.base() + "/dir/sub/rel"));
    ASSERT_TRUE(rel.ok()) << rel.error().message;
    EXPECT_EQ(rel->body, "GET||noauth");

    auto stay = http::Send(Get(server.base() + "/nolocation"));
    ASSERT_TRUE(stay.ok()) << stay.error().message;
    EXPECT_EQ(stay->code, 302);
    EXPECT_EQ(stay->body, "stay");
}

TEST_F(HttpRedirects, AuthorizationIsDroppedForAnotherHost) {
    // 127.0.0.1 and localhost are different hosts (same server).
    http::Request r = Get(server.base() + "/status/302?to=" + server.base("localhost") + "/echo");
    r.headers = {{"Authorization", "Basic abc"}};
    auto resp = http::Send(r);
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    EXPECT_EQ(resp->body, "GET||noauth");
}

TEST_F(HttpRedirects, AuthorizationOnceDroppedStaysDropped) {
    // 127.0.0.1, then localhost (another host), then back to 127.0.0.1.
    const std::string back = server.base() + "/echo";
    http::Request r = Get(server.base() + "/status/302?to=" + server.base("localhost") +
                          "/status/302%3Fto%3D" + back);
    r.headers = {{"Authorization", "Basic abc"}};
    auto resp = http::Send(r);
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    EXPECT_EQ(resp->body, "GET||noauth");
}

TEST_F(HttpRedirects, RedirectToOtherSchemesIsRefused) {
    // A redirect to file: fails like a direct request would, naming the target URL instead of the
    // first one.
    http::Request r = Get(server.base() + "/status/302?to=file:///etc/passwd");
    auto resp = http::Send(r);
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(resp.error().message,
              "Get \"file:///etc/passwd\": unsupported protocol scheme \"file\"");
}

// Through a proxy any host name can be used; the proxy sees each absolute URL.
TEST_F(HttpClient, AuthorizationFollowsOnlyToTheFirstHostAndItsSubdomains) {
    RawServer proxy([](const RawRequest& r) {
        const std::string prefix = "http://corp.test/to/";
        // An rfind from position 0 succeeds only when target starts with prefix.
        if (r.target.rfind(prefix, 0) == 0) {
            return RawServer::Reply("302 Found", "",
                                    {"Location: http://" + r.target.substr(prefix.size())});
        }
        return RawServer::Reply("200 OK", r.Header("Authorization") ? "auth" : "noauth");
    });
    ClientEnv::Set("HTTP_PROXY", proxy.base());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"corp.test/x", "auth"},        {"api.corp.test/x", "auth"},  {"a.b.corp.test/x", "auth"},
        {"CORP.TEST/x", "auth"},        {"other.test/x", "noauth"},   {"evilcorp.test/x", "noauth"},
        {"corp.test.evil/x", "noauth"}, {"corp.test:8080/x", "auth"},
    };
    for (const auto& [dest, want] : cases) {
        http::Request r = Get("http://corp.test/to/" + dest);
        r.headers = {{"Authorization", "Basic abc"}};
        auto resp = http::Send(r);
        ASSERT_TRUE(resp.ok()) << resp.error().message;
        EXPECT_EQ(resp->body, want) << dest;
    }
}

// ---- Proxies --------------------------------------------------------------------------------

TEST_F(HttpClient, UpperCaseHttpProxyIsUsed) {
    RawServer proxy([](const RawRequest&) { return RawServer::Reply("200 OK", "via proxy"); });
    ClientEnv::Set("HTTP_PROXY", proxy.base());
    // A .invalid name never resolves, so only the proxy could have answered. The request line
    // carries the absolute URL.
    auto resp = http::Send(Get("http://api.example.invalid/api/v1/capabilities"));
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    EXPECT_EQ(resp->body, "via proxy");
    auto seen = proxy.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].requestLine, "GET http://api.example.invalid/api/v1/capabilities HTTP/1.1");
}

// Against the same host, http_proxy wins over HTTP_PROXY. After that, NO_PROXY's "example.invalid"
// covers api.example.invalid as a subdomain, so the request goes direct and fails on the name. The
// upper-case proxy is never asked, and the lower one only once.
TEST_F(HttpClient, LowerCaseProxyWinsAndNoProxyBypasses) {
    RawServer upper([](const RawRequest&) { return RawServer::Reply("200 OK", "upper"); });
    RawServer lower([](const RawRequest&) { return RawServer::Reply("200 OK", "lower"); });
    RawServer direct([](const RawRequest&) { return RawServer::Reply("200 OK", "direct"); });
    ClientEnv::Set("HTTP_PROXY", upper.base());
    ClientEnv::Set("http_proxy", lower.base());
    auto resp = http::Send(Get("http://api.example.invalid/x"));
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    EXPECT_EQ(resp->body, "lower");

    // A host named in NO_PROXY is asked directly (and this one does not exist).
    ClientEnv::Set("NO_PROXY", "example.org,example.invalid");
    resp = http::Send(Get("http://api.example.invalid/x"));
    ASSERT_FALSE(resp.ok());
    EXPECT_THAT(resp.error().message, StartsWith("Get \"http://api.example.invalid/x\": "));
    EXPECT_TRUE(upper.Requests().empty());
    EXPECT_EQ(lower.Requests().size(), 1u);
}

// A server on the own machine is reached directly whatever the proxy variables say, so that its
// access key never passes through a proxy.
TEST_F(HttpClient, LoopbackServersAreNeverProxied) {
    RawServer proxy([](const RawRequest&) { return RawServer::Reply("200 OK", "proxy"); });
    RawServer direct([](const RawRequest&) { return RawServer::Reply("200 OK", "direct"); });
    // All four proxy variables point at the proxy, so a direct answer for both loopback names can
    // come only from the loopback rule.
    for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy"}) {
        ClientEnv::Set(name, proxy.base());
    }
    const std::string port = std::to_string(direct.port());
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        http::Request r = Get("http://" + host + ":" + port + "/api/v1/healthz");
        r.headers = {{"Authorization", "Basic c2VjcmV0"}};
        auto resp = http::Send(r);
        ASSERT_TRUE(resp.ok()) << host << ": " << resp.error().message;
        EXPECT_EQ(resp->body, "direct") << host;
    }
    EXPECT_TRUE(proxy.Requests().empty());
    EXPECT_EQ(direct.Requests().size(), 2u);
}

TEST_F(HttpClient, UnsetProxyVariablesMeanDirect) {
    RawServer direct([](const RawRequest&) { return RawServer::Reply("200 OK", "direct"); });
    // ALL_PROXY points at a closed port, so a direct answer shows that the variable is not used.
    ClientEnv::Set("ALL_PROXY", "http://127.0.0.1:" + std::to_string(testhttp::UnusedPort()));
    auto resp = http::Send(Get(direct.base() + "/x"));
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    EXPECT_EQ(resp->body, "direct");
}

// ---- TLS ------------------------------------------------------------------------------------

class HttpTls : public HttpClient {
  protected:
    void SetUp() override {
        cert = (dir / "cert.pem").string();
        key = (dir / "key.pem").string();
        auto r = testsupport::RunProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048",
                                          "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                                          "-subj", "/CN=localhost", "-addext",
                                          "subjectAltName=DNS:localhost,IP:127.0.0.1"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    testsupport::TempDir dir;
    std::string cert, key;
};

TEST_F(HttpTls, SelfSignedIsRefusedUnlessTrustedThroughSslCertFile) {
    LocalServer<httplib::SSLServer> server(cert.c_str(), key.c_str());
    server.svr.Get("/api/v1/healthz", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    server.Start();
    std::string url = server.base() + "/api/v1/healthz";

    // Not yet trusted, the certificate is refused with a message mentioning "certificate". Setting
    // SSL_CERT_FILE to it alone makes the same request succeed.
    auto refused = http::Send(Get(url));
    ASSERT_FALSE(refused.ok());
    EXPECT_THAT(refused.error().message, StartsWith("Get \"" + url + "\": "));
    EXPECT_THAT(refused.error().message, HasSubstr("certificate"));

    ClientEnv::Set("SSL_CERT_FILE", cert);
    auto accepted = http::Send(Get(url));
    ASSERT_TRUE(accepted.ok()) << accepted.error().message;
    EXPECT_EQ(accepted->code, 200);
    EXPECT_EQ(accepted->statusText, "200 OK");
}

TEST_F(HttpTls, SslCertDirIsHonoured) {
    LocalServer<httplib::SSLServer> server(cert.c_str(), key.c_str());
    server.svr.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    server.Start();
    // A certificate folder holds the certificates under their hash names.
    std::filesystem::create_directory(dir / "cas");
    std::filesystem::copy_file(cert, dir / "cas" / "server.pem");
    // rehash adds the hash-named links that a certificate-folder lookup searches for. A folder
    // holding only server.pem would not be found.
    auto r = testsupport::RunProcess({"/usr/bin/openssl", "rehash", (dir / "cas").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    ClientEnv::Set("SSL_CERT_DIR", (dir / "cas").string());
    auto resp = http::Send(Get(server.base() + "/"));
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    EXPECT_EQ(resp->body, "ok");
}

// A redirect from https to plain http, even on the same host, would send the access key in clear
// text: it goes without it.
TEST_F(HttpTls, AuthorizationIsDroppedWhenARedirectLeavesHttps) {
    // Declared before the TLS server, so it is destroyed after it. Handlers that capture plain by
    // reference therefore stop first.
    RawServer plain([](const RawRequest& r) {
        return RawServer::Reply("200 OK", r.Header("Authorization") ? "auth" : "noauth");
    });
    LocalServer<httplib::SSLServer> server(cert.c_str(), key.c_str());
    server.svr.Get("/to-plain", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", plain.base() + "/x");
    });
    server.svr.Get("/to-tls", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.has_header("Authorization")) {
            res.set_content("auth", "text/plain");
            return;
        }
        res.set_content("noauth", "text/plain");
    });
    server.svr.Get("/stay", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/to-tls");
    });
    server.Start();
    ClientEnv::Set("SSL_CERT_FILE", cert);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/to-plain", "noauth"},  // https to http on the same host
        {"/stay", "auth"},        // https to https on the same host
    };
    for (const auto& [path, want] : cases) {
        http::Request r = Get(server.base() + path);
        r.headers = {{"Authorization", "Basic abc"}};
        auto resp = http::Send(r);
        ASSERT_TRUE(resp.ok()) << resp.error().message;
        EXPECT_EQ(resp->body, want) << path;
    }
    // The plain server gets exactly one request, from /to-plain, and it carries no Authorization.
    ASSERT_EQ(plain.Requests().size(), 1u);
    EXPECT_EQ(plain.Requests()[0].Header("Authorization"), nullptr);
}

TEST_F(HttpClient, SilentTlsPeerTimesOutInTheHandshake) {
    // The listener accepts connections but never sends a byte. The https client waits in the
    // handshake until its own timeout ends it.
    testhttp::SilentListener silent;
    std::string url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/";
    auto resp = http::Send(Get(url));
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(resp.error().message, "Get \"" + url + "\": TLS handshake timeout");
}

// ---- Early answers and stalls ----------------------------------------------------------------

// A body source that never ends, counting what it hands out.
http::BodySource Endless(std::size_t* given) {
    return [given](char* buf, std::size_t size) -> util::Result<std::size_t> {
        std::fill_n(buf, size, 'z');
        *given += size;
        return size;
    };
}

// A server (a login gateway, a proxy refusing large bodies) may answer before it has read the
// body. Only a failed status may stand as the answer then; a successful one would claim that a
// body arrived that was never sent.
TEST_F(HttpClient, AnswerBeforeTheStreamedBodyIsSent) {
    struct Case {
        std::string answer;
        int code;  // 0: the request fails
    };
    const Case cases[] = {
        {RawServer::Reply("200 OK", "{}"), 0},
        {RawServer::Reply("201 Created", "{}"), 0},
        {RawServer::Reply("302 Found", "", {"Location: /login"}), 302},
        {RawServer::Reply("413 Payload Too Large", "too big"), 413},
    };
    for (const Case& c : cases) {
        // Captures c by reference for this iteration. With readBody set to false, the server
        // answers as soon as it has the request head.
        RawServer srv([&](const RawRequest&) { return c.answer; }, {.readBody = false});
        std::size_t given = 0;
        http::Request r = Get(srv.base() + "/upload");
        r.method = "POST";
        r.stream = Endless(&given);
        auto resp = http::Send(r);
        if (c.code == 0) {
            ASSERT_FALSE(resp.ok()) << c.answer;
            EXPECT_THAT(resp.error().message, StartsWith("Post \"" + r.url + "\": "));
            continue;
        }
        ASSERT_TRUE(resp.ok()) << resp.error().message;
        EXPECT_EQ(resp->code, c.code);
        EXPECT_EQ(srv.Requests().size(), 1u);  // a redirect is not followed
    }
}

TEST_F(HttpClient, SuccessBeforeTheBodyIsSentNamesTheAnswer) {
    // The server answers and closes; libcurl then stops sending and ends without error.
    RawServer srv([](const RawRequest&) { return RawServer::Reply("200 OK", "{}"); },
                  {.readBody = false});
    std::size_t given = 0;
    http::Request r = Get(srv.base() + "/upload");
    r.method = "POST";
    r.stream = Endless(&given);
    auto resp = http::Send(r);
    ASSERT_FALSE(resp.ok());
    // The message quotes the status text the server sent.
    EXPECT_EQ(resp.error().message,
              "Post \"" + r.url +
                  "\": the server answered \"200 OK\" before the whole request body was sent");
}

// A peer that stops sending, or stops reading, fails the transfer once nothing has moved for the
// request's stall limit. (A peer that takes the whole request and never answers has the longer
// answer limit: limits_test.cpp.)
TEST_F(HttpClient, StalledTransfersFail) {
    using std::chrono::milliseconds;
    // Three stalls: a body shorter than its length, a chunked body that never ends, and an upload
    // nobody reads. Each fails after 300 ms without progress, with a message giving that time in
    // ms. MethodWord supplies "Get" or "Post".
    testhttp::SilentListener silent;  // connections complete, then hear nothing
    const std::string silentUrl = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
    RawServer shortBody(
        [](const RawRequest&) {
            return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        },
        {.holdOpen = true});
    RawServer openChunks(
        [](const RawRequest&) {
            return std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n");
        },
        {.holdOpen = true});
    struct Case {
        const char* what;
        std::string url;
        bool upload;
    };
    const Case cases[] = {
        {"body shorter than its declared length", shortBody.base() + "/", false},
        {"unterminated chunked body", openChunks.base() + "/", false},
        {"upload that is never read", silentUrl, true},
    };
    for (const Case& c : cases) {
        http::Request r = Get(c.url);
        std::size_t given = 0;
        if (c.upload) {
            r.method = "POST";
            r.stream = Endless(&given);
        }
        // The stall limit is set per request, and the message reports it in ms.
        r.stallTimeout = milliseconds(300);
        auto resp = http::Send(r);
        ASSERT_FALSE(resp.ok()) << c.what;
        EXPECT_EQ(resp.error().message,
                  http::MethodWord(r.method) + " \"" + c.url +
                      "\": the transfer stalled: nothing was sent or received for 300 ms")
            << c.what;
    }
}

TEST_F(HttpClient, SlowButMovingTransfersGoOn) {
    using std::chrono::milliseconds;
    const std::string body(20, 'x');
    // 40 pieces of 5 bytes, 50 ms apart: two seconds in all, never a second without a byte.
    RawServer slow([&](const RawRequest& r) { return RawServer::Reply("200 OK", r.body + body); },
                   {.piece = 5, .pause = milliseconds(50)});
    // Counts calls to the body source. It stops after 20, so the echoed body is 20 'u' characters.
    int pieces = 0;
    http::Request r = Get(slow.base() + "/");
    r.method = "POST";
    // The upload spreads over about 1 s (20 bytes, 50 ms apart), and the answer trickles back more
    // slowly still. No single gap reaches the 1000 ms stall limit, so the transfer goes on.
    r.stallTimeout = milliseconds(1000);
    // The body source is slow too: a piece every 50 ms.
    r.stream = [&](char* buf, std::size_t) -> util::Result<std::size_t> {
        if (pieces == 20) return std::size_t{0};
        ++pieces;
        std::this_thread::sleep_for(milliseconds(50));
        buf[0] = 'u';
        return std::size_t{1};
    };
    auto resp = http::Send(r);
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    EXPECT_EQ(resp->body, std::string(20, 'u') + body);
}

}  // namespace
