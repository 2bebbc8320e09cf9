#include "config/store.hpp"

#include "config/file_io.hpp"

namespace config {

std::string Store::LockPath() const { return ResolvedPath(path_) + ".lock"; }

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

util::Status Store::Read() {
    auto text = ReadWholeFile(path_);
    if (!text) return text.error();
    auto doc = ReadDocument(format_, *text);
    if (!doc) return util::Error{"While parsing config: " + doc.error().message};
    SetFileLayer(*doc);
    return std::nullopt;
}

void Store::SetFileLayer(const Tree& doc) {
    file_.clear();
    for (const auto& [key, value] : doc.items()) file_[Lower(key)] = SortedKeys(value);
}

util::Status Store::Write() const {
    RemoveStaleTemporaries(path_);  // every write happens under the file's lock
    return ReplaceFile(path_, WriteDocument(format_, Merged()), 0600);
}

}  // namespace config
