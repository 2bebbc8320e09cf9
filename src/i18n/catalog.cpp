/*
 * Turns a key into rendered text in three steps. KeyTable::Find gives the message number by binary
 * search. Dictionary::Lookup slices that message out of one language's data through its offset
 * index. Catalog::Lookup tries each language of the parent chain and then the fallback dictionary.
 * Render decodes the varint-prefixed pieces of the message found and passes each format text
 * through Format.
 */
#include "i18n/catalog.hpp"

#include <algorithm>

#include "i18n/catalog_data.hpp"

namespace i18n {
namespace {

// Reads an unsigned varint at `pos`; nothing if the input ends first or the value is too large.
std::optional<std::uint64_t> ReadVarint(std::string_view s, std::size_t& pos) {
    // Seven bits a byte, lowest group first: 0x96 0x01 gives 0x16 + (1 << 7) = 150. At most ten
    // bytes are read, and input that ends early, or ten bytes all with the high bit set, gives
    // nothing.
    std::uint64_t v = 0;
    for (unsigned shift = 0; pos < s.size() && shift < 64; shift += 7) {
        auto b = static_cast<unsigned char>(s[pos++]);
        v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
        if ((b & 0x80) == 0) return v;
    }
    return std::nullopt;
}

// Reads a varint length followed by that many bytes.
std::optional<std::string_view> ReadPiece(std::string_view s, std::size_t& pos) {
    auto len = ReadVarint(s, pos);
    // The length is compared with the bytes left after the varint rather than added to pos, so the
    // sum is never formed.
    if (!len || *len > s.size() - pos) return std::nullopt;
    std::string_view piece = s.substr(pos, *len);
    pos += *len;
    return piece;
}

}  // namespace

std::optional<std::size_t> KeyTable::Find(std::string_view key) const {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
    if (it == keys_.end() || *it != key) return std::nullopt;
    return numbers_[static_cast<std::size_t>(it - keys_.begin())];
}

std::pair<std::string_view, bool> Dictionary::Lookup(std::string_view key) const {
    auto n = keys_->Find(key);
    // Message n spans index_[n] to index_[n+1], so the index needs n + 2 entries. With index {0,
    // 5, 5, 9}, message 1 is absent and message 2 is bytes 5 to 9.
    if (!n || *n + 1 >= index_.size()) return {{}, false};
    std::uint32_t begin = index_[*n], end = index_[*n + 1];
    if (begin >= end || end > data_.size()) return {{}, false};
    return {data_.substr(begin, end - begin), true};
}

Catalog::Catalog(std::vector<std::pair<std::string, Dictionary>> entries, std::string fallback)
    : fallback_(std::move(fallback)) {
    for (auto& [text, dict] : entries) {
        auto tag = ParseTag(text);
        // A registered text that does not parse is dropped without notice, so its dictionary can
        // only be reached as the fallback.
        if (tag.ok()) entries_.push_back(Entry{std::move(text), std::move(tag).value(), dict});
    }
}

const Dictionary* Catalog::Find(const LangTag& tag) const {
    for (const auto& e : entries_)
        if (e.tag == tag) return &e.dict;
    return nullptr;
}

const Dictionary* Catalog::FallbackDictionary() const {
    for (const auto& e : entries_)
        if (e.registered == fallback_) return &e.dict;
    return nullptr;
}

std::optional<std::string_view> Catalog::Lookup(const LangTag& tag, std::string_view key) const {
    // The root itself is tried before the loop stops, and the fallback is consulted only after the
    // whole chain has missed.
    for (LangTag t = tag;; t = Parent(t)) {
        if (const Dictionary* d = Find(t)) {
            auto [msg, ok] = d->Lookup(key);
            if (ok) return msg;
        }
        if (t.IsRoot()) break;
    }
    if (const Dictionary* d = FallbackDictionary()) {
        auto [msg, ok] = d->Lookup(key);
        if (ok) return msg;
    }
    return std::nullopt;
}

std::string Format(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(format.size());
    std::size_t next = 0;  // index of the argument that a plain "%s" takes
    for (std::size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            // Copy the run of text up to the next directive in one piece.
            std::size_t end = format.find('%', i);
            if (end == std::string_view::npos) end = format.size();
            out.append(format, i, end - i);
            i = end;
            continue;
        }
        if (format.compare(i, 2, "%s") == 0) {
            if (next < args.size()) {
                out += args[next++];
                i += 2;
                continue;
            }
        } else if (format.compare(i, 2, "%[") == 0) {
            std::size_t j = i + 2, n = 0;
            while (j < format.size() && j < i + 6 && format[j] >= '0' && format[j] <= '9')
                n = n * 10 + static_cast<std::size_t>(format[j++] - '0');
            if (j > i + 2 && format.compare(j, 2, "]s") == 0 && n >= 1 && n <= args.size()) {
                out += args[n - 1];
                // With args {a, b, c}, "%[2]s %s" gives "b c", because after the explicit index
                // the plain "%s" takes args[2].
                next = n;
                i = j + 2;
                continue;
            }
        }
        // A "%s" with no argument left, a "%[" without 1 to 4 digits and "]s", or an index of 0 or
        // past the end lands here and is copied one byte at a time.
        out += format[i++];
    }
    return out;
}

std::optional<std::string> Render(std::string_view message, const std::vector<std::string>& args) {
    if (message.empty()) return std::nullopt;
    std::size_t pos = 1;
    switch (message[0]) {
        case kMsgRaw:
            return Format(message.substr(1), args);
        case kMsgAffix: {
            auto prefix = ReadPiece(message, pos);
            // Each piece is read only if the one before it succeeded, and bytes after the nested
            // message are ignored.
            auto suffix = prefix ? ReadPiece(message, pos) : std::nullopt;
            auto nested = suffix ? ReadPiece(message, pos) : std::nullopt;
            if (!nested) return std::nullopt;
            auto body = Render(*nested, args);
            if (!body) return std::nullopt;
            // Prefix and suffix are formatted separately, each counting plain "%s" from the first
            // argument. Bytes 4,1,'[',1,']',3,2,'h','i' render as "[hi]".
            return Format(*prefix, args) + *body + Format(*suffix, args);
        }
        default:
            return std::nullopt;
    }
}

void AppendVarint(std::string& out, std::uint64_t v) {
    // The inverse of ReadVarint: 300 becomes 0xAC 0x02.
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

const KeyTable& BuiltinKeys() {
    // Built on the first call. DefaultCatalog's dictionary keeps a pointer to this table, which
    // lives until the program ends.
    static const KeyTable table(catalog_data::keys, catalog_data::numbers);
    return table;
}

const Catalog& DefaultCatalog() {
    static const Catalog catalog(
        {{"en_AU", Dictionary(BuiltinKeys(), catalog_data::enAUIndex, catalog_data::enAUData)}},
        "en-AU");
    return catalog;
}

}  // namespace i18n
