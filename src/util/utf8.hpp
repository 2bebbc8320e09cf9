// UTF-8 decoding shared by every module that looks at characters rather than bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

// One character decoded from UTF-8.
struct Rune {
    char32_t value = 0;    // the code point; U+FFFD for an invalid byte
    std::size_t size = 1;  // bytes taken: 1 to 4; an invalid byte takes 1
    bool valid = true;     // false when the byte does not start a well-formed sequence
};

// Decodes the character that starts at s[i] (i < s.size()). Overlong forms, encoded surrogates
// (U+D800 to U+DFFF), values above U+10FFFF and truncated sequences are not well-formed.
Rune DecodeRune(std::string_view s, std::size_t i = 0);

// Appends the UTF-8 encoding of `cp`.
void AppendUtf8(std::string& out, char32_t cp);

// The UTF-8 encoding of U+FFFD REPLACEMENT CHARACTER.
inline constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

}  // namespace util
