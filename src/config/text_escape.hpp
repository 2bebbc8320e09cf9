// Quoted texts with backslash escapes, shared by the line-based formats (ini, dotenv): \\ \" \n
// \r \t, and \xNN for other control characters; readers also take \$ and \` for $ and `.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace config {

// `s` in double quotes with the escapes above.
std::string EscapedQuoted(std::string_view s);

// Reads a quoted text that starts at `line[pos]` (a double quote) and advances `pos` past the
// closing quote; std::nullopt when the closing quote is missing. Unknown escapes stay as they
// are, backslash included.
std::optional<std::string> ReadEscapedQuoted(std::string_view line, std::size_t& pos);

// True when `s` has a control character (tab, line breaks and DEL included).
bool HasControl(std::string_view s);

// `s` without blanks (spaces, tabs) at either end.
std::string_view TrimBlanks(std::string_view s);

// The lines of `text`, without their line breaks ("\n" or "\r\n"); a text that does not end in
// a line break has its last line too.
std::vector<std::string_view> SplitLines(std::string_view text);

}  // namespace config
