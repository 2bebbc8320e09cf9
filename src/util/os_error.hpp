// Operating-system errors as the tool words them: "<operation> <path>: <reason>", the path
// escaped and cut as util::Printable shows outside text (512 bytes at most), the reason
// being the system's text for the error number with its first letter in lower case (unless the
// word is an abbreviation such as "I/O").
#pragma once

#include <string>

#include "util/error.hpp"

namespace util {

std::string ErrnoText(int errnum);
Error OsError(const std::string& operation, const std::string& path, int errnum);

}  // namespace util
