// Text from outside the tool (a server's reply, a file, a path) made safe to print on a
// terminal outside a JSON record.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

// `text` as it can be shown on a terminal without acting on it: control characters (C0, DEL
// and C1), Unicode format and bidirectional controls (U+202E, U+2066 ...), line and paragraph
// separators and other characters that IsPrint refuses are written as escapes ("\n", "\r",
// "\t", "\x1b", "\u202e", "\U000e0041"), and every byte that is not valid UTF-8 as "\xNN".
// Backslashes stay as they are, so that a text without such characters comes out unchanged.
//
// The escaped text is cut at a character boundary to at most `maxBytes` bytes; when anything
// was cut, "[... N more bytes]" follows, N counting the bytes of `text` that are not shown.
std::string Printable(std::string_view text, std::size_t maxBytes);

}  // namespace util
