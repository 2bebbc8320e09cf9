// Quoting and number/boolean parsing as they appear in flag errors and help defaults.
#include "cli/textconv.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(Quote, EscapesLikeCommandLineErrors) {
    struct Case {
        std::string in, want;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"tab\tnl\ncr\r", R"("tab\tnl\ncr\r")"},
        {std::string("nul\0x", 5), R"("nul\x00x")"},
        {"\x7f", R"("\x7f")"},
        {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // printable: as is
        {"\xff", R"("\xff")"},                                         // invalid UTF-8
        {"\xc2\xa0", R"("\u00a0")"},                                   // no-break space
        {"\xef\xbb\xbf", R"("\ufeff")"},                               // byte order mark
        {"\xf3\xb0\x80\x80", R"("\U000f0000")"},                       // private use
    };
    for (const auto& c : cases) EXPECT_EQ(cli::Quote(c.in), c.want) << c.in;
}

// Single quotes are used, so a single quote inside is escaped and a double quote is not.
TEST(Quote, SingleCharacters) {
    EXPECT_EQ(cli::QuoteChar('x'), "'x'");
    EXPECT_EQ(cli::QuoteChar('\''), R"('\'')");
    EXPECT_EQ(cli::QuoteChar('"'), "'\"'");
    EXPECT_EQ(cli::QuoteChar('\n'), R"('\n')");
    EXPECT_EQ(cli::QuoteChar(0x01), R"('\x01')");
    // A single byte of 0x80 or more is taken as a code point and written back as its two UTF-8
    // bytes.
    EXPECT_EQ(cli::QuoteChar(0xe9), "'\xc3\xa9'");  // the byte read as U+00E9
}

// Words are joined by one space inside brackets. A word is backquoted unless it holds a backquote
// or a control character other than a tab; then it is double-quoted with escapes, as "x\ny" shows,
// while the tab of "t\tb" stays raw between backquotes.
TEST(Quote, WordLists) {
    EXPECT_EQ(cli::QuoteWords({}), "[]");
    EXPECT_EQ(cli::QuoteWords({"foo"}), "[`foo`]");
    EXPECT_EQ(cli::QuoteWords({"foo", "bar baz"}), "[`foo` `bar baz`]");
    EXPECT_EQ(cli::QuoteWords({"a`b", "x\ny", "t\tb"}), "[\"a`b\" \"x\\ny\" `t\tb`]");
}

// A leading 0 alone means octal (017 = 15), and so does 0o. 0x and 0b give hex and binary. An
// underscore may stand between digits and right after a base prefix. Both int64 extremes parse
// exactly.
TEST(ParseInt64, AcceptsDecimalAndPrefixedForms) {
    struct Case {
        std::string in;
        std::int64_t want;
    };
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+7", 7},
        {"0x1F", 31},
        {"0X1f", 31},
        {"017", 15},
        {"0o17", 15},
        {"0b101", 5},
        {"1_000", 1000},
        {"0x_ff", 255},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) {
        // The result is an expected-like value: ok() tells success, `*r` holds the number and
        // error() holds the reason.
        auto r = cli::ParseInt64(c.in);
        ASSERT_TRUE(r.ok()) << c.in << ": " << r.error().message;
        EXPECT_EQ(*r, c.want) << c.in;
    }
}

// The reason is what a user reads after `invalid argument "<text>" for "<flag>" flag: `, so it
// speaks of numbers, never of the parser behind it.
TEST(ParseInt64, RefusalsSayWhyInPlainWords) {
    const std::string notNumber = "not a whole number";
    const std::string octal = "not a whole number: after a leading 0 the digits are octal, 0 to 7";
    const std::string range =
        "out of range: the number must lie between -9223372036854775808 and 9223372036854775807";
    struct Case {
        std::string in, reason;
    };
    // "0b2" gets the plain reason, not the octal one, because `b` names the base. "08" and "-019"
    // get the octal reason. 20 nines exceed the 19-digit maximum, so the range reason is given
    // before the parser ever reaches the x.
    const Case cases[] = {
        {"", notNumber},
        {"x", notNumber},
        {"+", notNumber},
        {"1.5", notNumber},
        {" 1", notNumber},
        {"0x", notNumber},
        {"0b2", notNumber},  // a prefix that says its base is no leading 0
        {"0o8", notNumber},
        {"08", octal},
        {"-019", octal},
        {"0a", notNumber},  // not a digit at all
        {"1__0", notNumber},
        {"_1", notNumber},
        {"1_", notNumber},
        {"9223372036854775808", range},
        {"-9223372036854775809", range},
        {"99999999999999999999x", range},  // overflow is seen before the x
    };
    for (const auto& c : cases) {
        auto r = cli::ParseInt64(c.in);
        ASSERT_FALSE(r.ok()) << c.in;
        EXPECT_EQ(r.error().message, c.reason) << c.in;
    }
}

// Only three casings of each word are accepted: all lower, all upper, and a capital first letter.
// Mixed casings such as "tRUE" are refused, and so are surrounding blanks.
TEST(ParseBool, AcceptsTheUsualSpellingsOnly) {
    for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
        auto r = cli::ParseBool(t);
        ASSERT_TRUE(r.ok()) << t;
        EXPECT_TRUE(*r) << t;
    }
    for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
        auto r = cli::ParseBool(f);
        ASSERT_TRUE(r.ok()) << f;
        EXPECT_FALSE(*r) << f;
    }
    for (const char* bad : {"", "yes", "tRUE", "2", " true"}) {
        auto r = cli::ParseBool(bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error().message, "not a boolean: use true or false") << bad;
    }
}

}  // namespace
