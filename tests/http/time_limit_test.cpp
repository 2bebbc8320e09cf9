// A request's time limit holds for the call as a whole: a server that answers each step slowly
// cannot stretch it by redirecting, as a limit per step would let it (ten redirects, eleven times
// the limit).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "http/http.hpp"
#include "raw_server.hpp"
#include "test_env.hpp"

namespace {

using namespace std::chrono_literals;

// Five redirects, then the answer; every answer trickles out in pieces, each step taking at least
// 6 x 30 ms.
testhttp::RawServer SlowRedirects() {
    testhttp::RawServer::Options slow;
    slow.piece = 16;
    slow.pause = 30ms;
    return testhttp::RawServer(
        [](const testhttp::RawRequest& r) {
            const int step = r.target.rfind("/hop", 0) == 0 ? std::stoi(r.target.substr(4)) : 0;
            if (step < 5) {
                return testhttp::RawServer::Reply("302 Found", "",
                                                  {"Location: /hop" + std::to_string(step + 1)});
            }
            return testhttp::RawServer::Reply("200 OK", "done");
        },
        slow);
}

TEST(RequestTimeLimit, CoversEveryRedirect) {
    testhttp::ClientEnv saved;
    testhttp::RawServer server = SlowRedirects();
    http::Request r;
    r.method = "GET";
    r.url = server.base() + "/";

    // Without a limit the whole chain is followed.
    auto resp = http::Send(r);
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    EXPECT_EQ(resp->body, "done");
    EXPECT_EQ(server.Requests().size(), 6u);

    // Each step alone would fit in the limit; all of them do not.
    r.timeout = 600ms;
    resp = http::Send(r);
    ASSERT_FALSE(resp.ok()) << resp->body;
    EXPECT_NE(resp.error().message.find("timed out"), std::string::npos) << resp.error().message;
    EXPECT_LT(server.Requests().size(), 12u) << "the chain was not followed to its end";
}

}  // namespace
