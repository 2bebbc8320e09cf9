#include "config/tree.hpp"

#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "util/text.hpp"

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
            // The shortest text that reads back as the same number, in plain or exponent form
            // (1000, -0, 1e+300): never the "1000.0" of a float written for JSON.
            char buf[64];
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
            return ec == std::errc() ? std::string(buf, end) : v.dump();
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

std::string Lower(std::string_view s) { return util::AsciiLower(s); }

TextPosition PositionOf(std::string_view text, std::size_t offset) {
    TextPosition at;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++at.line;
            at.column = 1;
        } else {
            ++at.column;
        }
    }
    return at;
}

util::Error ReaderError(TextPosition at, std::string_view kind) {
    return util::Error{"line " + std::to_string(at.line) + ", column " + std::to_string(at.column) +
                       ": " + std::string(kind)};
}

namespace {

struct TooDeep : std::runtime_error {
    TooDeep() : std::runtime_error("too deep") {}
};

std::string DepthKind() { return "nesting deeper than " + std::to_string(kMaxDepth) + " levels"; }

// The offset of the bracket that opens level kMaxDepth + 1 of JSON text (strings skipped).
std::size_t TooDeepOffset(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return 0;
}

// The kind of a JSON parse error: the parser's message without its position and without the
// "last read" part, which quotes the text.
std::string JsonErrorKind(const std::string& what) {
    std::string kind = "malformed JSON";
    auto column = what.find("column ");
    auto colon = column == std::string::npos ? column : what.find(": ", column);
    if (colon != std::string::npos) kind = what.substr(colon + 2);
    auto lastRead = kind.find("; last read");
    if (lastRead != std::string::npos) kind.erase(lastRead);
    return kind;
}

TextPosition Shifted(TextPosition at, TextPosition origin) {
    if (at.line == 1) at.column += origin.column - 1;
    at.line += origin.line - 1;
    return at;
}

// The end of the JSON token that starts at text[i] (a string, a number or a literal).
std::size_t TokenEnd(std::string_view text, std::size_t i) {
    if (text[i] == '"') {
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\') ++i;
        }
        return i + 1;
    }
    while (i < text.size() &&
           std::string_view(",]} \t\r\n").find(text[i]) == std::string_view::npos) {
        ++i;
    }
    return i;
}

// One pass over JSON text that parsed: refuses a key given twice in one object and, given
// `where`, records the place of each scalar. Iterative; the parse has bounded the nesting.
util::Status ScanJson(std::string_view text, TextPosition origin, Tree* where, std::size_t base) {
    struct Open {
        Tree* where;  // the container's places (null when not recorded)
        bool object;
        std::set<std::string> keys;
        std::string key;         // the key whose value comes next
        bool expectKey = false;  // in an object, before a key
    };
    std::vector<Open> stack;
    Tree root;
    // Puts a value's places into the innermost container; returns where they now are.
    auto put = [&](Tree value) -> Tree* {
        if (stack.empty()) {
            root = std::move(value);
            return &root;
        }
        Open& top = stack.back();
        if (!top.where) return nullptr;
        if (top.object) {
            (*top.where)[top.key] = std::move(value);
            return &(*top.where)[top.key];
        }
        top.where->push_back(std::move(value));
        return &top.where->back();
    };
    // A byte order mark, which the parser skips, is no token.
    for (std::size_t i = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0; i < text.size();) {
        const char c = text[i];
        if (c == '\0') break;  // where the parser's input ends
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ':') {
            ++i;
            continue;
        }
        if (c == '{' || c == '[') {
            Tree* inner = put(c == '{' ? Tree::object() : Tree::array());
            stack.push_back({where ? inner : nullptr, c == '{', {}, {}, c == '{'});
            ++i;
            continue;
        }
        if (c == '}' || c == ']') {
            if (stack.empty()) break;
            stack.pop_back();
            if (!stack.empty() && stack.back().object) stack.back().expectKey = true;
            ++i;
            continue;
        }
        const std::size_t end = TokenEnd(text, i);
        const std::string_view token = text.substr(i, end - i);
        if (!stack.empty() && stack.back().object && stack.back().expectKey) {
            Open& top = stack.back();
            top.key = Tree::parse(token).get<std::string>();
            if (!top.keys.insert(top.key).second) {
                return ReaderError(Shifted(PositionOf(text, i), origin),
                                   "a key is given twice in one object");
            }
            top.expectKey = false;
        } else {
            if (where)
                put(Tree::array(
                    {Tree::array({base + i, token.size(), ScalarText(Tree::parse(token))})}));
            if (!stack.empty() && stack.back().object) stack.back().expectKey = true;
        }
        i = end;
    }
    if (where) *where = std::move(root);
    return std::nullopt;
}

}  // namespace

util::Result<Tree> ParseJsonText(std::string_view text, TextPosition origin, Tree* where,
                                 std::size_t base) {
    try {
        Tree doc = Tree::parse(text, [](int depth, Tree::parse_event_t, Tree&) {
            if (depth > kMaxDepth) throw TooDeep();
            return true;
        });
        if (auto e = ScanJson(text, origin, where, base)) return *e;
        return doc;
    } catch (const TooDeep&) {
        return ReaderError(Shifted(PositionOf(text, TooDeepOffset(text)), origin), DepthKind());
    } catch (const Tree::parse_error& e) {
        return ReaderError(Shifted(PositionOf(text, e.byte == 0 ? 0 : e.byte - 1), origin),
                           JsonErrorKind(e.what()));
    } catch (const Tree::out_of_range&) {
        // The message would quote the number, and the position is unknown.
        return ReaderError(origin, "a number is out of range");
    } catch (const Tree::exception&) {
        return ReaderError(origin, "malformed JSON");
    }
}

}  // namespace config
