// Translation of user-facing texts.
//
// Every text the tool shows is written in the code as an English key and passed through T with
// its arguments. T looks the key up in the compiled-in message catalog for the selected language
// (walking the language's parent chain) and formats the message, or the key itself when no
// message is found.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace i18n {

// Translates and formats `key`. "%s" takes the next argument, "%[n]s" the n-th (from 1); any
// other character is copied. Selects "en-AU" first if no language has been selected yet.
std::string Tv(std::string_view key, const std::vector<std::string>& args);

template <class... A>
std::string T(std::string_view key, const A&... args) {
    return Tv(key, std::vector<std::string>{std::string(args)...});
}

// Parses a BCP 47 language tag (case-insensitive, "_" accepted for "-") and makes it the
// selected language. A tag that is not well-formed, or that names an unknown language, script or
// region, is refused with an error naming the tag, and the selection is left unchanged.
util::Status Load(std::string_view tag);

// The canonical form of the selected language ("en-AU"); empty before the first T or Load.
std::string Selected();

// Keeps the selection as it was when the scope began, and brings it back when the scope ends:
// a run of the tool selects its configuration's language for that run only, so that several
// runs in one process (tests, the fuzzer) never see each other's language.
class LanguageScope {
  public:
    LanguageScope();
    ~LanguageScope();
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

  private:
    std::string saved_;  // Selected() at the start
};

}  // namespace i18n
