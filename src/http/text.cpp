// Text helpers of the HTTP client: method words, quoting, reason phrases, basic authentication.
#include "util/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "http/http.hpp"

namespace http {

std::string MethodWord(std::string_view method) {
    std::string w(method);
    for (std::size_t i = 0; i < w.size(); ++i) {
        char c = w[i];
        if (i == 0 && c >= 'a' && c <= 'z') w[i] = static_cast<char>(c - 'a' + 'A');
        if (i > 0) w[i] = util::AsciiLower(c);
    }
    return w;
}

std::string BasicAuth(std::string_view user, std::string_view password) {
    std::string plain;
    plain.reserve(user.size() + 1 + password.size());
    plain.append(user).append(":").append(password);
    // Base64 (RFC 4648) with padding: every 3 bytes become 4 characters.
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string value = "Basic ";
    for (std::size_t i = 0; i < plain.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, plain.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto byte = k < n ? static_cast<unsigned char>(plain[i + k]) : 0u;
            group = (group << 8) | byte;
        }
        for (std::size_t k = 0; k < 4; ++k) {
            value += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return value;
}

}  // namespace http
