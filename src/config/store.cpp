#include "config/store.hpp"

#include "config/decode.hpp"
#include "config/file_io.hpp"
#include "util/printable.hpp"

namespace config {

void Store::SetDefault(std::string_view key, Tree value) {
    defaults_[Lower(key)] = std::move(value);
}

void Store::Set(std::string_view key, Tree value) { set_[Lower(key)] = std::move(value); }

std::optional<Tree> Store::Get(std::string_view key) const {
    const std::string k = Lower(key);
    for (const auto* layer : {&set_, &file_, &defaults_}) {
        auto it = layer->find(k);
        if (it != layer->end()) return it->second;
    }
    return std::nullopt;
}

Tree Store::Merged() const {
    std::map<std::string, const Tree*> merged;
    for (const auto* layer : {&defaults_, &file_, &set_}) {
        for (const auto& [key, value] : *layer) merged[key] = &value;
    }
    Tree out = Tree::object();
    for (const auto& [key, value] : merged) out[key] = *value;
    return out;
}

util::Status Store::Read() { return Parse(ReadWholeFile(path_)); }

util::Status Store::Read(const FileLock& lock) { return Parse(ReadWholeFile(lock)); }

util::Status Store::Parse(const util::Result<std::string>& text) {
    if (!text) return text.error();
    auto doc = ReadDocument(format_, *text);
    // The parser's account of the place (line and column) follows the file's path.
    const std::string where = "While parsing config: " + path_ + ": ";
    if (!doc) return util::Error{where + doc.error().message};
    if (auto e = SetFileLayer(*doc)) return util::Error{where + e->message};
    return std::nullopt;
}

namespace {
// The most bytes of a setting's name from the file shown in an error.
constexpr std::size_t kShownKeyBytes = 256;
}  // namespace

util::Status Store::SetFileLayer(const Tree& doc) {
    std::map<std::string, Tree> layer;
    for (const auto& [key, value] : doc.items()) {
        // Keys are case-insensitive: two spellings of one setting would silently stand for one
        // another, and a write would keep only one of them.
        if (!layer.emplace(Lower(key), SortedKeys(value)).second) {
            return util::Error{"the setting '" + util::Printable(Lower(key), kShownKeyBytes) +
                               "' is given more than once (keys differ only in letter case)"};
        }
    }
    file_ = std::move(layer);
    return std::nullopt;
}

namespace {

// Succeeds when `text`, read in `format`, gives the configuration that `settings` hold.
util::Status ReadsBackAs(Format format, const std::string& text, const Tree& settings,
                         const std::string& path) {
    const util::Error unchanged{"write " + path +
                                ": the new content would not read back as the configuration "
                                "meant; the file is left unchanged"};
    Configuration meant, back;
    if (DecodeSettings(settings, meant)) return unchanged;
    auto doc = ReadDocument(format, text);
    if (!doc || DecodeSettings(*doc, back)) return unchanged;
    if (back.DefaultServer != meant.DefaultServer || back.Servers != meant.Servers ||
        back.Language != meant.Language) {
        return unchanged;
    }
    return std::nullopt;
}

}  // namespace

util::Status Store::Write(const FileLock& lock) const {
    const Tree settings = Merged();
    const std::string text = WriteDocument(format_, settings);
    // A file that no longer reads back would make every server unusable: refuse it.
    if (auto e = ReadsBackAs(format_, text, settings, path_)) return e;
    RemoveStaleTemporaries(lock);
    return ReplaceFile(lock, text, 0600);
}

}  // namespace config
