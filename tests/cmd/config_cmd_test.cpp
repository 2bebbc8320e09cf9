// Unit tests of the pieces of the config commands that are pure functions.
#include <gtest/gtest.h>

#include "cmd/config/config_cmd.hpp"

namespace {

TEST(MaskKey, ShowsOnlyTheLastFourOfLongKeys) {
    struct Case {
        std::string key, masked;
    } cases[] = {
        {"", ""},
        {"abc", "***"},
        {"12345678", "********"},           // eight characters: asterisks only
        {"123456789", "*****6789"},         // nine: the last four show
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

}  // namespace
