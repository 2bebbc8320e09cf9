// The readiness wait on a manual clock and a fake HTTP client: hours of waiting run at once.
#include "rest/wait.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "config/config.hpp"
#include "fake_http.hpp"
#include "process.hpp"
#include "util/clock.hpp"

namespace {

using ::testing::HasSubstr;
using testsupport::FakeHttp;

struct Outcome {
    int status = -1;  // exit status of the fatal check; -1 when the wait returned
    std::string err;  // its text
    std::string out;  // status lines
    int polls = 0;
    std::chrono::seconds slept{};
};

class VersionWait : public ::testing::Test {
  protected:
    void SetUp() override {
        auto path = dir / "config.yaml";
        testsupport::WriteFile(path,
                               "defaultserver: main\nlang: en-AU\nservers:\n"
                               "    - name: main\n      address: http://main.test\n"
                               "      access_key: k\n");
        std::ostringstream created;
        ASSERT_FALSE(config::Load(path.string(), created));
    }

    // Waits with replies taken in turn from `replies` (the last one repeats).
    Outcome Wait(std::deque<util::Result<http::Response>> replies, std::int64_t limit) {
        util::ManualClock clock;
        FakeHttp http([&](const http::Request& req) -> util::Result<http::Response> {
            EXPECT_EQ(req.url, "http://main.test/api/v1/application/demo/v1/versions/v1");
            EXPECT_EQ(req.timeout, rest::kPollTimeout);
            auto r = replies.front();
            if (replies.size() > 1) replies.pop_front();
            return r;
        });
        rest::Env env;
        env.client = &http;
        env.clock = &clock;
        std::ostringstream out;
        Outcome o;
        try {
            rest::WaitForVersionReady(env, out, std::nullopt, "demo", "v1", limit);
        } catch (const util::ExitRequest& e) {
            o.status = e.status;
            o.err = e.stderrText;
        }
        o.out = out.str();
        o.polls = static_cast<int>(http.Requests().size());
        o.slept = std::chrono::duration_cast<std::chrono::seconds>(clock.Slept());
        return o;
    }

    static util::Result<http::Response> Status(const std::string& status) {
        return FakeHttp::Reply(200, R"({"name":"v1","status":")" + status + R"("})");
    }

    testsupport::TempDir dir;
};

TEST_F(VersionWait, PollsEveryFiveSecondsUntilReady) {
    Outcome o = Wait({Status("Pending"), Status("Building"), Status("Ready")}, 600);
    EXPECT_EQ(o.status, -1) << o.err;
    EXPECT_EQ(o.out, "\tStatus: Pending...\n\tStatus: Building...\n");
    EXPECT_EQ(o.polls, 3);
    EXPECT_EQ(o.slept, std::chrono::seconds(10));
}

TEST_F(VersionWait, OnlyTheExactWordReadyEndsTheWait) {
    struct Case {
        std::string status;
        bool fails;
    } cases[] = {
        {"ready", false},      {" Ready", false},   {"Ready ", false}, {"READY", false},
        {"Failed", true},      {"BuildFailed", true}, {"FailedEarly", true},
        {"was Failed!", true}, {"failed", false},
    };
    for (const Case& c : cases) {
        // A status that is not "Ready" keeps the wait going until the third poll says Ready.
        Outcome o = Wait({Status(c.status), Status("Ready")}, 600);
        if (c.fails) {
            EXPECT_EQ(o.status, 1) << c.status;
            EXPECT_EQ(o.err, "Error: waiting for version failed with status: " + c.status + "\n");
            EXPECT_EQ(o.polls, 1);
        } else {
            EXPECT_EQ(o.status, -1) << c.status;
            EXPECT_EQ(o.out, "\tStatus: " + c.status + "...\n");
            EXPECT_EQ(o.polls, 2);
        }
    }
}

TEST_F(VersionWait, LimitIsLookedAtBeforeEachPoll) {
    // One second: one poll, the pause, then the check fails.
    Outcome one = Wait({Status("Building")}, 1);
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.err, "Error: timed out waiting for version\n");
    EXPECT_EQ(one.polls, 1);

    // The default 600 seconds: 120 polls five seconds apart.
    Outcome def = Wait({Status("Building")}, 600);
    EXPECT_EQ(def.status, 1);
    EXPECT_EQ(def.polls, 120);

    // A negative limit has passed already.
    Outcome negative = Wait({Status("Building")}, -5);
    EXPECT_EQ(negative.status, 1);
    EXPECT_LE(negative.polls, 1);
}

TEST_F(VersionWait, ZeroWaitsWithoutLimit) {
    std::deque<util::Result<http::Response>> replies(3000, Status("Building"));
    replies.push_back(Status("Ready"));
    Outcome o = Wait(replies, 0);
    EXPECT_EQ(o.status, -1) << o.err;
    EXPECT_EQ(o.polls, 3001);
    EXPECT_EQ(o.slept, std::chrono::seconds(15000));
}

TEST_F(VersionWait, ReplyStatusIsNotExaminedButTheBodyMustDecode) {
    // An error reply without a "status" member reads as an empty status.
    Outcome notFound = Wait({FakeHttp::Reply(404, R"({"code":404,"message":"no"})"),
                             Status("Ready")},
                            600);
    EXPECT_EQ(notFound.status, -1) << notFound.err;
    EXPECT_EQ(notFound.out, "\tStatus: ...\n");

    // Member names match without regard to case.
    Outcome upper = Wait({FakeHttp::Reply(200, R"({"STATUS":"Ready"})")}, 600);
    EXPECT_EQ(upper.status, -1) << upper.err;

    for (const char* body : {"", "not json", "[1]", R"({"status":5})"}) {
        Outcome o = Wait({FakeHttp::Reply(200, body)}, 600);
        EXPECT_EQ(o.status, 1) << body;
        EXPECT_THAT(o.err, HasSubstr("Error: ")) << body;
        EXPECT_EQ(o.polls, 1) << body;
    }
}

TEST_F(VersionWait, TransportFailureEndsTheWait) {
    Outcome o = Wait({util::Error{"Get \"x\": connection refused"}}, 600);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Error: Get \"x\": connection refused\n");
}

}  // namespace
