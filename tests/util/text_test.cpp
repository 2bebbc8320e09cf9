/*
 * Tests the UTF-8 text helpers through table-driven cases: character counting with invalid bytes,
 * padded table rendering, non-overlapping replacement and fixed-width hex parsing.
 */
#include "util/text.hpp"

#include <gtest/gtest.h>

namespace {

// Each malformed byte counts as one character, so a truncated or overlong sequence adds one per
// byte rather than being skipped.
TEST(CharCount, CountsCodePointsAndInvalidBytesAsOne) {
    struct Case {
        std::string text;
        std::size_t chars;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"h\xC3\xA9llo", 5},              // é is two bytes
        {"\xE2\x96\x88\xE2\x96\x88", 2},  // two block characters
        {"\xF0\x9F\x98\x80", 1},          // one emoji, four bytes
        {"\xFF\xFE", 2},                  // invalid bytes count one each
        {"\xE2\x96", 2},                  // truncated sequence
        {"\xC0\xAF", 2},                  // overlong encoding is not valid
    };
    for (const auto& c : cases) EXPECT_EQ(util::CharCount(c.text), c.chars) << c.text;
}

// Widths count characters, not bytes, plus the gap: column one is max(1, 3)+2 = 5, so "A" gets
// four spaces, and column two is 4+2 = 6, so "x" gets five.
TEST(RenderTable, PadsEveryColumnByCharactersIncludingTheLast) {
    std::string out = util::RenderTable({{"A", "Name"}, {"\xC3\xA9t\xC3\xA9", "x"}}, 2);
    EXPECT_EQ(out,
              "A    Name  \n"
              "\xC3\xA9t\xC3\xA9  x     \n");
}

TEST(RenderTable, ShortRowsArePaddedWithEmptyCells) {
    // The missing cell in {"c"} renders empty, so it still takes width one plus the gap.
    EXPECT_EQ(util::RenderTable({{"a", "b"}, {"c"}}, 1), "a b \nc   \n");
}

TEST(ReplaceAll, ReplacesEveryOccurrenceWithoutRescanning) {
    // Matches do not overlap and output is not rescanned: "aaaa" gives two "aa" hits, each
    // becoming "a"; an empty pattern leaves text unchanged.
    EXPECT_EQ(util::ReplaceAll("aaaa", "aa", "a"), "aa");
    EXPECT_EQ(util::ReplaceAll("x.y.z", ".", ".."), "x..y..z");
    EXPECT_EQ(util::ReplaceAll("abc", "", "z"), "abc");
}

}  // namespace

// Reads exactly count leading digits and ignores what follows; too few digits, a non-digit or a
// value over 32 bits gives nullopt, and count 0 gives 0.
TEST(HexValue, ReadsExactlyTheDigitsAskedFor) {
    struct Case {
        std::string_view text;
        std::size_t count;
        std::optional<std::uint32_t> value;
    };
    const Case cases[] = {
        {"00e9", 4, 0xE9},
        {"D83Dx", 4, 0xD83D},
        {"fFfF", 4, 0xFFFF},
        {"0010FFFF", 8, 0x10FFFF},
        {"ffffffff", 8, 0xFFFFFFFF},
        {"7g", 2, std::nullopt},   // not a digit
        {"abc", 4, std::nullopt},  // too short
        {"-1", 2, std::nullopt},
        {" 1", 2, std::nullopt},
        {"123456789", 9, std::nullopt},  // more than fits
        {"", 0, 0u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::HexValue(c.text, c.count), c.value) << c.text << " " << c.count;
    }
}
