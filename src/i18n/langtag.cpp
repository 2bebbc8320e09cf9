/*
 * Parses tags in two passes. The text is lowered, split on "-" and matched subtag by subtag
 * against the BCP 47 shapes in their fixed order (language, extended languages, script, region,
 * variants, extensions, private use). Only a tag of the right shape is then checked against the
 * langdata registry tables. LikelyScript and ExplicitParent binary-search those sorted tables, and
 * Parent combines them into one step of the fallback chain.
 */
#include "i18n/langtag.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <tuple>

#include "i18n/langdata.hpp"
#include "util/quote.hpp"
#include "util/text.hpp"

namespace i18n {
namespace {

// Lower case only: ParseTag lowers the text before any of these tests run.
bool IsAlpha(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsAlpha(c) || IsDigit(c); }

bool AllOf(std::string_view s, bool (*pred)(char)) { return std::all_of(s.begin(), s.end(), pred); }
bool Alpha(std::string_view s, std::size_t lo, std::size_t hi) {
    return s.size() >= lo && s.size() <= hi && AllOf(s, IsAlpha);
}
bool Alnum(std::string_view s, std::size_t lo, std::size_t hi) {
    return s.size() >= lo && s.size() <= hi && AllOf(s, IsAlnum);
}

bool IsScript(std::string_view s) { return Alpha(s, 4, 4); }
bool IsRegion(std::string_view s) { return Alpha(s, 2, 2) || (s.size() == 3 && AllOf(s, IsDigit)); }
bool IsVariant(std::string_view s) {
    return Alnum(s, 5, 8) || (s.size() == 4 && IsDigit(s[0]) && AllOf(s, IsAlnum));
}
bool IsSingleton(std::string_view s) { return s.size() == 1 && IsAlnum(s[0]) && s[0] != 'x'; }

util::Error NotWellFormed(std::string_view text) {
    return {"language: tag is not well-formed: " + util::Quote(text)};
}
util::Error Unknown(std::string_view subtag) {
    return {"language: subtag " + util::Quote(subtag) + " is well-formed but unknown"};
}

bool TestBit(std::span<const std::uint64_t> bits, std::size_t bit) {
    // A bit past the end of the table reads as unset.
    return bit / 64 < bits.size() && (bits[bit / 64] >> (bit % 64) & 1u) != 0;
}

// Bit of a two- or three-letter lower-case code in the language bitsets.
std::size_t LanguageBit(std::string_view code) {
    std::size_t v = 0;
    // For example, "en" is 4*26+13 = 117, which is word 1, bit 53. "yue" is 676 + 24*676 + 20*26 +
    // 4 = 17424, and the 676 offset keeps three-letter codes clear of the two-letter bits.
    for (char c : code) v = v * 26 + static_cast<std::size_t>(c - 'a');
    return code.size() == 2 ? v : 676 + v;
}

bool KnownLanguage(std::string_view code) {
    return Alpha(code, 2, 3) && TestBit(langdata::languages, LanguageBit(code));
}

bool KnownScript(std::string_view titleCase) {
    return std::binary_search(langdata::scripts.begin(), langdata::scripts.end(), titleCase);
}

bool KnownRegion(std::string_view upperCase) {
    if (upperCase.size() == 3)
        return std::binary_search(langdata::areas.begin(), langdata::areas.end(), upperCase);
    return TestBit(langdata::regions, static_cast<std::size_t>(upperCase[0] - 'A') * 26 +
                                          static_cast<std::size_t>(upperCase[1] - 'A'));
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (IsAlpha(c)) c = static_cast<char>(c - 'a' + 'A');
    return s;
}

LangTag Base(std::string language, std::string script = {}, std::string region = {}) {
    LangTag tag;
    tag.language = std::move(language);
    tag.script = std::move(script);
    tag.region = std::move(region);
    return tag;
}

std::optional<LangTag> ExplicitParent(std::string_view language, std::string_view script,
                                      std::string_view region) {
    auto key = std::make_tuple(language, script, region);
    // Tuples of string views compare field by field, in the order the table is sorted by, and only
    // an exact match counts.
    auto it = std::lower_bound(langdata::parents.begin(), langdata::parents.end(), key,
                               [](const langdata::ParentLocale& p, const auto& k) {
                                   return std::make_tuple(p.language.view(), p.script.view(),
                                                          p.region.view()) < k;
                               });
    if (it == langdata::parents.end() ||
        std::make_tuple(it->language.view(), it->script.view(), it->region.view()) != key)
        return std::nullopt;
    auto parent = ParseTag(it->parent.view());
    return parent.ok() ? std::move(parent).value() : LangTag{};
}

}  // namespace

std::string LangTag::String() const {
    std::string out = language.empty() ? "und" : language;
    for (const std::string* part : {&script, &region})
        if (!part->empty()) out += "-" + *part;
    for (const auto& v : variants) out += "-" + v;
    for (const auto& e : extensions) out += "-" + e;
    return out;
}

util::Result<LangTag> ParseTag(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        // Lowering and turning "_" into "-" first lets every later test look at lower case only,
        // so "en_au" and "EN-AU" parse alike.
        c = c == '_' ? '-' : util::AsciiLower(c);
    }
    std::vector<std::string> sub;
    for (std::size_t start = 0;;) {
        std::size_t end = s.find('-', start);
        // Empty subtags, from an empty text, a leading or trailing "-", or "--", survive the split
        // and are refused just below.
        sub.push_back(s.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    for (const auto& p : sub)
        if (!Alnum(p, 1, 8)) return NotWellFormed(text);

    LangTag tag;
    std::vector<std::string> extlangs;
    std::size_t i = 0;
    const std::size_t n = sub.size();
    if (sub[0] != "x") {
        // The shape allows 2 to 8 letters, but KnownLanguage accepts only two or three, so a
        // longer language fails later as unknown.
        if (!Alpha(sub[0], 2, 8)) return NotWellFormed(text);
        tag.language = sub[i++];
        if (tag.language.size() <= 3)
            while (i < n && extlangs.size() < 3 && Alpha(sub[i], 3, 3))
                extlangs.push_back(sub[i++]);
        if (i < n && IsScript(sub[i])) {
            tag.script = sub[i++];
            tag.script[0] = static_cast<char>(tag.script[0] - 'a' + 'A');
        }
        if (i < n && IsRegion(sub[i])) tag.region = Upper(sub[i++]);
        while (i < n && IsVariant(sub[i])) {
            if (std::find(tag.variants.begin(), tag.variants.end(), sub[i]) != tag.variants.end())
                return NotWellFormed(text);
            tag.variants.push_back(sub[i++]);
        }
        std::string singletons;
        while (i < n && IsSingleton(sub[i])) {
            // Each singleton may open only one extension, and it must be followed by at least one
            // subtag of 2 to 8 characters, as in "u-ca-gregory".
            if (singletons.find(sub[i][0]) != std::string::npos) return NotWellFormed(text);
            singletons += sub[i][0];
            std::string ext = sub[i++];
            std::size_t parts = 0;
            for (; i < n && Alnum(sub[i], 2, 8); ++i, ++parts) ext += "-" + sub[i];
            if (parts == 0) return NotWellFormed(text);
            tag.extensions.push_back(std::move(ext));
        }
    }
    if (i < n && sub[i] == "x") {
        std::string priv = sub[i++];
        if (i == n) return NotWellFormed(text);
        for (; i < n; ++i) priv += "-" + sub[i];  // every subtag is 1 to 8 alphanumerics here
        tag.extensions.push_back(std::move(priv));
    }
    // Anything left over is out of order. In "en-au-au" the second "au" is neither a variant, a
    // singleton nor "x".
    if (i != n) return NotWellFormed(text);

    // Registry checks. An extended language subtag ("zh-yue") stands for the language it names,
    // which is the tag's preferred form ("yue").
    if (!tag.language.empty() && !KnownLanguage(tag.language)) return Unknown(tag.language);
    // More than one extended language is refused, and the error names the second.
    if (extlangs.size() > 1) return Unknown(extlangs[1]);
    if (!extlangs.empty()) {
        if (!KnownLanguage(extlangs[0])) return Unknown(extlangs[0]);
        tag.language = extlangs[0];
    }
    // The root is held as an empty language. This runs after the registry check, so "und" must
    // itself be in the language bitset to parse.
    if (tag.language == "und") tag.language.clear();
    if (!tag.script.empty() && !KnownScript(tag.script)) return Unknown(tag.script);
    if (!tag.region.empty() && !KnownRegion(tag.region)) return Unknown(tag.region);
    return tag;
}

std::string_view LikelyScript(std::string_view language, std::string_view region) {
    // The per-region table is tried first, then the language's entry among the non-Latin ones,
    // then the Latin bitset. An empty result means the tables know no script.
    if (!region.empty()) {
        auto key = std::make_pair(language, region);
        auto it =
            std::lower_bound(langdata::regionScripts.begin(), langdata::regionScripts.end(), key,
                             [](const langdata::RegionScript& r, const auto& k) {
                                 return std::make_pair(r.language.view(), r.region.view()) < k;
                             });
        if (it != langdata::regionScripts.end() && it->language == language && it->region == region)
            return it->script.view();
    }
    auto it = std::lower_bound(
        langdata::otherScripts.begin(), langdata::otherScripts.end(), language,
        [](const langdata::LanguageScript& l, std::string_view k) { return l.language < k; });
    if (it != langdata::otherScripts.end() && it->language == language) return it->script.view();
    // The Alpha check keeps LanguageBit from being given anything but two or three lower-case
    // letters.
    if (Alpha(language, 2, 3) && TestBit(langdata::latinLanguages, LanguageBit(language)))
        return "Latn";
    return {};
}

LangTag Parent(const LangTag& tag) {
    if (tag.language.empty()) return {};
    // Variants and extensions are dropped together, so "de-DE-1996" goes to "de-DE".
    if (!tag.variants.empty() || !tag.extensions.empty())
        return Base(tag.language, tag.script, tag.region);
    const std::string_view defaultScript = LikelyScript(tag.language);
    if (!tag.region.empty()) {
        std::string script = tag.script;
        // An implicit script is inferred from the region so that explicit parents keyed by script
        // can match. For example, zh-TW is looked up as zh with its likely script in TW.
        if (script.empty()) script = LikelyScript(tag.language, tag.region);
        if (auto p = ExplicitParent(tag.language, script, tag.region)) return *p;
        // Dropping the region keeps a script that is not the language's default.
        if (!script.empty() && script != defaultScript) return Base(tag.language, script);
        return Base(tag.language);
    }
    if (auto p = ExplicitParent(tag.language, tag.script, "")) return *p;
    // A language written in a script other than its usual one does not fall back to the
    // language alone, whose texts are in the usual script.
    if (!tag.script.empty() && tag.script != defaultScript) return {};
    // When en's likely script is Latn, "en-Latn" goes to "en", and a bare language goes to the
    // root. If the tables know no script for a language, any written script differs from the empty
    // default and leads to the root.
    if (!tag.script.empty()) return Base(tag.language);
    return {};
}

}  // namespace i18n
