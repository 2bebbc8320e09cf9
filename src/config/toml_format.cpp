// TOML: read and written with toml++. TOML has no null: null settings are left out when
// writing, which reads back the same since a missing setting and a null one decode alike.
#include <toml++/toml.h>

#include <cstdint>
#include <limits>
#include <sstream>

#include "config/formats.hpp"

namespace config {
namespace {

template <class T>
std::string Streamed(const T& v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

Tree FromToml(const toml::node& node) {
    if (const auto* table = node.as_table()) {
        Tree out = Tree::object();
        for (const auto& [key, member] : *table) out[std::string(key.str())] = FromToml(member);
        return out;
    }
    if (const auto* array = node.as_array()) {
        Tree out = Tree::array();
        for (const auto& element : *array) out.push_back(FromToml(element));
        return out;
    }
    if (const auto* s = node.as_string()) return s->get();
    if (const auto* i = node.as_integer()) return i->get();
    if (const auto* f = node.as_floating_point()) return f->get();
    if (const auto* b = node.as_boolean()) return b->get();
    if (const auto* d = node.as_date()) return Streamed(d->get());
    if (const auto* t = node.as_time()) return Streamed(t->get());
    if (const auto* dt = node.as_date_time()) return Streamed(dt->get());
    return nullptr;
}

template <class Container>
void AddToml(Container& into, const Tree& v, const std::string* key);

toml::array ArrayToToml(const Tree& v) {
    toml::array out;
    for (const auto& element : v) AddToml(out, element, nullptr);
    return out;
}

toml::table TableToToml(const Tree& v) {
    toml::table out;
    for (const auto& [key, member] : v.items()) AddToml(out, member, &key);
    return out;
}

template <class Container>
void Put(Container& into, const std::string* key, auto&& value) {
    if constexpr (std::is_same_v<Container, toml::table>) {
        into.insert_or_assign(*key, std::forward<decltype(value)>(value));
    } else {
        into.push_back(std::forward<decltype(value)>(value));
    }
}

template <class Container>
void AddToml(Container& into, const Tree& v, const std::string* key) {
    switch (v.type()) {
        case Tree::value_t::object:
            Put(into, key, TableToToml(v));
            break;
        case Tree::value_t::array:
            Put(into, key, ArrayToToml(v));
            break;
        case Tree::value_t::string:
            Put(into, key, v.get<std::string>());
            break;
        case Tree::value_t::boolean:
            Put(into, key, v.get<bool>());
            break;
        case Tree::value_t::number_integer:
            Put(into, key, v.get<std::int64_t>());
            break;
        case Tree::value_t::number_unsigned: {
            auto u = v.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                Put(into, key, static_cast<std::int64_t>(u));
            } else {
                Put(into, key, ScalarText(v));  // beyond TOML's integers: keep the digits
            }
            break;
        }
        case Tree::value_t::number_float:
            Put(into, key, v.get<double>());
            break;
        default:
            break;  // null: left out
    }
}

}  // namespace

util::Result<Tree> ReadToml(std::string_view text) {
    try {
        toml::table table = toml::parse(text);
        return FromToml(table);
    } catch (const toml::parse_error& e) {
        std::ostringstream s;
        s << e.description() << " (line " << e.source().begin.line << ", column "
          << e.source().begin.column << ")";
        return util::Error{s.str()};
    }
}

std::string WriteToml(const Tree& doc) {
    std::ostringstream s;
    s << TableToToml(doc) << "\n";
    return s.str();
}

}  // namespace config
