// Unit tests of the pieces of the config commands that are pure functions.
#include "cmd/config/config_cmd.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "config/formats.hpp"

namespace {

TEST(MaskKey, ShowsOnlyTheLastFourOfLongKeys) {
    struct Case {
        std::string key, masked;
    } cases[] = {
        {"", ""},
        {"abc", "***"},
        {"12345678", "********"},    // eight characters: asterisks only
        {"123456789", "*****6789"},  // nine: the last four show
        {"secret-access-key-WXYZ", "******************WXYZ"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "*****\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},  // counted in characters, not bytes
    };
    for (const auto& c : cases) EXPECT_EQ(configcmd::MaskKey(c.key), c.masked) << c.key;
}

TEST(MaskKeysInText, MasksPlainAndEscapedFormsAndNestedKeys) {
    std::string text =
        "servers:\n    - access_key: abcdefghijklmnop\n    - access_key: \"q\\\"uoted-key-1\"\n"
        "other: mnop\n";
    std::string out = configcmd::MaskKeysInText(text, {"abcdefghijklmnop", "q\"uoted-key-1", ""});
    EXPECT_EQ(out.find("abcdefgh"), std::string::npos) << out;
    EXPECT_EQ(out.find("uoted"), std::string::npos) << out;
    EXPECT_NE(out.find("access_key: ************mnop\n"), std::string::npos) << out;
    EXPECT_NE(out.find("other: mnop\n"), std::string::npos) << out;
}

TEST(MaskKeysInText, KeyInsideAnotherKeyIsMaskedWhole) {
    std::string out = configcmd::MaskKeysInText("k: longer-key-abcd\nk: key-abcd\n",
                                                {"key-abcd", "longer-key-abcd"});
    EXPECT_EQ(out.find("longer"), std::string::npos) << out;
    EXPECT_EQ(out.find("key-"), std::string::npos) << out;
}

TEST(MaskKeysInText, KeysEscapedByAnyFileFormatAreMasked) {
    // Keys whose written form differs from their plain text in at least one format.
    const std::string keys[] = {
        "SECRET\x01"
        "ctl-1234",                   // control character
        "SECRET\tTab\x7f-5678",       // tab and DEL
        "SECRET${x}%{y}\\z-9012",     // template markers and a backslash
        "SECRET \"q\" #c-3456",       // quotes and a comment marker
        "SECRET\xe2\x80\xa8ls-7890",  // Unicode line separator
        " SECRET-lead-space-1357",    // leading space
    };
    for (config::Format format : config::kAllFormats) {
        for (const auto& key : keys) {
            config::Tree doc = config::Tree::object();
            doc["servers"] = config::Tree::array();
            doc["servers"].push_back({{"name", "n"}, {"address", "http://h"}, {"access_key", key}});
            std::string text = config::WriteDocument(format, doc);
            std::string out = configcmd::MaskKeysInText(text, {key});
            EXPECT_EQ(out.find("SECRET"), std::string::npos) << static_cast<int>(format) << "\n"
                                                             << out;
            EXPECT_NE(out.find(configcmd::MaskKey(key)), std::string::npos)
                << static_cast<int>(format) << "\n"
                << out;
        }
    }
}

TEST(RedactAddress, HidesOnlyThePasswordOfTheUserInformation) {
    struct Case {
        std::string address, shown;
    } cases[] = {
        {"http://admin:PASS@host", "http://admin:***@host"},
        {"https://admin:p%40ss:w@host:8443/api?q=a:b@c", "https://admin:***@host:8443/api?q=a:b@c"},
        {"http://a:b@c@host/x", "http://a:***@host/x"},  // the last "@" ends the user information
        {"http://admin@host", "http://admin@host"},      // no password
        {"http://host:8080/a:b@c", "http://host:8080/a:b@c"},  // "@" only in the path
        {"host:8080", "host:8080"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(configcmd::RedactAddress(c.address), c.shown);
}

TEST(RedactAddressesInText, EveryWrittenFormOfTheAddressIsRedacted) {
    const std::string address = "http://u:S3CR\"ET${x}@h";
    for (config::Format format : config::kAllFormats) {
        config::Tree doc = config::Tree::object();
        doc["servers"] = config::Tree::array();
        doc["servers"].push_back({{"name", "n"}, {"address", address}, {"access_key", "k"}});
        const std::string out = configcmd::RedactAddressesInText(config::WriteDocument(format, doc),
                                                                 {address, "http://plain"});
        EXPECT_EQ(out.find("S3CR"), std::string::npos) << out;
        EXPECT_NE(out.find("http://u:***@h"), std::string::npos) << out;
    }
}

TEST(ReadAccessKey, TakesTheFirstLineWithoutItsLineEnd) {
    struct Case {
        std::string input;
        std::optional<std::string> key;  // none: an error
    } cases[] = {
        {"abc\n", "abc"},
        {"abc\r\nnext\n", "abc"},
        {"abc", "abc"},
        {"a\rb\n", "a\rb"},  // only a carriage return right before the line end is dropped
        {" spaced key \n", " spaced key "},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"\r\n", std::nullopt},
        {std::string(configcmd::kMaxAccessKeyInput, 'k'),
         std::string(configcmd::kMaxAccessKeyInput, 'k')},
        {std::string(configcmd::kMaxAccessKeyInput + 1, 'k'), std::nullopt},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        auto key = configcmd::ReadAccessKey(in);
        ASSERT_EQ(key.ok(), c.key.has_value()) << c.input.substr(0, 20);
        if (c.key) {
            EXPECT_EQ(*key, *c.key);
        }
    }
}

TEST(IsValidUtf8, RefusesMalformedSequences) {
    for (const std::string good :
         {"", "plain", "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80", "\xc2\x85"}) {
        EXPECT_TRUE(configcmd::IsValidUtf8(good)) << good;
    }
    for (const std::string bad :
         {"\xff", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "latin1 \xe9t\xe9"}) {
        EXPECT_FALSE(configcmd::IsValidUtf8(bad)) << bad;
    }
}

}  // namespace
