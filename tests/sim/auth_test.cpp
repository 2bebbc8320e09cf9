/*
 * Checks that Credentials accepts an HTTP Basic Authorization header only for the user admin with
 * exactly the configured key, and that GenerateAccessKey returns distinct 48-character lowercase
 * hex keys. Base64 builds the encoded user:key text with OpenSSL, so each case sets the exact
 * bytes the header carries.
 */
#include "sim/auth.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <set>

namespace {

std::string Base64(const std::string& s) {
    // EVP_EncodeBlock writes four characters for each started group of three input bytes, plus a
    // terminating NUL. For 7 bytes that is 4 * 3 + 1 = 13; the count it returns leaves out the
    // NUL, and resize drops it.
    std::string out(4 * ((s.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(s.data()),
                            static_cast<int>(s.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

TEST(Credentials, AcceptsOnlyAdminWithTheKey) {
    // The key itself holds a colon. Only "admin:s3cr:et" passes, so only the first colon splits
    // the user from the key.
    sim::Credentials creds("s3cr:et");
    struct Case {
        std::string header;
        bool ok;
    };
    // The cases show that the scheme name may be in any case and may be followed by extra spaces.
    // Near-miss keys or users, another scheme, a missing or undecodable payload, and a payload
    // with its first character cut are all refused.
    const Case cases[] = {
        {"Basic " + Base64("admin:s3cr:et"), true},
        {"basic   " + Base64("admin:s3cr:et") + " ", true},
        {"Basic " + Base64("admin:s3cr:eT"), false},
        {"Basic " + Base64("admin:s3cr:et2"), false},
        {"Basic " + Base64("admin:s3cr"), false},
        {"Basic " + Base64("Admin:s3cr:et"), false},
        {"Basic " + Base64("root:s3cr:et"), false},
        {"Basic " + Base64(":s3cr:et"), false},
        {"Bearer " + Base64("admin:s3cr:et"), false},
        {"Basic", false},
        {"", false},
        {"Basic !!!!", false},
        {"Basic " + Base64("admin:s3cr:et").substr(1), false},
        {"Basic=" + Base64("admin:s3cr:et"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(creds.Accepts(c.header), c.ok) << c.header;
}

TEST(Credentials, KeysOfEveryLengthRoundTrip) {
    // Padding of 0, 1 and 2 characters.
    for (std::string key : {"k", "ke", "key", "key1", "a longer key with spaces"}) {
        sim::Credentials creds(key);
        EXPECT_TRUE(creds.Accepts("Basic " + Base64("admin:" + key))) << key;
        EXPECT_FALSE(creds.Accepts("Basic " + Base64("admin:" + key + "x"))) << key;
    }
}

TEST(GenerateAccessKey, IsFreshHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        auto key = sim::GenerateAccessKey();
        ASSERT_TRUE(key.ok());
        EXPECT_EQ(key->size(), 48u);
        EXPECT_EQ(key->find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(*key);
    }
    // Any repeated key among the twenty would make the set smaller than 20.
    EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
