// dotenv (.env, .dotenv): a small reader and writer.
//
// Layout: one KEY=VALUE line per setting, keys written in upper case (keys are
// case-insensitive). Lists and mappings are written as compact JSON on the line, unquoted, so
// the server list is SERVERS=[{"name":"prod","address":"...","access_key":"..."}]. Read: an
// unquoted value that starts with [ or { is JSON; other values are text: unquoted (running to
// the end of the line or to " #"), in single quotes (taken literally) or in double quotes (with
// backslash escapes). Lines may start with "export ". Comments start with #.
#include <string>

#include "config/formats.hpp"
#include "config/text_escape.hpp"

namespace config {
namespace {

bool PlainSafe(const std::string& v) {
    if (v.empty()) return false;
    for (char ch : v) {
        unsigned char c = static_cast<unsigned char>(ch);
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c >= 0x80 || std::string_view("_./:@,+=%^~-").find(ch) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

std::string ValueText(const std::string& v) {
    if (PlainSafe(v)) return v;
    if (v.find('\'') == std::string::npos && !HasControl(v)) return "'" + v + "'";
    std::string out;
    for (char c : EscapedQuoted(v)) {
        if (c == '$' || c == '`') out += '\\';  // no expansion by shells or loaders
        out += c;
    }
    return out;
}

}  // namespace

util::Result<Tree> ReadDotenv(std::string_view text, Tree* where) {
    Tree doc = Tree::object();
    if (where) *where = Tree::object();
    std::size_t lineNo = 0;
    for (const std::string_view whole : SplitLines(text)) {
        ++lineNo;
        std::string_view line = TrimBlanks(whole);
        // The position of `part` (a view into the line) in the file, and its offset.
        auto at = [&](std::string_view part) {
            return TextPosition{lineNo, static_cast<std::size_t>(part.data() - whole.data()) + 1};
        };
        auto offset = [&](std::string_view part) {
            return static_cast<std::size_t>(part.data() - text.data());
        };
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("export ", 0) == 0) line = TrimBlanks(line.substr(7));
        auto eq = line.find('=');
        if (eq == std::string_view::npos) return ReaderError(at(line), "expected KEY=VALUE");
        std::string key(TrimBlanks(line.substr(0, eq)));
        if (key.empty()) return ReaderError(at(line), "missing key before '='");
        // A later line would silently replace the value, and a rewrite would lose it.
        if (doc.contains(key)) return ReaderError(at(line), "a key is given twice");
        std::string_view rest = TrimBlanks(line.substr(eq + 1));
        // The value and the part of the line that spells it.
        std::string value;
        std::string_view spelled = line.substr(eq + 1, 0);
        if (rest.empty()) {
            value.clear();
        } else if (rest[0] == '[' || rest[0] == '{') {
            Tree* places = where ? &(*where)[key] : nullptr;
            auto json = ParseJsonText(rest, at(rest), places, offset(rest));
            if (!json) return json.error();
            doc[key] = std::move(json).value();
            continue;
        } else if (rest[0] == '"' || rest[0] == '\'') {
            std::size_t pos = 0;
            if (rest[0] == '"') {
                auto quoted = ReadEscapedQuoted(rest, pos);
                if (!quoted) return ReaderError(at(rest), "unterminated double-quoted value");
                value = *quoted;
            } else {
                auto close = rest.find('\'', 1);
                if (close == std::string_view::npos) {
                    return ReaderError(at(rest), "unterminated single-quoted value");
                }
                value = std::string(rest.substr(1, close - 1));
                pos = close + 1;
            }
            auto after = TrimBlanks(rest.substr(pos));
            if (!after.empty() && after[0] != '#') {
                return ReaderError(at(after), "unexpected text after the value");
            }
            spelled = rest.substr(0, pos);
        } else {
            auto comment = rest.find(" #");
            if (comment == std::string_view::npos) comment = rest.find("\t#");
            spelled = TrimBlanks(rest.substr(0, comment));
            value = std::string(spelled);
        }
        if (where) {
            (*where)[key] = Tree::array({Place(offset(spelled), spelled.size(), value)});
        }
        doc[key] = std::move(value);
    }
    return doc;
}

std::string WriteDotenv(const Tree& doc) {
    std::string out;
    for (const auto& [key, value] : doc.items()) {
        if (value.is_null()) continue;
        std::string name = key;
        for (char& c : name) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        out += name + "=";
        if (value.is_object() || value.is_array()) {
            out += value.dump(-1, ' ', false, Tree::error_handler_t::replace);
        } else {
            out += ValueText(ScalarText(value));
        }
        out += '\n';
    }
    return out;
}

}  // namespace config
