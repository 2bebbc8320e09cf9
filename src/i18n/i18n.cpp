/*
 * Keeps the selected language in one function-local optional that Tv, Load, Selected and
 * LanguageScope all read or write.
 */
#include "i18n/i18n.hpp"

#include <optional>

#include "i18n/catalog.hpp"
#include "i18n/langtag.hpp"

namespace i18n {
namespace {

// The selected language; empty until the first Load or T. Only the main thread translates.
std::optional<LangTag>& SelectedTag() {
    static std::optional<LangTag> tag;
    return tag;
}

const LangTag& CurrentTag() {
    auto& tag = SelectedTag();
    if (!tag) tag = ParseTag("en-AU").value();
    return *tag;
}

}  // namespace

std::string Tv(std::string_view key, const std::vector<std::string>& args) {
    if (auto msg = DefaultCatalog().Lookup(CurrentTag(), key))
        if (auto text = Render(*msg, args)) return *std::move(text);
    // When the key has no message, or its message does not render, the key itself serves as the
    // format, so an untranslated text still takes its arguments.
    return Format(key, args);
}

util::Status Load(std::string_view tag) {
    auto parsed = ParseTag(tag);
    if (!parsed.ok()) return parsed.error();
    SelectedTag() = std::move(parsed).value();
    return std::nullopt;
}

std::string Selected() {
    const auto& tag = SelectedTag();
    return tag ? tag->String() : std::string();
}

LanguageScope::LanguageScope() : saved_(Selected()) {}

LanguageScope::~LanguageScope() {
    // An empty saved text means nothing was selected, since a selected root prints as "und".
    // Resetting lets the next T pick en-AU again.
    if (saved_.empty()) {
        SelectedTag().reset();
    } else if (auto parsed = ParseTag(saved_); parsed.ok()) {
        SelectedTag() = std::move(parsed).value();
    }
}

}  // namespace i18n
