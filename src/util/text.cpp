/*
 * Implements the shared text helpers: character splitting and counting built on DecodeRune, table
 * layout by character count, hexadecimal conversion, short escapes, ASCII case folding and
 * substring replacement.
 */
#include "util/text.hpp"

#include <algorithm>

#include "util/utf8.hpp"

namespace util {

std::vector<std::string_view> SplitChars(std::string_view s) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < s.size();) {
        // The loop moves on by the decoded size, so it relies on an invalid byte decoding to a
        // size of 1.
        std::size_t n = DecodeRune(s, i).size;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

std::size_t CharCount(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); i += DecodeRune(s, i).size) ++count;
    return count;
}

std::string RenderTable(const std::vector<std::vector<std::string>>& rows, std::size_t padding) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length. The widths cover the longest row, and the missing cells of
        // shorter rows are drawn as empty padded cells.
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], CharCount(row[c]));
        }
    }
    std::string out;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < widths.size(); ++c) {
            std::string_view cell = c < row.size() ? std::string_view(row[c]) : std::string_view();
            out += cell;
            // Widths count code points, not terminal columns. With a column width of 5 and padding
            // 2, "abc" gets 4 blanks.
            out.append(widths[c] + padding - CharCount(cell), ' ');
        }
        out += '\n';
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char HexChar(unsigned v, bool upper) {
    // Only the low four bits count, so AppendHexByte can pass the whole byte for its low digit:
    // 0xA7 gives 'a' then '7'.
    return (upper ? "0123456789ABCDEF" : "0123456789abcdef")[v & 0xF];
}

void AppendHexByte(std::string& out, unsigned char b, bool upper) {
    out += HexChar(b >> 4, upper);
    out += HexChar(b, upper);
}

std::optional<std::uint32_t> HexValue(std::string_view s, std::size_t count) {
    // More than 8 digits could overflow 32 bits. Characters after the first `count` are ignored,
    // so "1Fzz" with count 2 gives 31.
    if (count > 8 || s.size() < count) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int d = HexDigit(s[i]);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return value;
}

const char* ShortEscape(char c) {
    switch (c) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            return nullptr;
    }
}

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
    // An empty `from` would match at every position without moving on, so the loop would never
    // end.
    if (from.empty()) return s;
    std::string out;
    std::size_t pos = 0;
    // The search resumes after each match in the input, so matches never overlap and `to` is never
    // searched again. For example, "aaa" with "aa" replaced by "b" gives "ba".
    for (std::size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(s, pos, hit - pos);
        out += to;
    }
    out.append(s, pos, std::string::npos);
    return out;
}

}  // namespace util
