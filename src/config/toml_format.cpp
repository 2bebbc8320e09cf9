// TOML: read and written with toml++. TOML has no null: null settings are left out when
// writing, which reads back the same since a missing setting and a null one decode alike.
#include <toml++/toml.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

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

// The kind of a TOML parse error. The library's descriptions quote the text they stopped at
// ("..., saw 'x'", "'word' could not be interpreted as a value"): each is cut before its first
// quotation mark, and what remains after "Error while parsing <part>: " is kept only when it
// still says something.
std::string TomlErrorKind(std::string_view description) {
    std::string kind(description.substr(0, description.find_first_of("'\"`")));
    auto trimmed = [&] {
        while (!kind.empty() && std::string_view(" ,:;").find(kind.back()) != std::string::npos) {
            kind.pop_back();
        }
    };
    trimmed();
    if (kind.ends_with(" saw")) kind.erase(kind.size() - 4);
    trimmed();
    auto colon = kind.find(": ");
    if (colon != std::string::npos && kind.find(' ', colon + 2) == std::string::npos) {
        kind.erase(colon);  // one word or nothing left of the detail
    }
    if (kind.empty()) return "malformed TOML";
    if (kind[0] >= 'A' && kind[0] <= 'Z') kind[0] = static_cast<char>(kind[0] - 'A' + 'a');
    return kind;
}

// Refuses text whose tables nest deeper than the other readers allow, before the library sees
// it (it recurses once per part of a dotted key and would overflow the stack on a long one).
// One pass without recursion: the depth of a key is the parts of the current table header,
// plus the arrays and inline tables it stands in, plus its own dotted parts.
util::Status CheckNesting(std::string_view s) {
    std::size_t header = 0;  // parts of the current [table] header
    std::size_t parts = 0;   // parts of the key being read
    bool inKey = true;       // reading a key (at the start of a line or in an inline table)
    bool inHeader = false;   // reading a [table] or [[array of tables]] header
    std::vector<char> open;  // the arrays and inline tables the scanner stands in
    const auto tooDeep = [&](std::size_t at) {
        return ReaderError(PositionOf(s, at),
                           "nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '#') {
            while (i + 1 < s.size() && s[i + 1] != '\n') ++i;
        } else if (c == '"' || c == '\'') {
            // A string: basic or literal, on one line or (three quotes) on several.
            const bool multi = s.substr(i, 3) == std::string(3, c);
            i += multi ? 3 : 1;
            while (i < s.size()) {
                if (c == '"' && s[i] == '\\') {
                    i += 2;
                } else if (multi ? s.substr(i, 3) == std::string(3, c) : s[i] == c) {
                    i += multi ? 2 : 0;
                    break;
                } else if (!multi && s[i] == '\n') {
                    --i;  // unterminated: the line break is seen below
                    break;
                } else {
                    ++i;
                }
            }
        } else if (c == '\n') {
            if (open.empty()) {
                inKey = true;
                inHeader = false;
                parts = 0;
            }
        } else if (inHeader) {
            if (c == '.' && ++header > static_cast<std::size_t>(kMaxDepth)) return tooDeep(i);
            if (c == ']') inHeader = false;
        } else if (inKey && open.empty() && parts == 0 && c == '[') {
            inHeader = true;
            header = 1;
            if (i + 1 < s.size() && s[i + 1] == '[') ++i;
        } else if (inKey) {
            if (c == '.' || parts == 0) {
                if (c != ' ' && c != '\t' && c != '\r') ++parts;
            }
            if (c == '=') {
                inKey = false;
                parts = 0;
            } else if (header + open.size() + parts > static_cast<std::size_t>(kMaxDepth)) {
                return tooDeep(i);
            }
        } else if (c == '[' || c == '{') {
            open.push_back(c);
            if (header + open.size() > static_cast<std::size_t>(kMaxDepth)) return tooDeep(i);
            if (c == '{') {
                inKey = true;
                parts = 0;
            }
        } else if (c == ']' || c == '}') {
            if (!open.empty()) open.pop_back();
        } else if (c == ',' && !open.empty() && open.back() == '{') {
            inKey = true;
            parts = 0;
        }
    }
    return std::nullopt;
}

// Whether a text in the tree holds a line break.
bool HasLineBreak(const Tree& v) {
    if (v.is_string()) {
        return v.get_ref<const std::string&>().find_first_of("\r\n") != std::string::npos;
    }
    if (v.is_object() || v.is_array()) {
        for (const auto& member : v) {
            if (HasLineBreak(member)) return true;
        }
    }
    return false;
}

}  // namespace

util::Result<Tree> ReadToml(std::string_view text) {
    if (auto e = CheckNesting(text)) return *e;
    try {
        toml::table table = toml::parse(text);
        return FromToml(table);
    } catch (const toml::parse_error& e) {
        return ReaderError({e.source().begin.line, e.source().begin.column},
                           TomlErrorKind(e.description()));
    }
}

std::string WriteToml(const Tree& doc) {
    // The library writes a text with a line break as a multi-line or literal string, which does
    // not always read back as that text (a leading line break is dropped, three apostrophes end
    // it early). Such documents are written with basic strings only, which escape line breaks.
    auto flags = toml::toml_formatter::default_flags;
    if (HasLineBreak(doc)) {
        flags = flags & ~toml::format_flags::allow_multi_line_strings &
                ~toml::format_flags::allow_literal_strings;
    }
    std::ostringstream s;
    s << toml::toml_formatter{TableToToml(doc), flags} << "\n";
    return s.str();
}

}  // namespace config
