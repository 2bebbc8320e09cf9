// BCP 47 language tags: parsing with validation against the ISO registries, canonical form, and
// the CLDR parent chain used to fall back from a language to a more general one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace i18n {

struct LangTag {
    std::string language;                 // lower case; empty for the root ("und")
    std::string script;                   // title case ("Latn"), or empty
    std::string region;                   // upper case ("AU") or three digits ("001"), or empty
    std::vector<std::string> variants;    // lower case
    std::vector<std::string> extensions;  // lower case, singleton first ("u-ca-gregory", "x-a")

    bool IsRoot() const { return *this == LangTag{}; }
    // Canonical form: "en-AU", "zh-Hant-TW", "und" for the root.
    std::string String() const;

    bool operator==(const LangTag&) const = default;
};

// Parses a tag, ignoring letter case and accepting "_" for "-". Refuses a tag that is not
// well-formed, and one whose language, script or region is not a registered code; the error
// names the tag or the subtag.
util::Result<LangTag> ParseTag(std::string_view text);

// The next language of the CLDR fallback chain (en-AU -> en-001 -> en -> root). The parent of
// the root is the root.
LangTag Parent(const LangTag& tag);

// The likely script of a language, in a region when one is given ("Latn" for en, "Hant" for zh
// in TW); empty when unknown.
std::string_view LikelyScript(std::string_view language, std::string_view region = {});

}  // namespace i18n
