// The compiled-in message catalog: the key table, per-language dictionaries of encoded messages,
// the catalog that maps languages to dictionaries, and the rendering of encoded messages.
//
// A message is a type byte followed by its content; lengths are unsigned varints (seven bits a
// byte, least significant group first, high bit set on all bytes but the last):
//   2 (raw)    the rest is a format text
//   4 (affix)  prefix length, prefix, suffix length, suffix, nested message length, nested
//              message; renders prefix + nested message + suffix
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "i18n/langtag.hpp"

namespace i18n {

inline constexpr char kMsgRaw = 2;
inline constexpr char kMsgAffix = 4;

// Maps a key text to its message number. `keys` are in ascending byte order; `numbers[i]` is the
// message number of `keys[i]`.
class KeyTable {
  public:
    KeyTable(std::span<const std::string_view> keys, std::span<const std::uint16_t> numbers)
        : keys_(keys), numbers_(numbers) {}
    std::optional<std::size_t> Find(std::string_view key) const;
    std::size_t size() const { return keys_.size(); }

  private:
    std::span<const std::string_view> keys_;
    std::span<const std::uint16_t> numbers_;
};

// The messages of one language. Message i is data[index[i], index[i+1]); equal neighbouring
// offsets mean the language has no message of that number.
class Dictionary {
  public:
    Dictionary(const KeyTable& keys, std::span<const std::uint32_t> index, std::string_view data)
        : keys_(&keys), index_(index), data_(data) {}
    // The encoded message for `key` and true, or an empty text and false.
    std::pair<std::string_view, bool> Lookup(std::string_view key) const;

  private:
    const KeyTable* keys_;
    std::span<const std::uint32_t> index_;
    std::string_view data_;
};

// Language tag to dictionary. Entries are registered under a tag text and matched by the tag it
// parses to. The fallback language is looked up by its canonical text among the registered
// texts, as given, before any parsing.
class Catalog {
  public:
    Catalog(std::vector<std::pair<std::string, Dictionary>> entries, std::string fallback);
    const Dictionary* Find(const LangTag& tag) const;
    const Dictionary* FallbackDictionary() const;
    // The encoded message for `key`, from the language or, failing that, each of its parents up
    // to the root, then from the fallback dictionary.
    std::optional<std::string_view> Lookup(const LangTag& tag, std::string_view key) const;

  private:
    struct Entry {
        std::string registered;
        LangTag tag;
        Dictionary dict;
    };
    std::vector<Entry> entries_;
    std::string fallback_;
};

// printf-style formatting with text arguments: "%s" takes the next argument, "%[n]s" the n-th
// (from 1) and makes n+1 the next; a placeholder without its argument is copied as written, and
// so is every other character.
std::string Format(std::string_view format, const std::vector<std::string>& args);

// Renders an encoded message; nothing if the encoding is broken.
std::optional<std::string> Render(std::string_view message, const std::vector<std::string>& args);

// Appends `v` as an unsigned varint.
void AppendVarint(std::string& out, std::uint64_t v);

// The built-in key table and catalog (one language, registered as "en_AU", fallback "en-AU").
const KeyTable& BuiltinKeys();
const Catalog& DefaultCatalog();

}  // namespace i18n
