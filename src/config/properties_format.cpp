// Java-style properties (.properties, .props, .prop): a small reader and writer.
//
// Layout: one `key = value` line per scalar, the key being the dotted path of the value, so that
// server N of the list is servers.N.name, servers.N.address and servers.N.access_key. An empty
// list has no lines (the server list defaults to empty). Read: comments start with # or !, keys
// end at the first unescaped =, : or blank, a line ending in a backslash continues on the next,
// and the escapes \t \n \r \f \uXXXX and \<char> are understood. Every value reads back as text.
#include <string>

#include "config/flat.hpp"
#include "config/formats.hpp"
#include "config/text_escape.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace config {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

struct LogicalLine {
    std::string text;
    std::size_t lineNo;  // of its first physical line
    // Where the physical pieces joined into `text` stand in the file: the offset in `text` at
    // which each piece starts, and the offset of that piece in the file.
    std::vector<std::pair<std::size_t, std::size_t>> pieces;

    // The offset in the file of byte `i` of `text` (i < text.size()).
    std::size_t FileOffset(std::size_t i) const {
        auto piece = pieces.begin();
        for (auto it = pieces.begin(); it != pieces.end() && it->first <= i; ++it) piece = it;
        return piece->second + (i - piece->first);
    }
};

// Joins continued lines into logical lines.
std::vector<LogicalLine> LogicalLines(std::string_view text) {
    std::vector<LogicalLine> out;
    LogicalLine current;
    bool continuing = false;
    std::size_t lineNo = 0;
    for (std::string_view line : SplitLines(text)) {
        ++lineNo;
        if (!continuing) current.lineNo = lineNo;
        std::size_t lead = 0;
        while (lead < line.size() && IsBlank(line[lead])) ++lead;
        line.remove_prefix(lead);
        if (!continuing && (line.empty() || line[0] == '#' || line[0] == '!')) continue;
        std::size_t slashes = 0;
        while (slashes < line.size() && line[line.size() - 1 - slashes] == '\\') ++slashes;
        bool continues = slashes % 2 == 1;
        if (continues) line.remove_suffix(1);
        current.pieces.emplace_back(current.text.size(),
                                    static_cast<std::size_t>(line.data() - text.data()));
        current.text += line;
        continuing = continues;
        if (!continuing) {
            out.push_back(std::move(current));
            current = LogicalLine{};
        }
    }
    if (continuing && !current.text.empty()) out.push_back(std::move(current));
    return out;
}

// Reads an escaped run from `s` at `pos`, stopping (when `key`) at an unescaped separator.
std::string Unescape(const std::string& s, std::size_t& pos, bool key) {
    std::string out;
    while (pos < s.size()) {
        char c = s[pos];
        if (key && (c == '=' || c == ':' || IsBlank(c))) break;
        ++pos;
        if (c != '\\' || pos >= s.size()) {
            out += c;
            continue;
        }
        const char e = s[pos++];
        if (e == 't' || e == 'n' || e == 'r' || e == 'f') {
            out += util::EscapedControl(e);
        } else if (const auto cp = e == 'u' ? util::HexValue(std::string_view(s).substr(pos), 4)
                                            : std::nullopt) {
            pos += 4;
            util::AppendUtf8(out, *cp);
        } else {
            out += e;  // an unknown escape, or \u without four digits: the letter itself
        }
    }
    return out;
}

std::string Escape(const std::string& s, bool key) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '\\':
                out += "\\\\";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\f':
                out += "\\f";
                continue;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7f) {
            out += "\\u00";
            util::AppendHexByte(out, static_cast<unsigned char>(c));
        } else if (c == ' ' && (key || i == 0)) {
            out += "\\ ";
        } else if (key && (c == '=' || c == ':' || c == '#' || c == '!')) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (!key && i == 0 && (c == '#' || c == '!')) {
            out += static_cast<char>(c);  // only a line's first character starts a comment
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

util::Result<Tree> ReadProperties(std::string_view text, Tree* where) {
    std::vector<FlatEntry> entries;
    for (const auto& logical : LogicalLines(text)) {
        const std::string& line = logical.text;
        std::size_t pos = 0;
        std::string key = Unescape(line, pos, true);
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        if (pos < line.size() && (line[pos] == '=' || line[pos] == ':')) ++pos;
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        const std::size_t start = pos;
        std::string value = Unescape(line, pos, false);
        FlatEntry entry{SplitDots(key), std::move(value), {logical.lineNo, 1}};
        if (start < line.size()) {
            // From the value's first byte to its last, line continuations included.
            entry.offset = logical.FileOffset(start);
            entry.length = logical.FileOffset(line.size() - 1) + 1 - entry.offset;
        }
        entries.push_back(std::move(entry));
    }
    return Unflatten(entries, where);
}

std::string WriteProperties(const Tree& doc) {
    std::string out;
    for (const auto& entry : Flatten(doc)) {
        std::string key;
        for (std::size_t i = 0; i < entry.path.size(); ++i) {
            key += (i ? "." : "") + entry.path[i];
        }
        out += Escape(key, true) + " = " + Escape(entry.value, false) + "\n";
    }
    return out;
}

}  // namespace config
