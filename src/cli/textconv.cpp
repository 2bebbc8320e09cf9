#include "cli/textconv.hpp"

#include <cstdint>
#include <limits>

namespace cli {
namespace {

constexpr char32_t kRuneError = 0xFFFD;
constexpr char kHex[] = "0123456789abcdef";

// Decodes one UTF-8 sequence at the start of `s`. Returns the character and its length; an
// invalid or truncated sequence, an overlong form, a surrogate or a value above U+10FFFF gives
// kRuneError with length 1.
std::pair<char32_t, std::size_t> DecodeRune(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c0 = b(0);
    if (c0 < 0x80) return {c0, 1};
    auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    if (c0 >= 0xC2 && c0 <= 0xDF && cont(1)) {
        return {static_cast<char32_t>(((c0 & 0x1F) << 6) | (b(1) & 0x3F)), 2};
    }
    if (c0 >= 0xE0 && c0 <= 0xEF && cont(1) && cont(2)) {
        char32_t r = ((c0 & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        if (r >= 0x800 && (r < 0xD800 || r > 0xDFFF)) return {r, 3};
        return {kRuneError, 1};
    }
    if (c0 >= 0xF0 && c0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        char32_t r =
            ((c0 & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
        if (r >= 0x10000 && r <= 0x10FFFF) return {r, 4};
    }
    return {kRuneError, 1};
}

void AppendUtf8(std::string& out, char32_t r) {
    if (r < 0x80) {
        out += static_cast<char>(r);
    } else if (r < 0x800) {
        out += static_cast<char>(0xC0 | (r >> 6));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else if (r < 0x10000) {
        out += static_cast<char>(0xE0 | (r >> 12));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (r >> 18));
        out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    }
}

// Whether a character is shown as itself inside quotes: letters, marks, digits, punctuation,
// symbols and the ASCII blank. Controls, format characters, separators other than the blank,
// private-use characters and non-characters are escaped. (Unassigned code points count as
// printable; they are rare in command lines and the distinction only changes their spelling.)
bool IsPrint(char32_t r) {
    if (r < 0x20) return false;
    if (r < 0x7F) return true;
    if (r <= 0xA0 || r == 0xAD) return false;
    struct Range {
        char32_t lo, hi;
    };
    static constexpr Range kNotPrintable[] = {
        {0x0600, 0x0605},    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},    {0x08E2, 0x08E2},   {0x1680, 0x1680},   {0x180E, 0x180E},
        {0x2000, 0x200F},    {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},
        {0x3000, 0x3000},    {0xD800, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},
        {0xFFF9, 0xFFFB},    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
        {0x1BCA0, 0x1BCA3},  {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
        {0xF0000, 0x10FFFF},
    };
    if ((r & 0xFFFE) == 0xFFFE) return false;  // U+xxFFFE and U+xxFFFF of every plane
    for (const auto& range : kNotPrintable) {
        if (r >= range.lo && r <= range.hi) return false;
    }
    return true;
}

void AppendEscaped(std::string& out, char32_t r, char quote) {
    if (r == static_cast<char32_t>(quote) || r == '\\') {
        out += '\\';
        out += static_cast<char>(r);
        return;
    }
    if (IsPrint(r)) {
        AppendUtf8(out, r);
        return;
    }
    switch (r) {
        case '\a':
            out += "\\a";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\v':
            out += "\\v";
            return;
        default:
            break;
    }
    auto hex = [&](int digits) {
        for (int i = digits - 1; i >= 0; --i) out += kHex[(r >> (4 * i)) & 0xF];
    };
    if (r < 0x20 || r == 0x7F) {
        out += "\\x";
        hex(2);
    } else if (r < 0x10000) {
        out += "\\u";
        hex(4);
    } else {
        out += "\\U";
        hex(8);
    }
}

bool CanBackquote(std::string_view s) {
    while (!s.empty()) {
        auto [r, width] = DecodeRune(s);
        s.remove_prefix(width);
        if (width > 1) {
            if (r == 0xFEFF) return false;
            continue;
        }
        if (r == kRuneError) return false;
        if ((r < ' ' && r != '\t') || r == '`' || r == 0x7F) return false;
    }
    return true;
}

util::Error NumError(std::string_view func, std::string_view text, std::string_view what) {
    return util::Error{"strconv." + std::string(func) + ": parsing " + Quote(text) + ": " +
                       std::string(what)};
}

char Lower(char c) { return static_cast<char>(c | 0x20); }

// Underscores must stand between digits, or between a base prefix and a digit.
bool UnderscoresOK(std::string_view s) {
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

std::string Quote(std::string_view s) {
    std::string out = "\"";
    while (!s.empty()) {
        auto [r, width] = DecodeRune(s);
        if (width == 1 && r == kRuneError) {
            auto c = static_cast<unsigned char>(s[0]);
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            AppendEscaped(out, r, '"');
        }
        s.remove_prefix(width);
    }
    out += '"';
    return out;
}

std::string QuoteChar(unsigned char c) {
    std::string out = "'";
    AppendEscaped(out, c, '\'');
    out += '\'';
    return out;
}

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
    constexpr std::string_view kFunc = "ParseInt";
    std::string_view s = text;
    if (s.empty()) return NumError(kFunc, text, "invalid syntax");
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return NumError(kFunc, text, "invalid syntax");

    unsigned base = 10;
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
            s.remove_prefix(1);
        }
    }

    // Accumulate as unsigned; a value past 2^64-1 is out of range even if later characters are
    // not digits, as the digits are read from the left.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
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
            d = static_cast<unsigned>(Lower(c) - 'a') + 10;
        } else {
            return NumError(kFunc, text, "invalid syntax");
        }
        if (d >= base) return NumError(kFunc, text, "invalid syntax");
        if (n >= cutoff) return NumError(kFunc, text, "value out of range");
        n *= base;
        std::uint64_t n1 = n + d;
        if (n1 < n) return NumError(kFunc, text, "value out of range");
        n = n1;
    }
    if (underscores && !UnderscoresOK(text)) return NumError(kFunc, text, "invalid syntax");

    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    if (!negative && n >= kLimit) return NumError(kFunc, text, "value out of range");
    if (negative && n > kLimit) return NumError(kFunc, text, "value out of range");
    if (negative) {
        return n == kLimit ? std::numeric_limits<std::int64_t>::min()
                           : -static_cast<std::int64_t>(n);
    }
    return static_cast<std::int64_t>(n);
}

util::Result<bool> ParseBool(std::string_view s) {
    if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") {
        return true;
    }
    if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
        return false;
    }
    return NumError("ParseBool", s, "invalid syntax");
}

std::string FormatBool(bool b) { return b ? "true" : "false"; }

}  // namespace cli
