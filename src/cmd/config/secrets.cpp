// Keeping secrets out of what the config commands print and read: passwords in addresses, and
// access keys given on standard input instead of the command line.
#include <istream>
#include <string>

#include "cmd/config/config_cmd.hpp"
#include "i18n/i18n.hpp"
#include "util/utf8.hpp"

namespace configcmd {

using i18n::T;

std::string RedactAddress(std::string_view address) {
    // scheme "://" [user [":" password] "@"] host ...: the password becomes "***".
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) return std::string(address);
    const std::size_t start = scheme + 3;
    std::size_t end = address.find_first_of("/?#", start);
    if (end == std::string_view::npos) end = address.size();
    const std::string_view authority = address.substr(start, end - start);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(address);
    const std::size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos) return std::string(address);
    std::string out(address.substr(0, start + colon + 1));
    out += "***";
    out.append(address.substr(start + at));
    return out;
}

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
