// Keeping secrets out of what the config commands print and read: passwords in addresses, and
// access keys given on standard input instead of the command line.
#include <istream>
#include <ostream>
#include <string>

#include "cmd/config/config_cmd.hpp"
#include "cmd/secret_input.hpp"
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

namespace {

// What is said about an access key read from standard input.
cmdcommon::SecretTexts accessKeyTexts() {
    return {T("Access key: "), T("no access key was read from standard input"),
            T("the access key on standard input is longer than %s bytes",
              std::to_string(kMaxAccessKeyInput))};
}

}  // namespace

util::Result<std::string> ReadAccessKeyFrom(std::istream& in, std::ostream& prompt, bool terminal) {
    return cmdcommon::ReadSecret(in, prompt, terminal, accessKeyTexts());
}

util::Result<std::string> ReadAccessKey(std::istream& in) {
    return cmdcommon::ReadSecretLine(in, accessKeyTexts());
}

}  // namespace configcmd
