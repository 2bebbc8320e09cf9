// Small text helpers shared by the commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// Number of characters (UTF-8 code points) in `s`; a byte that does not start a valid sequence
// counts as one character.
std::size_t CharCount(std::string_view s);

// Splits `s` into characters (UTF-8 sequences; invalid bytes stand alone).
std::vector<std::string_view> SplitChars(std::string_view s);

// Renders rows as columns: each column as wide as its widest cell (in characters) plus
// `padding`, every cell (the last included) padded with blanks on the right, one line per row.
std::string RenderTable(const std::vector<std::vector<std::string>>& rows, std::size_t padding);

// The value of a hexadecimal digit, or -1 for any other character.
int HexDigit(char c);

// The hexadecimal digit of `v` (0 to 15), lower-case unless `upper`.
char HexChar(unsigned v, bool upper = false);

// Appends the two hexadecimal digits of byte `b`.
void AppendHexByte(std::string& out, unsigned char b, bool upper = false);

// The backslash escape that every quoted-text format of the tool writes for a double quote, a
// backslash, a line feed, a carriage return or a tab: a backslash and the character itself, or
// the letter n, r or t. Null for any other byte, which each format escapes by its own rules.
const char* ShortEscape(char c);

// The control character that the escape `\<letter>` stands for in the C-like formats the tool
// reads: b, f, n, r and t give backspace, form feed, line feed, carriage return and tab; any other
// letter gives '\0'. Each format takes only the letters of its own.
constexpr char EscapedControl(char letter) {
    switch (letter) {
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return '\0';
    }
}

// The value of the first `count` (at most 8) characters of `s` read as hexadecimal digits;
// absent when `s` is shorter or one of them is no such digit.
std::optional<std::uint32_t> HexValue(std::string_view s, std::size_t count);

// `c` with A to Z turned into a to z; every other byte unchanged.
constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `s` with A to Z turned into a to z; every other byte (UTF-8 included) unchanged.
std::string AsciiLower(std::string_view s);

// Whether `a` and `b` are equal when A to Z count as a to z.
bool EqualFoldAscii(std::string_view a, std::string_view b);

// Replaces every occurrence of `from` in `s` with `to`.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to);

}  // namespace util
