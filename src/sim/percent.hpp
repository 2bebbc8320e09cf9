// Percent-encoding (RFC 3986) as the emulator meets it: in the segments of a request's path.
#pragma once

#include <string>
#include <string_view>

namespace sim {

// `s` with its %XX escapes undone. A "%" not followed by two hexadecimal digits stands for
// itself; `broken`, when given, is set to whether there was such a "%".
std::string PercentDecode(std::string_view s, bool* broken = nullptr);

}  // namespace sim
