// Registry data for language tags, generated from the ISO code lists and CLDR by
// tools/gen_langdata.py into langdata.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace i18n::langdata {

// A language whose likely script is not Latin.
struct LanguageScript {
    std::string_view language;
    std::string_view script;
};

// A language whose likely script in a region differs from its default one.
struct RegionScript {
    std::string_view language;
    std::string_view region;
    std::string_view script;
};

// An explicit CLDR parent. Entries with a region match a tag by language, likely script and
// region; entries without one match language and script as written. `parent` is canonical
// ("und" for the root).
struct ParentLocale {
    std::string_view language;
    std::string_view script;
    std::string_view region;
    std::string_view parent;
};

// Bitsets over language codes: bit a*26+b for a two-letter code "ab", 676 + (a*26+b)*26+c for
// a three-letter code "abc" (letters counted from 'a' = 0).
extern const std::span<const std::uint64_t> languages;
extern const std::span<const std::uint64_t> latinLanguages;  // likely script Latn
extern const std::span<const LanguageScript> otherScripts;   // sorted by language
extern const std::span<const RegionScript> regionScripts;    // sorted by language, region
extern const std::span<const std::string_view> scripts;      // ISO 15924, sorted
extern const std::span<const std::uint64_t> regions;         // ISO 3166-1 alpha-2 bitset (a*26+b)
extern const std::span<const std::string_view> areas;        // UN M.49 area codes, sorted
extern const std::span<const ParentLocale> parents;          // sorted by language, script, region

}  // namespace i18n::langdata
