// The standard reason phrases of HTTP status codes.
#pragma once

#include <string_view>

namespace util {

// The standard reason phrase of a status code ("OK" for 200), empty when it has none.
std::string_view ReasonPhrase(int code);

}  // namespace util
