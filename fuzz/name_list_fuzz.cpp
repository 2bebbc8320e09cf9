// Picking names out of a list as its text arrives: for any text, cut into pieces at any places,
// the reader gives exactly the names that the decoded text gives when it is a list (strings, and
// the text "name" and "status" of objects), and nothing when Decode refuses it or it is no list.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "json/json.hpp"
#include "json/name_list.hpp"

namespace {

std::string Show(const std::vector<json::ListedName>& names) {
    std::string out;
    for (const auto& n : names) {
        out += n.name;
        out += n.status ? "\x01" + *n.status : "\x02";
        out += '\n';
    }
    return out;
}

std::optional<std::string> FromDecoded(std::string_view text) {
    auto doc = json::Decode(text);
    if (!doc || !doc->is_array()) return std::nullopt;
    std::vector<json::ListedName> names;
    for (const auto& item : *doc) {
        const json::Value* name = &item;
        if (item.is_object()) {
            auto it = item.find("name");
            if (it == item.end()) continue;
            name = &*it;
        }
        if (!name->is_string()) continue;
        json::ListedName n{name->get<std::string>(), std::nullopt};
        if (item.is_object()) {
            auto status = item.find("status");
            if (status != item.end() && status->is_string()) n.status = status->get<std::string>();
        }
        names.push_back(std::move(n));
    }
    return Show(names);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the pieces the text arrives in.
    const std::size_t piece = data[0] % 16 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    json::NameListReader reader(text.size());
    bool fed = true;
    for (std::size_t at = 0; fed && at < text.size(); at += piece) {
        fed = reader.Feed(text.substr(at, piece));
    }
    std::optional<std::string> got;
    if (fed) {
        if (auto names = reader.Finish()) got = Show(*names);
    }
    const std::optional<std::string> want = FromDecoded(text);
    fuzz::Check(got == want, "the names read differ from those of the decoded list", text);

    // One byte fewer than the text is refused.
    if (!text.empty()) {
        json::NameListReader bounded(text.size() - 1);
        fuzz::Check(!bounded.Feed(text), "a text longer than the limit was taken", text);
    }
    return 0;
}
