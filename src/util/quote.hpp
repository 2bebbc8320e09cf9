// Quoting of texts as command-line users see them in error messages: double-quoted literals
// with backslash escapes.
#pragma once

#include <string>
#include <string_view>

namespace util {

// `s` in double quotes; backslash, double quote, control characters, invalid UTF-8 bytes and
// non-printable characters are written as backslash escapes ("\n", "\x01", "\u00a0" ...).
std::string Quote(std::string_view s);

// The byte `c` taken as a character (U+0000 to U+00FF) in single quotes, escaped like Quote.
std::string QuoteChar(unsigned char c);

// Whether a character is shown as itself inside quotes.
bool IsPrint(char32_t r);

}  // namespace util
