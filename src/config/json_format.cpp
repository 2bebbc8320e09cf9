// JSON: two-space indentation, the members of every object in ascending key order (server
// records included: "Access_Key", "Address", "Name").
#include <cmath>

#include "config/formats.hpp"

namespace config {
namespace {

// JSON has no infinities or NaN: write them as their text.
Tree WithoutNonFinite(const Tree& v) {
    if (v.is_number_float() && !std::isfinite(v.get<double>())) return ScalarText(v);
    if (v.is_object()) {
        Tree out = Tree::object();
        for (const auto& [key, member] : v.items()) out[key] = WithoutNonFinite(member);
        return out;
    }
    if (v.is_array()) {
        Tree out = Tree::array();
        for (const auto& element : v) out.push_back(WithoutNonFinite(element));
        return out;
    }
    return v;
}

}  // namespace

util::Result<Tree> ReadJson(std::string_view text, Tree* where) {
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) {
        if (where) *where = Tree::object();
        return Tree::object();
    }
    auto doc = ParseJsonText(text, {}, where);
    if (!doc) return doc;
    if (!doc->is_object()) {
        return ReaderError(PositionOf(text, start), "the document is not an object of settings");
    }
    return doc;
}

std::string WriteJson(const Tree& doc) {
    return SortedKeys(WithoutNonFinite(doc)).dump(2, ' ', false, Tree::error_handler_t::replace) +
           "\n";
}

}  // namespace config
