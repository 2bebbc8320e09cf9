#include "util/os_error.hpp"

#include <cstring>

#include "util/printable.hpp"

namespace util {

namespace {
// A path in an error text is shown escaped and cut to this many bytes.
constexpr std::size_t kMaxShownPath = 512;
}  // namespace

std::string ErrnoText(int errnum) {
    std::string text = std::strerror(errnum);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
        !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

Error OsError(const std::string& operation, const std::string& path, int errnum) {
    return Error{operation + " " + Printable(path, kMaxShownPath) + ": " + ErrnoText(errnum)};
}

}  // namespace util
