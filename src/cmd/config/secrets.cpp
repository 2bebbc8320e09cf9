// Keeping secrets out of what the config commands print and read: passwords in addresses, and
// access keys given on standard input instead of the command line.
#include <istream>
#include <string>

#include "cmd/config/config_cmd.hpp"
#include "i18n/i18n.hpp"
#include "util/url.hpp"
#include "util/utf8.hpp"

namespace configcmd {

using i18n::T;

std::string RedactAddress(std::string_view address) { return util::RedactURL(address); }

bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const util::Rune r = util::DecodeRune(s, i);
        if (!r.valid) return false;
        i += r.size;
    }
    return true;
}

util::Result<std::string> ReadAccessKey(std::istream& in) {
    std::string key;
    char c = 0;
    while (in.get(c) && c != '\n') {
        if (key.size() == kMaxAccessKeyInput) {
            return util::Error{T("the access key on standard input is longer than %s bytes",
                                 std::to_string(kMaxAccessKeyInput))};
        }
        key += c;
    }
    if (!key.empty() && key.back() == '\r') key.pop_back();
    if (key.empty()) return util::Error{T("no access key was read from standard input")};
    return key;
}

}  // namespace configcmd
