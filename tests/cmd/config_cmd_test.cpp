// Unit tests of the pieces of the config commands that are pure functions.
#include "cmd/config/config_cmd.hpp"

#include <gtest/gtest.h>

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

}  // namespace
