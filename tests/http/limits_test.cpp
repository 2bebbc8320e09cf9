// The time limits of a request phase by phase, against local servers with small limits: while
// the request goes out and while the answer comes in, no byte may stand still for the stall
// limit; once the whole request is out, the server may take up to the answer limit to begin its
// answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "http/http.hpp"
#include "raw_server.hpp"
#include "test_env.hpp"

namespace {

using namespace std::chrono_literals;
using testhttp::RawRequest;
using testhttp::RawServer;

// How a test request carries its body.
enum class Body { None, Memory, Stream };

// A request with the body "abc" (from memory or streamed), or none.
http::Request Make(const std::string& method, const std::string& url, Body body) {
    http::Request r;
    r.method = method;
    r.url = url;
    if (body == Body::Memory) r.body = "abc";
    if (body == Body::Stream) {
        auto at = std::make_shared<std::size_t>(0);
        r.stream = [at](char* buf, std::size_t) -> util::Result<std::size_t> {
            if (*at == 3) return std::size_t{0};
            buf[0] = "abc"[(*at)++];
            return std::size_t{1};
        };
    }
    return r;
}

// A body source that never ends.
http::BodySource Endless() {
    return [](char* buf, std::size_t size) -> util::Result<std::size_t> {
        std::fill_n(buf, size, 'z');
        return size;
    };
}

class RequestLimits : public ::testing::Test {
  protected:
    testhttp::ClientEnv env;
};

// A server that reads the whole request and then works on it for longer than the stall limit
// (scanning or unpacking an upload) is waited for: only its answer tells what it did.
TEST_F(RequestLimits, ServerMayTakeLongerThanTheStallLimitToAnswer) {
    RawServer slow([](const RawRequest& r) {
        std::this_thread::sleep_for(1200ms);
        return RawServer::Reply("201 Created", "got " + r.body);
    });
    struct Case {
        const char* method;
        Body body;
        const char* answer;
    };
    const Case cases[] = {
        {"POST", Body::Stream, "got abc"},
        {"POST", Body::Memory, "got abc"},
        {"DELETE", Body::None, "got "},
        {"GET", Body::None, "got "},
    };
    for (const Case& c : cases) {
        http::Request r = Make(c.method, slow.base() + "/v1/application", c.body);
        r.stallTimeout = 300ms;
        r.answerTimeout = 20s;
        auto resp = http::Send(r);
        ASSERT_TRUE(resp.ok()) << c.method << ": " << resp.error().message;
        EXPECT_EQ(resp->code, 201) << c.method;
        EXPECT_EQ(resp->body, c.answer) << c.method;
    }
}

// No answer within the answer limit: the error says so, says whether the server may have acted
// on the request, and marks the error for the caller.
TEST_F(RequestLimits, NoAnswerInTimeSaysWhetherTheServerMayHaveActed) {
    testhttp::SilentListener silent;  // takes requests into its queue and never answers
    const std::string url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/v1/x";
    const std::string mayHaveActed =
        "; the server may have acted on it, so check before sending it again";
    struct Case {
        const char* method;
        Body body;
        std::string cause;
    };
    const Case cases[] = {
        {"POST", Body::Stream,
         "no answer came within 400 ms after the whole request was sent" + mayHaveActed},
        {"PATCH", Body::Memory,
         "no answer came within 400 ms after the whole request was sent" + mayHaveActed},
        {"DELETE", Body::None,
         "no answer came within 400 ms after the request was sent" + mayHaveActed},
        {"GET", Body::None, "no answer came within 400 ms after the request was sent"},
    };
    for (const Case& c : cases) {
        http::Request r = Make(c.method, url, c.body);
        r.stallTimeout = 20s;  // a wrong phase would show as this much longer wait
        r.answerTimeout = 400ms;
        auto resp = http::Send(r);
        ASSERT_FALSE(resp.ok()) << c.method;
        EXPECT_EQ(resp.error().message,
                  http::MethodWord(c.method) + " \"" + url + "\": " + c.cause);
        EXPECT_TRUE(resp.error().unanswered) << c.method;
    }
}

// While part of the request is unsent or the answer is still coming in, a standstill is a stall,
// however long the server may take to answer.
TEST_F(RequestLimits, StandstillWhileSendingOrReceivingIsAStall) {
    testhttp::SilentListener silent;  // reads nothing: the socket buffers fill up
    const std::string silentUrl = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
    RawServer halfAnswer(
        [](const RawRequest&) {
            return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        },
        {.holdOpen = true});
    RawServer halfHead([](const RawRequest&) { return std::string("HTTP/1.1 200 OK\r\nX-A: b"); },
                       {.holdOpen = true});
    struct Case {
        const char* what;
        http::Request request;
    };
    http::Request streamed = Make("POST", silentUrl, Body::None);
    streamed.stream = Endless();
    http::Request large = Make("PUT", silentUrl, Body::None);
    large.body.assign(std::size_t{64} << 20, 'l');  // more than the socket buffers take
    const Case cases[] = {
        {"streamed body never read", streamed},
        {"body from memory never read", large},
        {"answer body cut short", Make("POST", halfAnswer.base() + "/", Body::Memory)},
        {"answer head cut short", Make("GET", halfHead.base() + "/", Body::None)},
    };
    for (const Case& c : cases) {
        http::Request r = c.request;
        r.stallTimeout = 300ms;
        r.answerTimeout = 20s;
        auto resp = http::Send(r);
        ASSERT_FALSE(resp.ok()) << c.what;
        EXPECT_EQ(resp.error().message,
                  http::MethodWord(r.method) + " \"" + r.url +
                      "\": the transfer stalled: nothing was sent or received for 300 ms")
            << c.what;
        EXPECT_FALSE(resp.error().unanswered) << c.what;
    }
}

}  // namespace
