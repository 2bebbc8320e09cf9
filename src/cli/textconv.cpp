/*
 * Converts flag text for the command line: it quotes a word list for display, parses signed 64-bit
 * integers (with sign, base prefixes and digit underscores), and parses and prints booleans.
 * ParseInt64 reads the digits once, left to right. Only when it met an underscore does it check
 * their placement with UnderscoresOK on the whole original text. Refusals are util::Error values
 * holding one of the fixed reason strings below.
 */
#include "cli/textconv.hpp"

#include <cstdint>
#include <limits>

#include "util/utf8.hpp"

namespace cli {
namespace {

// A word fits in backquotes when it holds no backquote, no DEL, no control byte other than tab and
// no undecodable single byte. Characters of more than one byte are accepted unless they are
// U+FEFF. So "a b" passes and "a`b" does not.
bool CanBackquote(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        util::Rune rune = util::DecodeRune(s, i);
        i += rune.size;
        char32_t r = rune.value;
        if (rune.size > 1) {
            if (r == 0xFEFF) return false;
            continue;
        }
        if (!rune.valid) return false;
        if ((r < ' ' && r != '\t') || r == '`' || r == 0x7F) return false;
    }
    return true;
}

// The reasons a flag value is refused, as the line "invalid argument ... flag: <reason>" shows
// them to the user.
constexpr std::string_view kNotWholeNumber = "not a whole number";
constexpr std::string_view kNotOctal =
    "not a whole number: after a leading 0 the digits are octal, 0 to 7";
constexpr std::string_view kOutOfRange =
    "out of range: the number must lie between -9223372036854775808 and 9223372036854775807";
constexpr std::string_view kNotBoolean = "not a boolean: use true or false";

// Only ASCII letters land in 'a' to 'z' after this, so the letter tests that use it stay exact.
char Lower(char c) { return static_cast<char>(c | 0x20); }

// Underscores must stand between digits, or between a base prefix and a digit.
bool UnderscoresOK(std::string_view s) {
    // An underscore needs a digit or base prefix right before it and a digit after it. So 1_000
    // and 0x_ff pass, while _1, 1__0 and 1_ fail.
    char saw = '^';  // '^' start, '0' digit or prefix, '_' underscore, '!' anything else
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    std::size_t i = 0;
    bool hex = false;
    if (s.size() >= 2 && s[0] == '0' &&
        (Lower(s[1]) == 'b' || Lower(s[1]) == 'o' || Lower(s[1]) == 'x')) {
        i = 2;
        saw = '0';
        hex = Lower(s[1]) == 'x';
    }
    for (; i < s.size(); ++i) {
        char c = s[i];
        if ((c >= '0' && c <= '9') || (hex && Lower(c) >= 'a' && Lower(c) <= 'f')) {
            saw = '0';
            continue;
        }
        if (c == '_') {
            if (saw != '0') return false;
            saw = '_';
            continue;
        }
        if (saw == '_') return false;
        saw = '!';
    }
    return saw != '_';
}

}  // namespace

// An empty list gives "[]"; words that cannot take backquotes use Quote's form instead.
std::string QuoteWords(const std::vector<std::string>& words) {
    std::string out = "[";
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ' ';
        out += CanBackquote(words[i]) ? "`" + words[i] + "`" : Quote(words[i]);
    }
    out += ']';
    return out;
}

util::Result<std::int64_t> ParseInt64(std::string_view text) {
    const auto refused = [](std::string_view why) { return util::Error{std::string(why)}; };
    std::string_view s = text;
    if (s.empty()) return refused(kNotWholeNumber);
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return refused(kNotWholeNumber);

    unsigned base = 10;
    bool leadingZero = false;  // octal by a lone leading 0, not by "0o"
    // A leading 0 followed by b, o or x, and at least one more character, selects base 2, 8 or 16.
    // Any other leading 0 means octal: "010" is 8, "09" gets kNotOctal, and "0x" alone is refused
    // as not a whole number. "0" on its own is 0.
    if (s[0] == '0') {
        if (s.size() >= 3 && Lower(s[1]) == 'b') {
            base = 2;
            s.remove_prefix(2);
        } else if (s.size() >= 3 && Lower(s[1]) == 'o') {
            base = 8;
            s.remove_prefix(2);
        } else if (s.size() >= 3 && Lower(s[1]) == 'x') {
            base = 16;
            s.remove_prefix(2);
        } else {
            base = 8;
            leadingZero = true;
            s.remove_prefix(1);
        }
    }

    // Accumulate as unsigned; a value past 2^64-1 is out of range even if later characters are
    // not digits, as the digits are read from the left.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // n >= cutoff means n * base would pass 2^64-1; the addition is caught separately by the
    // wraparound test below. For base 10, cutoff is 1844674407370955162.
    const std::uint64_t cutoff = kMax / base + 1;
    std::uint64_t n = 0;
    bool underscores = false;
    for (char c : s) {
        unsigned d;
        if (c == '_') {
            underscores = true;
            continue;
        } else if (c >= '0' && c <= '9') {
            d = static_cast<unsigned>(c - '0');
        } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
            // Letters count as digits 10 to 35, so one past the base, such as 'g' in hex, is
            // refused by the test that follows.
            d = static_cast<unsigned>(Lower(c) - 'a') + 10;
        } else {
            return refused(kNotWholeNumber);
        }
        if (d >= base) return refused(leadingZero && d < 10 ? kNotOctal : kNotWholeNumber);
        if (n >= cutoff) return refused(kOutOfRange);
        n *= base;
        std::uint64_t n1 = n + d;
        if (n1 < n) return refused(kOutOfRange);
        n = n1;
    }
    // The underscore check runs after the digits, so an out-of-range value is reported before
    // badly placed underscores.
    if (underscores && !UnderscoresOK(text)) return refused(kNotWholeNumber);

    // The magnitude may reach 2^63 - 1 when positive and 2^63 when negative. 2^63 maps straight to
    // the int64 minimum, because negating it as an int64 would overflow.
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    if (!negative && n >= kLimit) return refused(kOutOfRange);
    if (negative && n > kLimit) return refused(kOutOfRange);
    if (negative) {
        return n == kLimit ? std::numeric_limits<std::int64_t>::min()
                           : -static_cast<std::int64_t>(n);
    }
    return static_cast<std::int64_t>(n);
}

util::Result<bool> ParseBool(std::string_view s) {
    // Exactly these twelve spellings are accepted; "tRUE", "yes" or text with spaces around it is
    // refused.
    if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") {
        return true;
    }
    if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
        return false;
    }
    return util::Error{std::string(kNotBoolean)};
}

std::string FormatBool(bool b) { return b ? "true" : "false"; }

}  // namespace cli
