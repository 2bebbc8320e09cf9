// Text helpers of the HTTP client: method words, quoting, reason phrases, basic authentication.
#include <openssl/evp.h>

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
        if (i > 0 && c >= 'A' && c <= 'Z') w[i] = static_cast<char>(c - 'A' + 'a');
    }
    return w;
}

std::string BasicAuth(std::string_view user, std::string_view password) {
    std::string plain;
    plain.reserve(user.size() + 1 + password.size());
    plain.append(user).append(":").append(password);
    // Base64 needs 4 output bytes per 3 input bytes, plus the terminating NUL.
    std::vector<unsigned char> enc(4 * ((plain.size() + 2) / 3) + 1);
    int n = EVP_EncodeBlock(enc.data(), reinterpret_cast<const unsigned char*>(plain.data()),
                            static_cast<int>(plain.size()));
    std::string value = "Basic ";
    value.append(reinterpret_cast<const char*>(enc.data()), static_cast<std::size_t>(n));
    return value;
}

}  // namespace http
