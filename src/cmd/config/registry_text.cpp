// Registry text on the terminal: what the config commands print of names, addresses, keys and
// the configuration file, and what they accept in a new server.
#include <string>
#include <string_view>

#include "cmd/config/config_cmd.hpp"
#include "i18n/i18n.hpp"
#include "util/printable.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace configcmd {

using i18n::T;

namespace {

// The most bytes of a whole error message that a config command prints.
constexpr std::size_t kMaxErrorText = 4096;

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// Characters of the Unicode property White_Space (controls aside, which are refused anyway).
bool IsWhiteSpace(char32_t c) {
    return c == ' ' || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 ||
           c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

bool HasControlChar(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const util::Rune r = util::DecodeRune(s, i);
        if (r.valid && IsControl(r.value)) return true;
        i += r.size;
    }
    return false;
}

// Empty, or nothing but white space and control characters: a name that shows as nothing.
bool IsBlank(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const util::Rune r = util::DecodeRune(s, i);
        if (!r.valid || !(IsWhiteSpace(r.value) || IsControl(r.value))) return false;
        i += r.size;
    }
    return true;
}

// Whether `address` begins with "http://" or "https://", in any letter case as URL schemes are.
bool HasWebScheme(std::string_view address) {
    const std::string start = util::AsciiLower(address.substr(0, 8));
    return start.starts_with("http://") || start.starts_with("https://");
}

// The text of a string flag; empty when it cannot be read.
std::string Given(const cli::FlagSet& flags, const char* name) {
    auto value = flags.GetString(name);
    return value ? *value : std::string();
}

}  // namespace

std::string RegistryText(std::string_view text) { return util::Printable(text, kMaxRegistryText); }

util::Status Shown(util::Status status) {
    if (status) status->message = util::Printable(status->message, kMaxErrorText);
    return status;
}

util::Status CheckNewServer(const cli::FlagSet& flags) {
    // A flag left out is reported by the framework's check of required flags.
    if (flags.Changed("name")) {
        const std::string name = Given(flags, "name");
        if (IsBlank(name)) return util::Error{T("the server name cannot be blank")};
    }
    for (const char* flag : {"name", "address"}) {
        if (!flags.Changed(flag)) continue;
        // The value is not shown: an address may hold a password.
        if (HasControlChar(Given(flags, flag))) {
            return util::Error{T("the value of --%s must not hold control characters", flag)};
        }
    }
    // Without a scheme the address would be taken for a path of some other URL, or refused only
    // by the health check's request with a message about a connection.
    if (flags.Changed("address") && !HasWebScheme(Given(flags, "address"))) {
        return util::Error{T("the value of --address must begin with http:// or https://")};
    }
    return std::nullopt;
}

std::string FileText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const util::Rune r = util::DecodeRune(text, i);
        const auto byte = static_cast<unsigned char>(text[i]);
        if (r.valid && IsControl(r.value) && r.value != '\t' && r.value != '\r' &&
            r.value != '\n') {
            // Written as Printable writes it: \xNN below U+0080, \u00NN for the C1 controls.
            out += r.value < 0x80 ? "\\x" : "\\u00";
            util::AppendHexByte(out, static_cast<unsigned char>(r.value));
        } else if (!r.valid && byte >= 0x80 && byte <= 0x9f) {
            // A stray byte of the C1 range is a control character to a terminal that does not
            // read UTF-8.
            out += "\\x";
            util::AppendHexByte(out, byte);
        } else {
            out.append(text.substr(i, r.size));
        }
        i += r.size;
    }
    return out;
}

}  // namespace configcmd
