/*
 * Checks HTTP Basic authorization for the emulated server and draws fresh access keys. Credentials
 * keeps only the SHA-256 digest of "admin:" plus the key. Accepts splits the header into scheme
 * and token, decodes the token as padded base64 and compares the digest of the result with the
 * stored one. Plain-text copies of the pair are wiped with OPENSSL_cleanse once hashed.
 */
#include "sim/auth.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <vector>

#include "util/text.hpp"

namespace sim {
namespace {

constexpr std::string_view kUser = "admin";

std::array<unsigned char, 32> Sha256(std::string_view data) {
    std::array<unsigned char, 32> out{};
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data());
    return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Standard base64 with padding; false when `in` is not such a text.
bool DecodeBase64(std::string_view in, std::string& out) {
    // Padded base64 always comes in groups of four characters, so an empty text or any other
    // length is refused before decoding.
    if (in.empty() || in.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // '=' is allowed only in the last two places, and in the second-last only when the last is
        // also '=': "ab==" and "abc=" pass, "a=b=" does not.
        bool pad = c == '=' && i + 2 >= in.size() && (i + 1 == in.size() || in[i + 1] == '=');
        if (!alnum && c != '+' && c != '/' && !pad) return false;
    }
    std::vector<unsigned char> buf(in.size() / 4 * 3 + 1);
    int n = EVP_DecodeBlock(buf.data(), reinterpret_cast<const unsigned char*>(in.data()),
                            static_cast<int>(in.size()));
    if (n < 0) return false;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t len = static_cast<std::size_t>(n);
    // EVP_DecodeBlock returns three bytes per group, so "ab==" gives 3 and the two pad characters
    // cut it to 1.
    if (in.back() == '=') --len;
    if (in[in.size() - 2] == '=') --len;
    out.assign(reinterpret_cast<const char*>(buf.data()), len);
    return true;
}

}  // namespace

util::Result<std::string> GenerateAccessKey() {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return util::Error{"cannot draw random bytes for an access key"};
    }
    std::string key;
    for (unsigned char b : bytes) util::AppendHexByte(key, b);
    OPENSSL_cleanse(bytes, sizeof bytes);
    return key;
}

Credentials::Credentials(std::string_view accessKey) {
    std::string pair = std::string(kUser) + ":" + std::string(accessKey);
    expected_ = Sha256(pair);
    OPENSSL_cleanse(pair.data(), pair.size());
}

bool Credentials::Accepts(std::string_view authorization) const {
    std::size_t i = 0;
    while (i < authorization.size() && !IsSpace(authorization[i])) ++i;
    // The scheme name is compared without regard to case, and the token may be surrounded by
    // spaces or tabs.
    if (!util::EqualFoldAscii(authorization.substr(0, i), "Basic")) return false;
    std::string_view token = authorization.substr(i);
    while (!token.empty() && IsSpace(token.front())) token.remove_prefix(1);
    while (!token.empty() && IsSpace(token.back())) token.remove_suffix(1);
    std::string pair;
    if (!DecodeBase64(token, pair)) return false;
    // Comparing digests keeps the time independent of where, and by how much, a guess differs.
    auto given = Sha256(pair);
    OPENSSL_cleanse(pair.data(), pair.size());
    return CRYPTO_memcmp(given.data(), expected_.data(), given.size()) == 0;
}

}  // namespace sim
