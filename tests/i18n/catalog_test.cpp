/*
 * Tests the message catalog. Format substitutes placeholders. Render decodes the message encoding,
 * which Raw and Affix build here. Dictionary looks up keys over hand-built key, number and offset
 * tables. Catalog walks a language's parent chain and then its fallback. The generated built-in
 * tables must keep their invariants. In the small fixture a key maps through its number to a slice
 * of data bounded by two index offsets, and every message slice starts with a type byte.
 */
#include "i18n/catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

#include "i18n/catalog_data.hpp"

namespace i18n {
namespace {

using Args = std::vector<std::string>;

// A raw message is the kMsgRaw type byte followed by the format text with no length, so the text
// runs to the end of its slice.
std::string Raw(std::string_view format) { return std::string(1, kMsgRaw) + std::string(format); }

// An affix message is the kMsgAffix type byte, then the varint length and bytes of the prefix, the
// suffix and the nested message, in that order; the nested length counts the nested type byte too.
std::string Affix(std::string_view prefix, std::string_view suffix, const std::string& nested) {
    std::string m(1, kMsgAffix);
    AppendVarint(m, prefix.size());
    m += prefix;
    AppendVarint(m, suffix.size());
    m += suffix;
    AppendVarint(m, nested.size());
    return m + nested;
}

// ---------------------------------------------------------------------------------------------
// Formatting

struct FormatCase {
    std::string format;
    Args args;
    std::string want;
};

// Placeholders are %s, taking the next argument, and %[n]s, with n counting from 1; anything else,
// including a number out of range or a placeholder without an argument, stays as written.
TEST(Format, Placeholders) {
    const FormatCase cases[] = {
        {"Server %s has been deleted", {"prod"}, "Server prod has been deleted"},
        {"Server %[1]s has been deleted", {"prod"}, "Server prod has been deleted"},
        {"%s and %s", {"a", "b"}, "a and b"},
        {"%[2]s before %[1]s", {"a", "b"}, "b before a"},
        {"%[1]s twice %[1]s", {"x"}, "x twice x"},
        // A plain %s after a numbered one takes the argument after it.
        {"%[1]s then %s", {"a", "b"}, "a then b"},
        {"no placeholder", {"extra"}, "no placeholder"},
        {"100% sure, 50%d, %q and %%", {}, "100% sure, 50%d, %q and %%"},
        {"", {"a"}, ""},
        {"trailing %", {"a"}, "trailing %"},
        // Arguments are inserted as they are, never formatted again.
        {"%s", {"%s %[1]s"}, "%s %[1]s"},
        // Placeholders without an argument are copied as written.
        {"%s and %s", {"a"}, "a and %s"},
        {"%[3]s|%[0]s|%[]s|%[1s|%[1]d", {"a"}, "%[3]s|%[0]s|%[]s|%[1s|%[1]d"},
        {"%[99999999999999999999]s", {"a"}, "%[99999999999999999999]s"},
        {"tab\tand\nbreak %s", {"é"}, "tab\tand\nbreak é"},
    };
    // The format is streamed with a failure so the broken case can be told apart.
    for (const auto& c : cases) EXPECT_EQ(Format(c.format, c.args), c.want) << c.format;
}

// ---------------------------------------------------------------------------------------------
// Message encoding

TEST(Varint, EncodesSevenBitsPerByteLowGroupFirst) {
    // Worked number: 300 is binary 10 0101100; the low seven bits 0x2c get the continuation bit
    // 0x80 and become 0xac, then the remaining 2 follows in a final byte without that bit.
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0, std::string(1, '\0')},
        {1, "\x01"},
        {127, "\x7f"},
        {128, "\x80\x01"},
        {300, "\xac\x02"},
        {16383, "\xff\x7f"},
        {16384, std::string("\x80\x80\x01", 3)},
    };
    for (const auto& [v, want] : cases) {
        std::string out;
        AppendVarint(out, v);
        EXPECT_EQ(out, want) << v;
    }
}

TEST(Render, RawAndAffixMessages) {
    const Args args{"a.zip", "b"};
    EXPECT_EQ(Render(Raw("Uploading file %[1]s"), args), "Uploading file a.zip");
    EXPECT_EQ(Render(Raw(""), args), "");
    // An affix with an empty suffix adds only its prefix around the rendered nested message.
    EXPECT_EQ(Render(Affix("\t", "", Raw("Status: %[1]s...")), args), "\tStatus: a.zip...");
    EXPECT_EQ(Render(Affix("", "\n", Raw("Done %[2]s")), args), "Done b\n");
    EXPECT_EQ(Render(Affix("\n", "\n", Raw("both")), args), "\nboth\n");
    // Prefix and suffix are formatted with the same arguments as the nested message.
    EXPECT_EQ(Render(Affix("[%[2]s] ", " <%[1]s>", Raw("%[1]s")), args), "[b] a.zip <a.zip>");
    // Nested affixes.
    EXPECT_EQ(Render(Affix("<", ">", Affix("(", ")", Raw("x"))), args), "<(x)>");
}

TEST(Render, LengthsOfTwoVarintBytes) {
    const std::string prefix(200, 'p'), suffix(130, 's'), body(300, 'b');
    const std::string msg = Affix(prefix, suffix, Raw(body));
    // 200 and 130 need two varint bytes each, the nested length (301) too.
    EXPECT_EQ(msg.size(), 1 + 2 + 200 + 2 + 130 + 2 + 301);
    // Render puts the prefix before the rendered nested message and the suffix after it.
    EXPECT_EQ(Render(msg, {}), prefix + body + suffix);
}

// Render gives std::nullopt, never partial text, for any malformed encoding, including an empty
// input and an empty nested message.
TEST(Render, BrokenEncodingsRenderNothing) {
    std::string overlong(1, kMsgAffix);
    overlong += std::string(11, '\xff');  // a varint that never ends within 64 bits
    const std::string cases[] = {
        "",
        "\x07whatever",                                    // unknown type
        std::string(1, kMsgAffix),                         // no prefix length
        std::string(1, kMsgAffix) + "\x05" + "ab",         // prefix longer than the rest
        std::string(1, kMsgAffix) + "\x80",                // unterminated varint
        Affix("", "", Raw("x")).substr(0, 4),              // nested message cut off
        std::string(1, kMsgAffix) + std::string(3, '\0'),  // empty nested message
        Affix("", "",
              "\x09"
              "bad"),  // nested message of unknown type
        overlong,
    };
    for (const auto& c : cases)
        EXPECT_EQ(Render(c, {"a"}), std::nullopt) << testing::PrintToString(c);
}

// ---------------------------------------------------------------------------------------------
// Dictionary and catalog over small tables

// Keys "a".."d" with messages 0..3; message 1 (key "c") is empty.
class SmallDictionary : public testing::Test {
  protected:
    // The keys are in ascending order, as the built-in tables require, and kNumbers gives each key
    // the message number at the same position: "a" is 2, "b %s" is 0, "c" is 1 and "d" is 3.
    static constexpr std::string_view kKeys[] = {"a", "b %s", "c", "d"};
    static constexpr std::uint16_t kNumbers[] = {2, 0, 1, 3};
    const std::string data_ = Raw("B %[1]s") + Raw("A") + Affix("", "\n", Raw("D"));
    // Message n is data_[index_[n], index_[n+1]). Raw("B %[1]s") is 8 bytes, so message 0 is
    // [0,8), message 1 is the empty [8,8), message 2 is Raw("A") at [8,10), and message 3 runs to
    // the end. data_ must be declared before index_, which reads its size.
    const std::uint32_t index_[5] = {0, 8, 8, 10, static_cast<std::uint32_t>(data_.size())};
    KeyTable keys_{kKeys, kNumbers};
    Dictionary dict_{keys_, index_, data_};
};

TEST_F(SmallDictionary, LookupReturnsTheEncodedMessage) {
    EXPECT_EQ(dict_.Lookup("a"), std::make_pair(std::string_view(Raw("A")), true));
    EXPECT_EQ(dict_.Lookup("b %s"), std::make_pair(std::string_view(Raw("B %[1]s")), true));
    auto [d, ok] = dict_.Lookup("d");
    ASSERT_TRUE(ok);
    EXPECT_EQ(Render(d, {}), "D\n");
}

TEST_F(SmallDictionary, EmptyMessageOrUnknownKeyIsNotFound) {
    using Miss = std::pair<std::string_view, bool>;
    // An empty slice counts as not found, just like an absent key.
    EXPECT_EQ(dict_.Lookup("c"), Miss({}, false));  // index[1] == index[2]
    EXPECT_EQ(dict_.Lookup("e"), Miss({}, false));
    EXPECT_EQ(dict_.Lookup(""), Miss({}, false));
    // Keys match only whole: "b" is a prefix of "b %s" but finds nothing.
    EXPECT_EQ(dict_.Lookup("b"), Miss({}, false));
}

TEST_F(SmallDictionary, IndexShorterThanTheKeyTableIsNotFound) {
    // Three offsets bound messages 0 and 1 only, since each message needs a start and an end
    // offset.
    Dictionary shortIndex(keys_, std::span(index_, 3), data_);
    EXPECT_TRUE(shortIndex.Lookup("b %s").second);
    EXPECT_FALSE(shortIndex.Lookup("d").second);  // number 3 has no end offset
}

TEST_F(SmallDictionary, CatalogWalksTheParentChain) {
    // Each of these tags reaches "en" through its parents, for example en-CH through en-150 and
    // en-001. "fr" has no dictionary of its own, and the "fr" fallback matches no registered
    // dictionary either.
    Catalog cat({{"en", dict_}}, "fr");
    for (const char* tag : {"en", "en-AU", "en-GB", "en-US", "en-CH"}) {
        auto msg = cat.Lookup(ParseTag(tag).value(), "a");
        ASSERT_TRUE(msg) << tag;
        EXPECT_EQ(*msg, Raw("A"));
    }
    EXPECT_FALSE(cat.Lookup(ParseTag("fr").value(), "a"));
    // "c" has an empty message, so even a registered language does not find it.
    EXPECT_FALSE(cat.Lookup(ParseTag("en").value(), "c"));
    // A regional parent serves its children but not its own parent's other children.
    Catalog world({{"en-001", dict_}}, "");
    EXPECT_TRUE(world.Lookup(ParseTag("en-AU").value(), "a"));
    EXPECT_FALSE(world.Lookup(ParseTag("en-US").value(), "a"));
    EXPECT_FALSE(world.Lookup(ParseTag("en").value(), "a"));
}

TEST_F(SmallDictionary, FallbackMatchesOnlyTheRegisteredText) {
    const LangTag fr = ParseTag("fr").value();
    // Registered as "en_AU": found as the tag en-AU, but the fallback "en-AU" is another text.
    Catalog quirk({{"en_AU", dict_}}, "en-AU");
    // Find compares parsed tags, so the "en_AU" entry is found; FallbackDictionary compares the
    // text, so it finds none.
    EXPECT_NE(quirk.Find(ParseTag("en-AU").value()), nullptr);
    EXPECT_EQ(quirk.FallbackDictionary(), nullptr);
    EXPECT_TRUE(quirk.Lookup(ParseTag("en-AU").value(), "a"));
    EXPECT_FALSE(quirk.Lookup(fr, "a"));
    // Registered under the canonical text, the fallback serves every language.
    Catalog canonical({{"en-AU", dict_}}, "en-AU");
    EXPECT_TRUE(canonical.Lookup(fr, "a"));
}

// ---------------------------------------------------------------------------------------------
// The generated tables

TEST(BuiltinTables, KeysSortedAndNumbersAPermutation) {
    // The built-in tables must hold strictly ascending keys, a permutation of 0..n-1 as numbers,
    // and n+1 non-decreasing en-AU offsets from 0 to the data size, so every message has a start
    // and an end.
    const auto& keys = catalog_data::keys;
    ASSERT_FALSE(keys.empty());
    ASSERT_EQ(catalog_data::numbers.size(), keys.size());
    // adjacent_find with greater_equal stops at the first pair whose left side is not less than
    // its right side; reaching the end proves the keys are strictly ascending and free of
    // duplicates.
    EXPECT_TRUE(std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<>()) == keys.end())
        << "keys must be strictly ascending";
    std::vector<std::uint16_t> nums(catalog_data::numbers.begin(), catalog_data::numbers.end());
    std::sort(nums.begin(), nums.end());
    std::vector<std::uint16_t> want(nums.size());
    std::iota(want.begin(), want.end(), 0);
    EXPECT_EQ(nums, want);

    const auto& index = catalog_data::enAUIndex;
    ASSERT_EQ(index.size(), keys.size() + 1);
    EXPECT_EQ(index.front(), 0u);
    EXPECT_EQ(index.back(), catalog_data::enAUData.size());
    EXPECT_TRUE(std::is_sorted(index.begin(), index.end()));
}

TEST(BuiltinTables, MessageZeroIsTheRootDescription) {
    // Find returns a key's message number, and std::nullopt for a text that is not a key.
    EXPECT_EQ(BuiltinKeys().Find("CLI Client to interact with Corvanta"), 0u);
    EXPECT_EQ(BuiltinKeys().Find("Failed to load config: %s"), std::nullopt);
}

TEST(BuiltinTables, EveryMessageIsItsKeyWithNumberedPlaceholders) {
    Dictionary dict(BuiltinKeys(), catalog_data::enAUIndex, catalog_data::enAUData);
    // The arguments are distinct markers, so an argument placed in the wrong spot shows in the
    // comparison.
    const Args args{"<1>", "<2>", "<3>", "<4>", "<5>", "<6>"};
    for (std::string_view key : catalog_data::keys) {
        auto [msg, ok] = dict.Lookup(key);
        ASSERT_TRUE(ok) << key;
        // The affix type is expected exactly when a key starts with a tab or a newline or ends
        // with a newline; every other message is raw.
        const bool affix = key.front() == '\t' || key.front() == '\n' || key.back() == '\n';
        EXPECT_EQ(msg.front(), affix ? kMsgAffix : kMsgRaw) << key;
        // Stored messages use only numbered placeholders, yet they still render exactly as their
        // key formatted with plain %s.
        EXPECT_EQ(msg.find("%s"), std::string_view::npos) << key;
        EXPECT_EQ(Render(msg, args), Format(key, args)) << key;
    }
}

}  // namespace
}  // namespace i18n
