#include "config/tree.hpp"

#include <cmath>
#include <map>
#include <stdexcept>

namespace config {

std::string ScalarText(const Tree& v) {
    switch (v.type()) {
        case Tree::value_t::string:
            return v.get<std::string>();
        case Tree::value_t::null:
            return "";
        case Tree::value_t::number_float: {
            double d = v.get<double>();
            if (std::isnan(d)) return "NaN";
            if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
            return v.dump();
        }
        default:
            return v.dump();
    }
}

Tree SortedKeys(const Tree& v) {
    if (v.is_object()) {
        std::map<std::string, const Tree*> members;
        for (const auto& [key, member] : v.items()) members[key] = &member;
        Tree out = Tree::object();
        for (const auto& [key, member] : members) out[key] = SortedKeys(*member);
        return out;
    }
    if (v.is_array()) {
        Tree out = Tree::array();
        for (const auto& element : v) out.push_back(SortedKeys(element));
        return out;
    }
    return v;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

namespace {
struct TooDeep : std::runtime_error {
    TooDeep()
        : std::runtime_error("nesting deeper than " + std::to_string(kMaxDepth) + " levels") {}
};
}  // namespace

util::Result<Tree> ParseJsonText(std::string_view text) {
    try {
        return Tree::parse(text, [](int depth, Tree::parse_event_t, Tree&) {
            if (depth > kMaxDepth) throw TooDeep();
            return true;
        });
    } catch (const TooDeep& e) {
        return util::Error{e.what()};
    } catch (const Tree::exception& e) {
        return util::Error{e.what()};
    }
}

}  // namespace config
