/*
 * Checks UTF-8 decoding, encoding and quoting: DecodeRune must reject overlong, surrogate,
 * out-of-range and truncated forms, AppendUtf8 output must decode back to its code point, and
 * Quote must escape what it cannot pass through.
 */
#include <gtest/gtest.h>

#include "util/quote.hpp"
#include "util/utf8.hpp"

namespace {

// Every rejected input reports U+FFFD, size 1 and valid false, so callers advance one byte; only
// the flag separates this from a real encoded U+FFFD.
TEST(DecodeRune, AcceptsOnlyWellFormedSequences) {
    struct Case {
        std::string bytes;
        char32_t value;
        std::size_t size;
        bool valid;
    } cases[] = {
        {"A", U'A', 1, true},
        {"\xC3\xA9", 0xE9, 2, true},
        {"\xE2\x82\xAC", 0x20AC, 3, true},
        {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
        {"\xEF\xBF\xBD", 0xFFFD, 3, true},       // an encoded U+FFFD is a valid character
        {"\xC0\xAF", 0xFFFD, 1, false},          // overlong
        {"\xE0\x80\xAF", 0xFFFD, 1, false},      // overlong three-byte form
        {"\xED\xA0\x80", 0xFFFD, 1, false},      // encoded surrogate
        {"\xF4\x90\x80\x80", 0xFFFD, 1, false},  // above U+10FFFF
        {"\xE2\x82", 0xFFFD, 1, false},          // truncated
        {"\x80", 0xFFFD, 1, false},              // stray continuation byte
        {"\xFF", 0xFFFD, 1, false},
    };
    for (const auto& c : cases) {
        util::Rune r = util::DecodeRune(c.bytes);
        EXPECT_EQ(r.value, c.value) << c.bytes;
        EXPECT_EQ(r.size, c.size) << c.bytes;
        EXPECT_EQ(r.valid, c.valid) << c.bytes;
    }
}

TEST(AppendUtf8, RoundTripsThroughDecodeRune) {
    // These code points sit on each side of the one-, two-, three- and four-byte encoding
    // boundaries.
    for (char32_t cp : {U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xFFFF', U'\x10000', U'\x10FFFF'}) {
        std::string s;
        util::AppendUtf8(s, cp);
        util::Rune r = util::DecodeRune(s);
        EXPECT_TRUE(r.valid);
        EXPECT_EQ(r.value, cp);
        // Size must equal the whole appended string, showing one complete sequence was written and
        // nothing extra.
        EXPECT_EQ(r.size, s.size());
    }
}

TEST(Quote, EscapesLikeADoubleQuotedLiteral) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://h/a", R"("http://h/a")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"t\tn\nr\r", R"("t\tn\nr\r")"},
        {std::string("nul\0x", 5), R"("nul\x00x")"},
        {"\x7f", R"("\x7f")"},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // valid UTF-8 stays
        {"bad\xff", R"("bad\xff")"},         // invalid byte
        {"\xc0\xaf", R"("\xc0\xaf")"},       // overlong form
        {"\xe2\x80\xa8", R"("\u2028")"},     // line separator
        {"\xef\xbb\xbf", R"("\ufeff")"},     // byte-order mark
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(util::Quote(in), want) << in;
}

}  // namespace
