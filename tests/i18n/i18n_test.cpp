/*
 * Tests the process-wide translation calls. Load parses a tag and selects it, and returns an error
 * only for a bad tag. Selected reports the canonical text of the selected tag. T and Tv render a
 * key in the selected language. Each case expects exactly what Format gives for the key, whether
 * the language has a dictionary, falls back or the key is absent.
 */
#include "i18n/i18n.hpp"

#include <gtest/gtest.h>

#include "i18n/catalog.hpp"
#include "i18n/catalog_data.hpp"

namespace i18n {
namespace {

// Every test selects its language first: the selection is process-wide.
class Translate : public testing::Test {
  protected:
    // Load returns an empty result on success, so ASSERT_FALSE checks that en-AU was selected.
    void SetUp() override { ASSERT_FALSE(Load("en-AU")); }
};

TEST_F(Translate, LoadIgnoresCaseAndUnderscore) {
    for (const char* tag : {"EN_au", "en_AU", "en-au", "En-Au"}) {
        // Switching to fr first makes each tag prove that it selects en-AU again, not that en-AU
        // merely stayed selected.
        ASSERT_FALSE(Load("fr"));
        ASSERT_FALSE(Load(tag)) << tag;
        EXPECT_EQ(Selected(), "en-AU") << tag;
    }
}

TEST_F(Translate, LanguagesWithoutMessagesGiveTheSameTexts) {
    const std::vector<std::string> args{"a.zip", "b", "c", "d"};
    for (const char* tag : {"fr", "en-GB", "en", "de-CH-1996", "zh-Hant-TW", "und"}) {
        ASSERT_FALSE(Load(tag)) << tag;
        EXPECT_EQ(T("Uploading file %s", "a.zip"), "Uploading file a.zip") << tag;
        EXPECT_EQ(T("Server %s has been deleted", "prod"), "Server prod has been deleted");
        for (std::string_view key : catalog_data::keys)
            EXPECT_EQ(Tv(key, args), Format(key, args)) << tag << ": " << key;
    }
}

TEST_F(Translate, CatalogKeysRenderAsTheirFormattedKey) {
    const std::vector<std::string> args{"<1>", "<2>", "<3>", "<4>"};
    for (std::string_view key : catalog_data::keys) EXPECT_EQ(Tv(key, args), Format(key, args));
    EXPECT_EQ(T("CLI Client to interact with Corvanta"), "CLI Client to interact with Corvanta");
}

TEST_F(Translate, KeysOutsideTheCatalogAreTheirOwnFormat) {
    EXPECT_EQ(T("Failed to load config: %s", "open x: no such file"),
              "Failed to load config: open x: no such file");
    // A key outside every dictionary is still formatted, and its stray % is copied through.
    EXPECT_EQ(T("not in any dictionary, 100% plain"), "not in any dictionary, 100% plain");
    EXPECT_EQ(T("\tStatus: %s...", "Ready"), "\tStatus: Ready...");
    EXPECT_EQ(T("Done %s\n", "x"), "Done x\n");
    EXPECT_EQ(T("%[2]s-%[1]s", "a", "b"), "b-a");
}

TEST_F(Translate, InvalidTagLeavesTheSelection) {
    ASSERT_FALSE(Load("en-GB"));
    // Each bad tag is paired with the text its error must quote: the whole tag when it is not
    // well-formed, else just the unknown subtag. After each failure the selection stays en-GB.
    const std::pair<std::string, std::string> cases[] = {
        {"", "\"\""},        {"en-", "\"en-\""},       {"xq", "\"xq\""},
        {"en-QQ", "\"QQ\""}, {"fr-CA-", "\"fr-CA-\""},
    };
    for (const auto& [tag, named] : cases) {
        auto err = Load(tag);
        ASSERT_TRUE(err) << tag;
        EXPECT_NE(err->message.find(named), std::string::npos) << err->message;
        EXPECT_EQ(Selected(), "en-GB") << tag;
    }
}

}  // namespace
}  // namespace i18n
