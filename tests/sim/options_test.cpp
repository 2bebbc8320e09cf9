/*
 * Tests command-line parsing of the emulator options. It covers the defaults with no arguments,
 * both the "--opt value" and "--opt=value" spellings, repeated options, arguments that must be
 * refused, and a usage text that names every option. ParseOptions returns a result that reports
 * ok(), gives the options through -> and gives error().message on failure.
 */
#include "sim/options.hpp"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(Options, Defaults) {
    auto o = sim::ParseOptions({});
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(o->address, "127.0.0.1");
    EXPECT_EQ(o->port, 8080);
    EXPECT_EQ(o->delay, std::chrono::milliseconds(3000));
    EXPECT_TRUE(o->accessKey.empty());
    EXPECT_FALSE(o->quiet);
    EXPECT_TRUE(o->failures.empty());
}

TEST(Options, ValuesInBothSpellings) {
    // --delay and the last field of --late are in seconds, possibly fractional: 0.25 becomes 250
    // ms, 75 becomes 75000 ms and 0.5 becomes 500 ms. The access key keeps its ':', and each
    // --fail or --late adds an entry.
    auto o = sim::ParseOptions({"--address", "::1", "--port=0", "--delay", "0.25",
                                "--access-key=k:ey", "--quiet", "--fail", "GET:v1/healthz:503:1",
                                "--fail=*:*:500", "--late", "POST:v1/x:75:1", "--late=*:*:0.5",
                                "--tls-cert", "c.pem", "--tls-key", "k.pem"});
    ASSERT_TRUE(o.ok()) << o.error().message;
    EXPECT_EQ(o->address, "::1");
    EXPECT_EQ(o->port, 0);
    EXPECT_EQ(o->delay, std::chrono::milliseconds(250));
    EXPECT_EQ(o->accessKey, "k:ey");
    EXPECT_TRUE(o->quiet);
    ASSERT_EQ(o->failures.size(), 2u);
    EXPECT_EQ(o->failures[0].status, 503);
    EXPECT_EQ(o->failures[1].pattern, "*");
    ASSERT_EQ(o->lateAnswers.size(), 2u);
    EXPECT_EQ(o->lateAnswers[0].late, std::chrono::milliseconds(75000));
    EXPECT_EQ(o->lateAnswers[1].late, std::chrono::milliseconds(500));
    EXPECT_EQ(o->tlsCert, "c.pem");
    EXPECT_EQ(o->tlsKey, "k.pem");
}

TEST(Options, LastValueWins) {
    // "2" seconds from the second --delay overrides the first, giving 2000 ms.
    auto o = sim::ParseOptions({"--delay", "0", "--delay", "2"});
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(o->delay, std::chrono::milliseconds(2000));
}

TEST(Options, Errors) {
    // Covers unknown or short options and positionals, a missing or out-of-range port, delays that
    // are negative, not numbers, NaN or too large, empty key and address values, bad --fail and
    // --late specs, and a certificate or key given without the other.
    const Args cases[] = {
        {"--bogus"},
        {"-x"},
        {"positional"},
        {"--port"},
        {"--port", "65536"},
        {"--port", "-1"},
        {"--port", "80x"},
        {"--delay", "-1"},
        {"--delay", "abc"},
        {"--delay", "nan"},
        {"--delay", "1e9"},
        {"--access-key", ""},
        {"--fail", "GET:x"},
        {"--late", "GET:x:soon"},
        {"--tls-cert", "c.pem"},
        {"--tls-key", "k.pem"},
        {"--address="},
    };
    for (const auto& args : cases) {
        EXPECT_FALSE(sim::ParseOptions(args).ok()) << ::testing::PrintToString(args);
    }
}

// The environment variable is checked too, so the usage text must mention the access key's other
// source.
TEST(Options, UsageNamesEveryOption) {
    std::string usage = sim::Usage();
    for (const char* opt :
         {"--address", "--port", "--access-key", "VRX_SIM_ACCESS_KEY", "--delay", "--fail",
          "--late", "--tls-cert", "--tls-key", "--quiet", "--version", "--help"}) {
        EXPECT_NE(usage.find(opt), std::string::npos) << opt;
    }
}

}  // namespace
