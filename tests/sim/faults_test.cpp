/*
 * Tests the parsing of --fail and --late rules, the glob matching of request paths, and the way
 * FaultInjector goes through its rules in order. A rule is METHOD:PATTERN:VALUE with an optional
 * :COUNT. The cases show that the method is upper-cased, a leading slash on the pattern is
 * dropped, and a colon inside the pattern is kept because the value and count are read from the
 * end. Each refusal message must quote the rule text, and ParseLateRule's message must also name
 * --late.
 */
#include "sim/faults.hpp"

#include <gtest/gtest.h>

namespace {

// The defaults fill in the fields that a case expected to fail does not need.
struct RuleCase {
    const char* text;  // the rule as written on the command line
    bool ok;
    const char* method = "";
    const char* pattern = "";
    int status = 0;
    // std::nullopt stands for a rule with no count. The FaultInjector tests show such a rule is
    // never used up.
    std::optional<std::uint64_t> count = std::nullopt;
};

TEST(FaultRule, Parses) {
    // The status must lie between 200 and 599 (300 passes; 199 and 600 fail). The method must be
    // letters or "*", neither the method nor the pattern may be empty, and a count of 0 is
    // refused.
    const RuleCase cases[] = {
        {"POST:v1/application:500", true, "POST", "v1/application", 500},
        {"post:v1/application:409:2", true, "POST", "v1/application", 409, 2},
        {"*:*:503", true, "*", "*", 503},
        {"GET:/v1/healthz:300", true, "GET", "v1/healthz", 300},
        {"GET:a:b:404", true, "GET", "a:b", 404},
        {"GET:a:b:404:1", true, "GET", "a:b", 404, 1},
        {"GET:v1/x", false},
        {"GET::500", false},
        {":v1/x:500", false},
        {"G3T:v1/x:500", false},
        {"GET:v1/x:abc", false},
        {"GET:v1/x:199", false},
        {"GET:v1/x:600", false},
        {"GET:v1/x:500:0", false},
    };
    for (const auto& c : cases) {
        // Each refusal must quote the rule text, so a user can see which --fail argument was
        // wrong.
        auto r = sim::ParseFaultRule(c.text);
        ASSERT_EQ(r.ok(), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_NE(r.error().message.find(c.text), std::string::npos) << c.text;
            continue;
        }
        EXPECT_EQ(r->method, c.method) << c.text;
        EXPECT_EQ(r->pattern, c.pattern) << c.text;
        EXPECT_EQ(r->status, c.status) << c.text;
        EXPECT_EQ(r->count, c.count) << c.text;
    }
}

TEST(FaultRule, GlobMatch) {
    struct Case {
        const char* pattern;
        const char* text;  // the rule as written on the command line
        bool match;
    };
    // "?" matches exactly one character and "*" matches any run of characters, including none. An
    // empty pattern matches only the empty text.
    const Case cases[] = {
        {"v1/application", "v1/application", true},
        {"v1/application", "v1/application/x", false},
        {"v1/application*", "v1/application/x", true},
        {"v1/application/*/v1/versions/*", "v1/application/demo/v1/versions/latest", true},
        {"v1/application/*/v1/versions/*", "v1/application/demo/v1/versions", false},
        {"*healthz", "v1/healthz", true},
        {"v?/healthz", "v1/healthz", true},
        {"v?/healthz", "v12/healthz", false},
        {"*", "", true},
        {"", "", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sim::GlobMatch(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
    }
}

TEST(FaultInjector, CountsDownAndFallsThroughToLaterRules) {
    sim::FaultInjector f(
        {*sim::ParseFaultRule("POST:v1/application:500:2"), *sim::ParseFaultRule("*:v1/*:503")});
    EXPECT_EQ(f.Match("GET", "v2/x"), std::nullopt);
    EXPECT_EQ(f.Match("POST", "v1/application"), 500);
    EXPECT_EQ(f.Match("POST", "v1/application"), 500);
    // The first rule is used up; the unlimited second one takes over for good.
    EXPECT_EQ(f.Match("POST", "v1/application"), 503);
    EXPECT_EQ(f.Match("POST", "v1/application"), 503);
    // GET also reaches the second rule, because that rule's method is "*".
    EXPECT_EQ(f.Match("GET", "v1/healthz"), 503);
}

TEST(FaultInjector, MethodMustMatch) {
    sim::FaultInjector f({*sim::ParseFaultRule("DELETE:v1/application/*:409:1")});
    EXPECT_EQ(f.Match("GET", "v1/application/demo"), std::nullopt);
    EXPECT_EQ(f.Match("DELETE", "v1/application/demo"), 409);
    // The count of 1 is used up by the first DELETE, so the same request then passes untouched.
    EXPECT_EQ(f.Match("DELETE", "v1/application/demo"), std::nullopt);
}

TEST(LateRule, Parses) {
    using std::chrono::milliseconds;
    struct Case {
        const char* text;
        bool ok;
        const char* method = "";
        const char* pattern = "";
        milliseconds late{0};
        std::optional<std::uint64_t> count = std::nullopt;
    };
    // The delay is given in seconds, with an optional fraction, and stored as milliseconds: 75
    // becomes 75000 and 0.25 becomes 250. Up to 86400 seconds (one day) is accepted, but 86400.5,
    // negative numbers, a leading dot, an exponent, nan and a count of 0 are refused.
    const Case cases[] = {
        {"POST:v1/application/*/v1/versions/*:75", true, "POST", "v1/application/*/v1/versions/*",
         milliseconds(75000)},
        {"get:v1/x:0.25:2", true, "GET", "v1/x", milliseconds(250), 2},
        {"*:a:b:0", true, "*", "a:b", milliseconds(0)},
        {"GET:a:b:1.5:3", true, "GET", "a:b", milliseconds(1500), 3},
        {"GET:v1/x:86400", true, "GET", "v1/x", milliseconds(86400000)},
        {"GET:v1/x:86400.5", false},
        {"GET:v1/x:-1", false},
        {"GET:v1/x:.5", false},
        {"GET:v1/x:1e3", false},
        {"GET:v1/x:nan", false},
        {"GET:v1/x:1:0", false},
        {"GET:v1/x", false},
        {"GET::5", false},
    };
    for (const Case& c : cases) {
        auto r = sim::ParseLateRule(c.text);
        ASSERT_EQ(r.ok(), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_NE(r.error().message.find(c.text), std::string::npos) << c.text;
            // The message must also name the --late flag, so it is clear which option the text
            // came from.
            EXPECT_NE(r.error().message.find("--late"), std::string::npos) << c.text;
            continue;
        }
        EXPECT_EQ(r->method, c.method) << c.text;
        EXPECT_EQ(r->pattern, c.pattern) << c.text;
        EXPECT_EQ(r->late, c.late) << c.text;
        EXPECT_EQ(r->count, c.count) << c.text;
    }
}

}  // namespace
