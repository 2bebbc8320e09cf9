// UTF-8 validation shared by the decoder and the encoder (internal to the JSON module).
#pragma once

#include <cstddef>
#include <string_view>

namespace json::detail {

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at s[i], or 0 when the byte
// at s[i] does not start one. Overlong forms, encoded surrogates (U+D800 to U+DFFF) and code
// points above U+10FFFF are not well-formed; a truncated sequence is not either.
std::size_t SequenceLength(std::string_view s, std::size_t i);

// The UTF-8 encoding of U+FFFD, which stands in for every byte that is not well-formed.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace json::detail
