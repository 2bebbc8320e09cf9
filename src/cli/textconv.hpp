// Text conversions with the exact conventions that command-line users see in error and help
// texts: quoting of values, and parsing of integer and boolean flag values with their error texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"
#include "util/quote.hpp"

namespace cli {

using util::Quote;
using util::QuoteChar;

// The words as a bracketed, blank-separated list; each word in backquotes when it holds no
// backquote or control character (tab allowed) and is valid UTF-8, else as Quote gives it.
// {"foo"} gives "[`foo`]", {} gives "[]".
std::string QuoteWords(const std::vector<std::string>& words);

// Parses a signed 64-bit integer: optional sign, then decimal digits, or a base prefix "0x",
// "0o", "0b" or a leading "0" (octal); "_" may separate digits. The error is the reason in words
// a user reads after the flag that refused the text: "not a whole number" (with a word on octal
// digits after a leading 0), or "out of range: ..." with the limits.
util::Result<std::int64_t> ParseInt64(std::string_view s);

// Accepts 1, t, T, TRUE, true, True, 0, f, F, FALSE, false, False. The error reads
// "not a boolean: use true or false".
util::Result<bool> ParseBool(std::string_view s);

// "true" or "false".
std::string FormatBool(bool b);

}  // namespace cli
