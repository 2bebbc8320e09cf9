// Registry data for language tags, generated from the ISO code lists and CLDR by
// tools/gen_langdata.py into langdata.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace i18n::langdata {

// A code of at most 11 characters held in place. The tables below hold no pointers, so the
// program's start-up has nothing to relocate (and no page to copy) for them.
class Code {
  public:
    consteval Code(const char* text) {  // NOLINT: written as string literals in the tables
        while (text[size_] != '\0') {
            if (size_ + 1u >= sizeof text_) throw "code too long";  // stops the compilation
            text_[size_] = text[size_];
            ++size_;
        }
    }
    constexpr std::string_view view() const { return {text_, size_}; }
    constexpr operator std::string_view() const { return view(); }
    friend constexpr bool operator==(const Code& a, std::string_view b) { return a.view() == b; }
    friend constexpr auto operator<=>(const Code& a, std::string_view b) { return a.view() <=> b; }

  private:
    char text_[12] = {};
    unsigned char size_ = 0;
};

// A language whose likely script is not Latin.
struct LanguageScript {
    Code language;
    Code script;
};

// A language whose likely script in a region differs from its default one.
struct RegionScript {
    Code language;
    Code region;
    Code script;
};

// An explicit CLDR parent. Entries with a region match a tag by language, likely script and
// region; entries without one match language and script as written. `parent` is canonical
// ("und" for the root).
struct ParentLocale {
    Code language;
    Code script;
    Code region;
    Code parent;
};

// Bitsets over language codes: bit a*26+b for a two-letter code "ab", 676 + (a*26+b)*26+c for
// a three-letter code "abc" (letters counted from 'a' = 0).
extern const std::span<const std::uint64_t> languages;
extern const std::span<const std::uint64_t> latinLanguages;  // likely script Latn
extern const std::span<const LanguageScript> otherScripts;   // sorted by language
extern const std::span<const RegionScript> regionScripts;    // sorted by language, region
extern const std::span<const Code> scripts;                  // ISO 15924, sorted
extern const std::span<const std::uint64_t> regions;         // ISO 3166-1 alpha-2 bitset (a*26+b)
extern const std::span<const Code> areas;                    // UN M.49 area codes, sorted
extern const std::span<const ParentLocale> parents;          // sorted by language, script, region

}  // namespace i18n::langdata
