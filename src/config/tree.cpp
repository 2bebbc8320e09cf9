#include "config/tree.hpp"

#include <cmath>
#include <map>
#include <stdexcept>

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

}  // namespace

util::Result<Tree> ParseJsonText(std::string_view text, TextPosition origin) {
    try {
        return Tree::parse(text, [](int depth, Tree::parse_event_t, Tree&) {
            if (depth > kMaxDepth) throw TooDeep();
            return true;
        });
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
