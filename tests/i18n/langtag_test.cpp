/*
 * Tests language-tag parsing and the parent chain. ParseTag accepts underscores and any letter
 * case, rejects tags that are not well-formed, checks subtags against known lists, and produces a
 * canonical LangTag whose String prints it. Parent steps one level towards the root "und", going
 * through regional parents such as en-001 and using the likely script where one is implied.
 * LikelyScript gives the default script of a language, optionally in a region.
 */
#include "i18n/langtag.hpp"

#include <gtest/gtest.h>

namespace i18n {
namespace {

// Canonical case puts the language in lower case, the script in title case and the region in upper
// case, with extensions and private use in lower case; a bare private-use tag gets "und" in front.
TEST(ParseTag, CanonicalForms) {
    const std::pair<std::string, std::string> cases[] = {
        {"en-AU", "en-AU"},
        {"EN_au", "en-AU"},
        {"en_au", "en-AU"},
        {"En-Au", "en-AU"},
        {"en", "en"},
        {"fr", "fr"},
        {"en-GB", "en-GB"},
        {"ast", "ast"},  // ISO 639-3 only
        {"gsw-CH", "gsw-CH"},
        {"ZH-HANT-tw", "zh-Hant-TW"},
        {"sr_latn_rs", "sr-Latn-RS"},
        {"es-419", "es-419"},  // UN M.49 area code
        {"en-001", "en-001"},
        {"en-150", "en-150"},
        {"de-CH-1996", "de-CH-1996"},  // variant of four characters starting with a digit
        {"sl-rozaj-biske", "sl-rozaj-biske"},
        {"en-US-u-ca-gregory", "en-US-u-ca-gregory"},
        {"en-a-bbb-x-a-ccc", "en-a-bbb-x-a-ccc"},
        {"de-x-Private", "de-x-private"},
        {"x-whatever", "und-x-whatever"},
        {"und", "und"},
        {"zh-yue-HK", "yue-HK"},  // extended language subtag: its preferred form
        {"qaa", "qaa"},           // reserved for local use
        {"ger", "ger"},           // ISO 639-2 bibliographic code
    };
    for (const auto& [in, want] : cases) {
        auto tag = ParseTag(in);
        ASSERT_TRUE(tag.ok()) << in << ": " << tag.error().message;
        EXPECT_EQ(tag->String(), want) << in;
    }
}

TEST(ParseTag, Parts) {
    // Underscores separate subtags here as well, and the extension is kept whole as one string
    // with its singleton.
    auto tag = ParseTag("zh_hant_tw-u-nu-hanidec").value();
    EXPECT_EQ(tag.language, "zh");
    EXPECT_EQ(tag.script, "Hant");
    EXPECT_EQ(tag.region, "TW");
    EXPECT_TRUE(tag.variants.empty());
    EXPECT_EQ(tag.extensions, std::vector<std::string>{"u-nu-hanidec"});
    EXPECT_TRUE(ParseTag("und").value().IsRoot());
    EXPECT_FALSE(ParseTag("und-AU").value().IsRoot());
}

// Each of these breaks the syntax: an empty or dangling subtag, a wrong separator, a repeated
// region, script, variant or singleton, a singleton with no subtag, an over-long subtag, a
// non-ASCII byte, or a lone "x".
TEST(ParseTag, NotWellFormed) {
    const std::string cases[] = {
        "",
        "en-",
        "-en",
        "en--AU",
        "e",
        "en-AU-",
        "en@AU",
        "en AU",
        "en.AU",
        "1en",
        "en-US-US",
        "englishes",
        "en-u",
        "en-a-b",
        "en-x",
        "en-x-",
        "de-1996-1996",
        "en-a-bb-a-cc",
        "en-AU-123456789",
        "éa",
        "en\n",
        "x",
        "en-Latn-Latn",
    };
    for (const auto& in : cases) {
        auto tag = ParseTag(in);
        ASSERT_FALSE(tag.ok()) << in << " -> " << tag->String();
        EXPECT_NE(tag.error().message.find("not well-formed"), std::string::npos)
            << in << ": " << tag.error().message;
    }
}

TEST(ParseTag, UnknownSubtagsAreNamed) {
    // The unknown subtag is quoted in canonical case, so "XQ_au" names "xq" and "en-qq" names
    // "QQ".
    const std::pair<std::string, std::string> cases[] = {
        {"xq", "\"xq\""},           {"XQ_au", "\"xq\""},
        {"en-QQ", "\"QQ\""},        {"en-qq", "\"QQ\""},
        {"en-Abcd", "\"Abcd\""},    {"en-999", "\"999\""},
        {"en-840", "\"840\""},       // a country's numeric code, not an area code
        {"abcd", "\"abcd\""},        // four letters: reserved
        {"english", "\"english\""},  // registered-length language, not in the lists
        {"zzz", "\"zzz\""},         {"zh-zzz", "\"zzz\""},
        {"zh-yue-cmn", "\"cmn\""},  // at most one extended language subtag
    };
    for (const auto& [in, subtag] : cases) {
        auto tag = ParseTag(in);
        ASSERT_FALSE(tag.ok()) << in;
        EXPECT_EQ(tag.error().message, "language: subtag " + subtag + " is well-formed but unknown")
            << in;
    }
}

TEST(ParseTag, ErrorQuotesTheTagOnOneLine) {
    // The whole input is quoted, with newline, quote and backslash escaped C-style, so the message
    // stays on one line.
    EXPECT_EQ(ParseTag("en-").error().message, "language: tag is not well-formed: \"en-\"");
    EXPECT_EQ(ParseTag("").error().message, "language: tag is not well-formed: \"\"");
    EXPECT_EQ(ParseTag("en\n\"x\\").error().message,
              "language: tag is not well-formed: \"en\\n\\\"x\\\\\"");
}

// Chain lists the parents of a tag in order, without the tag itself, and is empty for the root;
// the ten-step cap keeps a parent cycle from hanging the test.
std::vector<std::string> Chain(const std::string& text) {
    std::vector<std::string> chain;
    LangTag tag = ParseTag(text).value();
    for (int i = 0; i < 10 && !tag.IsRoot(); ++i) {
        tag = Parent(tag);
        chain.push_back(tag.String());
    }
    return chain;
}

TEST(Parent, Chains) {
    using V = std::vector<std::string>;
    // An extension is dropped at the first step (en-AU-u-ca-gregory to en-AU), and so is a variant
    // (de-CH-1996 to de-CH). An explicit script that equals the likely one behaves like none, so
    // en-Latn-AU chains like en-AU and zh-Hans-CN goes straight to zh.
    const std::pair<std::string, V> cases[] = {
        {"en-AU", {"en-001", "en", "und"}},
        {"en-GB", {"en-001", "en", "und"}},
        {"en-Latn-AU", {"en-001", "en", "und"}},
        {"en-US", {"en", "und"}},
        {"en-CH", {"en-150", "en-001", "en", "und"}},
        {"en", {"und"}},
        {"fr", {"und"}},
        {"fr-CA", {"fr", "und"}},
        {"es-AR", {"es-419", "es", "und"}},
        {"pt-AO", {"pt-PT", "pt", "und"}},
        {"zh-CN", {"zh", "und"}},
        {"zh-Hans-CN", {"zh", "und"}},
        {"zh-TW", {"zh-Hant", "und"}},  // likely script of zh in TW is Hant
        {"zh-Hant-MO", {"zh-Hant-HK", "zh-Hant", "und"}},
        {"zh-MO", {"zh-Hant-HK", "zh-Hant", "und"}},
        {"sr-Latn-RS", {"sr-Latn", "und"}},
        {"sr-RS", {"sr", "und"}},
        {"az-Arab", {"und"}},
        {"en-Dsrt", {"und"}},
        {"ru-Latn", {"und"}},  // a non-default script falls back to the root
        {"ru-Cyrl", {"ru", "und"}},
        {"nb", {"no", "und"}},
        {"hi-Latn", {"en-IN", "en-001", "en", "und"}},
        {"de-CH-1996", {"de-CH", "de", "und"}},
        {"en-AU-u-ca-gregory", {"en-AU", "en-001", "en", "und"}},
        {"und", {}},
    };
    for (const auto& [tag, want] : cases) EXPECT_EQ(Chain(tag), want) << tag;
    // A default-constructed LangTag also has the root as its parent.
    EXPECT_TRUE(Parent(LangTag{}).IsRoot());
}

TEST(LikelyScript, ByLanguageAndRegion) {
    EXPECT_EQ(LikelyScript("en"), "Latn");
    EXPECT_EQ(LikelyScript("fr", "CA"), "Latn");
    EXPECT_EQ(LikelyScript("zh"), "Hans");
    EXPECT_EQ(LikelyScript("zh", "TW"), "Hant");
    EXPECT_EQ(LikelyScript("zh", "CN"), "Hans");
    EXPECT_EQ(LikelyScript("sr"), "Cyrl");
    EXPECT_EQ(LikelyScript("ja"), "Jpan");
    // A language with no known script, such as qaa, gives an empty string.
    EXPECT_EQ(LikelyScript("qaa"), "");
}

}  // namespace
}  // namespace i18n
