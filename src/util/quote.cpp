#include "util/quote.hpp"

#include "util/text.hpp"
#include "util/utf8.hpp"

namespace util {
namespace {}  // namespace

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

namespace {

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
        for (int i = digits - 1; i >= 0; --i)
            out += util::HexChar(static_cast<unsigned>(r >> (4 * i)));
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

}  // namespace

std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        Rune r = DecodeRune(s, i);
        if (!r.valid) {
            auto c = static_cast<unsigned char>(s[i]);
            out += "\\x";
            util::AppendHexByte(out, static_cast<unsigned char>(c));
        } else {
            AppendEscaped(out, r.value, '"');
        }
        i += r.size;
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

}  // namespace util
