/*
 * Writes a word so that several shells read it back unchanged. The word stays bare when it is
 * plain ASCII, goes in single quotes when every character is valid UTF-8 and none breaks single
 * quotes, and has no form otherwise.
 */
#include "util/shell_quote.hpp"

#include "util/utf8.hpp"

namespace util {

namespace {

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool plainChar(char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == '/';
}

// Characters that end or change a single-quoted word in one of the shells.
bool breaksSingleQuotes(char32_t r) {
    return r == '\'' || r == '\\' || r == '"' || (r >= 0x2018 && r <= 0x201B) || r < 0x20 ||
           r == 0x7F;
}

}  // namespace

std::optional<std::string> PortableShellWord(std::string_view word) {
    if (word.empty()) return std::nullopt;
    // A leading digit, "-" or "." forces quoting, so "-v" gives '-v' and "2x" gives '2x'.
    bool plain = letter(word[0]) || word[0] == '_' || word[0] == '/';
    for (char c : word) plain = plain && plainChar(c);
    if (plain) return std::string(word);
    for (std::size_t i = 0; i < word.size();) {
        const Rune r = DecodeRune(word, i);
        if (!r.valid || breaksSingleQuotes(r.value)) return std::nullopt;
        i += r.size;
    }
    return "'" + std::string(word) + "'";
}

}  // namespace util
