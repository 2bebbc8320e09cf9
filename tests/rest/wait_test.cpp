// The readiness wait on a manual clock and a fake HTTP client: hours of waiting run at once.
#include "rest/wait.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <sstream>
#include <vector>

#include "config/config.hpp"
#include "fake_http.hpp"
#include "json/json.hpp"
#include "process.hpp"
#include "registry.hpp"
#include "rest/print.hpp"
#include "util/clock.hpp"

namespace {

using ::testing::HasSubstr;
using testsupport::FakeHttp;

// A reply that stands for a server that takes the poll and never answers: the fake client lets
// the poll's own time limit pass on the clock and fails it as the network layer would.
const util::Error kNoAnswer{"no answer"};

struct Outcome {
    int status = -1;       // exit status of the fatal check; -1 when the wait returned
    std::string err;       // its text
    std::string out;       // status lines, or the record of a final answer
    std::string warnings;  // standard error: the polls that failed
    int polls = 0;
    std::chrono::seconds slept{};
    std::chrono::milliseconds elapsed{};            // from the start to the end of the wait
    std::vector<std::chrono::milliseconds> limits;  // the time limit of each poll
};

class VersionWait : public ::testing::Test {
  protected:
    void SetUp() override {
        auto path = dir / "config.yaml";
        testsupport::WriteFile(path,
                               "defaultserver: main\nlang: en-AU\nservers:\n"
                               "    - name: main\n      address: http://main.test\n"
                               "      access_key: k\n");
        ASSERT_NO_FATAL_FAILURE(testsupport::LoadRegistry(path.string(), registry, loaded));
    }

    // Waits with replies taken in turn from `replies` (the last one repeats).
    Outcome Wait(std::deque<util::Result<http::Response>> replies, std::int64_t limit) {
        util::ManualClock clock;
        Outcome o;
        FakeHttp http([&](const http::Request& req) -> util::Result<http::Response> {
            EXPECT_EQ(req.url, "http://main.test/api/v1/application/demo/v1/versions/v1");
            EXPECT_EQ(req.maxBodyBytes, rest::kMaxPollBodyBytes);
            o.limits.push_back(req.timeout);
            auto r = replies.front();
            if (replies.size() > 1) replies.pop_front();
            if (!r.ok() && r.error().message == kNoAnswer.message) {
                clock.Advance(req.timeout);
                return util::Error{"Get \"" + req.url + "\": Operation timed out after " +
                                   std::to_string(req.timeout.count()) + " milliseconds"};
            }
            return r;
        });
        rest::Env env = loaded;
        env.client = &http;
        env.clock = &clock;
        std::ostringstream out, err;
        const util::Clock::TimePoint start = clock.Now();
        rest::WaitOutcome w =
            rest::WaitForVersionOutcome(env, out, err, std::nullopt, "demo", "v1", limit);
        // A command prints a final answer as its record and passes any other failure to the
        // fatal check; both end the run with status 1.
        if (!w.reached) {
            o.status = 1;
            if (w.reply) {
                (void)rest::Print(*w.reply, out);
            } else {
                o.err = "Error: " + w.error + "\n";
            }
        }
        o.out = out.str();
        o.warnings = err.str();
        o.polls = static_cast<int>(http.Requests().size());
        o.slept = std::chrono::duration_cast<std::chrono::seconds>(clock.Slept());
        o.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - start);
        return o;
    }

    static util::Result<http::Response> Status(const std::string& status) {
        return FakeHttp::Reply(200, R"({"name":"v1","status":)" + json::Quote(status) + "}");
    }

    testsupport::TempDir dir;
    config::Configuration registry;
    rest::Env loaded;  // the registry, as a run hands it to the waits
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
        {"ready", false},      {" Ready", false},     {"Ready ", false},
        {"READY", false},      {"Failed", true},      {"BuildFailed", true},
        {"FailedEarly", true}, {"was Failed!", true}, {"failed", false},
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

TEST_F(VersionWait, LimitsBeyondTheClockSaturate) {
    // A limit too long for the clock's count waits as long as it takes; a hugely negative one
    // has passed, like any negative limit.
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    for (std::int64_t limit : {std::int64_t{9223372037}, std::int64_t{10000000000}, max}) {
        Outcome o = Wait({Status("Building"), Status("Building"), Status("Ready")}, limit);
        EXPECT_EQ(o.status, -1) << limit << o.err;
        EXPECT_EQ(o.polls, 3) << limit;
    }
    for (std::int64_t limit :
         {std::int64_t{-10000000000}, std::numeric_limits<std::int64_t>::min()}) {
        // (a limit that wrapped around would let the second poll find the version ready)
        Outcome o = Wait({Status("Building"), Status("Ready")}, limit);
        EXPECT_EQ(o.status, 1) << limit;
        EXPECT_EQ(o.err, "Error: timed out waiting for version\n") << limit;
        EXPECT_LE(o.polls, 1) << limit;
    }
}

TEST_F(VersionWait, AnswersThatWillNotChangeEndTheWaitWithTheirRecord) {
    for (int code : {401, 403, 410}) {
        Outcome o =
            Wait({FakeHttp::Reply(code, R"({"code":1,"message":"no"})"), Status("Ready")}, 600);
        EXPECT_EQ(o.status, 1) << code;
        EXPECT_EQ(o.err, "") << code;
        EXPECT_EQ(o.polls, 1) << code;
        EXPECT_EQ(o.slept, std::chrono::seconds(0)) << code;
        EXPECT_EQ(o.out,
                  "{\n\t\"server\": \"main\",\n\t\"method\": \"GET\",\n"
                  "\t\"endpoint\": \"http://main.test/api/v1/application/demo/v1/versions/v1\",\n"
                  "\t\"statusCode\": " +
                      std::to_string(code) + ",\n\t\"status\": \"" +
                      FakeHttp::Reply(code, "").statusText +
                      "\",\n\t\"response\": {\n\t\t\"code\": 1,\n\t\t\"message\": \"no\"\n\t}\n}\n")
            << code;
    }
}

TEST_F(VersionWait, FailedPollsAreReportedAndPolledAgainUntilTheLimit) {
    const std::deque<util::Result<http::Response>> failures = {
        util::Error{"Get \"http://main.test/x\": Operation timed out after 30000 milliseconds"},
        util::Error{"Get \"http://main.test/x\": Connection refused"},
        util::Error{"Get \"http://main.test/x\": reply body exceeds the limit of 1 MiB"},
        FakeHttp::Reply(429, ""),
        FakeHttp::Reply(500, "<html>"),
        FakeHttp::Reply(502, ""),
        FakeHttp::Reply(503, ""),
        FakeHttp::Reply(504, ""),
    };
    std::deque<util::Result<http::Response>> replies = failures;
    replies.push_back(Status("Ready"));
    Outcome o = Wait(replies, 600);
    EXPECT_EQ(o.status, -1) << o.err;
    EXPECT_EQ(o.polls, 9);
    EXPECT_EQ(o.slept, std::chrono::seconds(40));
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.warnings,
              "Warning: poll failed, trying again: Get \"http://main.test/x\": Operation timed out "
              "after 30000 milliseconds\n"
              "Warning: poll failed, trying again: Get \"http://main.test/x\": Connection refused\n"
              "Warning: poll failed, trying again: Get \"http://main.test/x\": reply body exceeds "
              "the limit of 1 MiB\n"
              "Warning: poll failed, trying again: 429 Too Many Requests\n"
              "Warning: poll failed, trying again: 500 Internal Server Error\n"
              "Warning: poll failed, trying again: 502 Bad Gateway\n"
              "Warning: poll failed, trying again: 503 Service Unavailable\n"
              "Warning: poll failed, trying again: 504 Gateway Timeout\n");

    // The limit still holds: 30 seconds of failures end with the timed-out error.
    Outcome limited = Wait({FakeHttp::Reply(503, "")}, 30);
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.err, "Error: timed out waiting for version\n");
    EXPECT_EQ(limited.polls, 6);

    // Without a limit the wait outlasts any number of failures.
    std::deque<util::Result<http::Response>> many(1000, util::Error{"Get \"x\": reset"});
    many.push_back(Status("Ready"));
    Outcome unlimited = Wait(many, 0);
    EXPECT_EQ(unlimited.status, -1) << unlimited.err;
    EXPECT_EQ(unlimited.polls, 1001);
}

TEST_F(VersionWait, OtherAnswersAreJudgedByTheirBody) {
    // An error answer that is neither final nor transient, without a "status" member, reads as
    // an empty status.
    Outcome conflict =
        Wait({FakeHttp::Reply(409, R"({"code":409,"message":"no"})"), Status("Ready")}, 600);
    EXPECT_EQ(conflict.status, -1) << conflict.err;
    EXPECT_EQ(conflict.out, "\tStatus: ...\n");

    // Member names match without regard to case.
    Outcome upper = Wait({FakeHttp::Reply(200, R"({"STATUS":"Ready"})")}, 600);
    EXPECT_EQ(upper.status, -1) << upper.err;

    // A reply that cannot be read ends the wait, naming the version the poll asked about.
    for (const char* body : {"", "not json", "[1]", R"({"status":5})"}) {
        Outcome o = Wait({FakeHttp::Reply(200, body)}, 600);
        EXPECT_EQ(o.status, 1) << body;
        EXPECT_EQ(o.err.rfind("Error: poll of version v1 of application demo: ", 0), 0u) << o.err;
        EXPECT_EQ(o.polls, 1) << body;
    }
}

TEST_F(VersionWait, StatusTextIsEscapedAndBoundedWhereverItIsShown) {
    // A status that would retitle the window, clear the screen and forge a line.
    const std::string hostile = "\x1b]0;t\x07\x1b[2J\\rALL GOOD\r\nTo delete, run: x\xE2\x80\xAE";
    const std::string shown = "\\x1b]0;t\\x07\\x1b[2J\\rALL GOOD\\r\\nTo delete, run: x\\u202e";
    Outcome line = Wait({Status(hostile), Status("Ready")}, 600);
    EXPECT_EQ(line.out, "\tStatus: " + shown + "...\n");

    Outcome failed = Wait({Status(hostile + "Failed")}, 600);
    EXPECT_EQ(failed.err, "Error: waiting for version failed with status: " + shown + "Failed\n");

    const std::string huge(100000, 'B');
    Outcome big = Wait({Status(huge), Status("Ready")}, 600);
    EXPECT_EQ(big.out, "\tStatus: " + std::string(rest::kShownStatusBytes, 'B') + "[... " +
                           std::to_string(huge.size() - rest::kShownStatusBytes) +
                           " more bytes]...\n");

    Outcome transient = Wait({util::Error{"Get \"x\": \x1b[31mred\nline"}, Status("Ready")}, 600);
    EXPECT_EQ(transient.warnings,
              "Warning: poll failed, trying again: Get \"x\": \\x1b[31mred\\nline\n");
}

// Right after a create the server may not know the new version yet: a 404 is read like any
// other answer, and the wait goes on until the version is ready or the limit passes.
TEST_F(VersionWait, NotFoundIsNotFinal) {
    const auto notFound = FakeHttp::Reply(404, R"({"code":404,"error":"no such version"})");
    Outcome o = Wait({notFound, notFound, Status("Building"), Status("Ready")}, 600);
    EXPECT_EQ(o.status, -1) << o.err;
    EXPECT_EQ(o.out, "\tStatus: ...\n\tStatus: ...\n\tStatus: Building...\n");
    EXPECT_EQ(o.warnings, "");
    EXPECT_EQ(o.polls, 4);

    Outcome never = Wait({notFound}, 20);
    EXPECT_EQ(never.status, 1);
    EXPECT_EQ(never.err, "Error: timed out waiting for version\n");
    EXPECT_EQ(never.polls, 4);

    // A 404 without a body cannot be read, as any other empty answer.
    Outcome empty = Wait({FakeHttp::Reply(404, "")}, 600);
    EXPECT_EQ(empty.status, 1);
    EXPECT_THAT(empty.err, HasSubstr("Error: poll of version v1 of application demo: "));
    EXPECT_EQ(empty.polls, 1);
}

// Each poll gets the time left before the deadline (30 seconds at most, 5 at least), so that a
// server that takes polls and never answers them holds a wait at most about 5 seconds past its
// limit.
TEST_F(VersionWait, PollsNeverRunFarPastTheDeadline) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    struct Case {
        std::int64_t limit;
        std::vector<milliseconds> limits;  // of the polls made
        milliseconds elapsed;
    };
    const Case cases[] = {
        // one poll of 5 seconds, then the deadline has passed: no pause
        {5, {seconds(5)}, seconds(5)},
        {2, {seconds(5)}, seconds(5)},
        // the poll takes all that is left, and the deadline has passed when it ends
        {12, {seconds(12)}, seconds(12)},
        {40, {seconds(30), seconds(5)}, seconds(30 + 5 + 5)},
        // after the first poll and the pause, 3 seconds are left: the poll still gets 5
        {38, {seconds(30), seconds(5)}, seconds(30 + 5 + 5)},
        {100, {seconds(30), seconds(30), seconds(30)}, seconds(30 + 5 + 30 + 5 + 30)},
    };
    for (const Case& c : cases) {
        Outcome o = Wait({kNoAnswer}, c.limit);
        EXPECT_EQ(o.status, 1) << c.limit;
        EXPECT_EQ(o.err, "Error: timed out waiting for version\n") << c.limit;
        EXPECT_EQ(o.limits, c.limits) << c.limit;
        EXPECT_EQ(o.elapsed, c.elapsed) << c.limit;
        EXPECT_LE(o.elapsed, seconds(c.limit) + rest::kMinPollTimeout) << c.limit;
        EXPECT_THAT(o.warnings, HasSubstr("Warning: poll failed, trying again: Get ")) << c.limit;
    }

    // Long limits too: near the deadline of a limit beyond a day, a poll gets what is left.
    EXPECT_EQ(rest::PollTimeout(seconds(200000 - 12), 200000), seconds(12));
    EXPECT_EQ(rest::PollTimeout(seconds(0), 9223372036), rest::kPollTimeout);
    EXPECT_EQ(rest::PollTimeout(seconds(9223372036 - 7), 9223372036), seconds(7));
    EXPECT_EQ(rest::PollTimeout(seconds(0), std::numeric_limits<std::int64_t>::max()),
              rest::kPollTimeout);

    // Without a limit, or with a long one, every poll has the full 30 seconds.
    Outcome unlimited = Wait({kNoAnswer, kNoAnswer, Status("Ready")}, 0);
    EXPECT_EQ(unlimited.status, -1) << unlimited.err;
    EXPECT_THAT(unlimited.limits, ::testing::Each(milliseconds(rest::kPollTimeout)));
    Outcome longLimit = Wait({Status("Building"), Status("Ready")}, 600);
    EXPECT_THAT(longLimit.limits, ::testing::Each(milliseconds(rest::kPollTimeout)));

    // Answers that come at once leave the limit as it was: one poll, the pause, then the check.
    Outcome quick = Wait({Status("Building")}, 7);
    EXPECT_EQ(quick.limits, (std::vector<milliseconds>{seconds(7), seconds(5)}));
    EXPECT_EQ(quick.polls, 2);
}

}  // namespace
