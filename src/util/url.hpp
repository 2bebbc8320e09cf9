// Showing URLs without their secrets.
#pragma once

#include <string>
#include <string_view>

namespace util {

// `url` with the password of its user information shown as "***"
// ("http://admin:s3cret@host/x" gives "http://admin:***@host/x"); a URL without one unchanged.
std::string RedactURL(std::string_view url);

}  // namespace util
