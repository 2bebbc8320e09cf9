// Small text helpers shared by the commands.
#pragma once

#include <cstddef>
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

// Replaces every occurrence of `from` in `s` with `to`.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to);

}  // namespace util
