// Resource names in the form the emulator keeps and looks them up in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sim {

// Longest name the server accepts (after normalisation), as for the cluster's resource names.
inline constexpr std::size_t kMaxNameLength = 63;

// Lower-cases ASCII letters and replaces every other character outside [-a-z0-9] (a UTF-8
// sequence counting as one character) with "-": "My App_1" becomes "my-app-1".
std::string NormalizeName(std::string_view name);

}  // namespace sim
