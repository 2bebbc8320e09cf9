// INI: a small reader and writer.
//
// Layout: the top-level settings in the section [DEFAULT] (a file may also have them as
// `key = value` lines before the first section, as files written by earlier versions do);
// nested values in sections named by their dotted path, so that server N of the list is the
// section [servers.N] with the keys name, address and access_key. An empty list has no section
// (the server list defaults to empty). Lines starting with ; or # are comments.
//
// A value is written as it is, and runs to the end of its line; a line break in it continues the
// value on the next line, indented deeper than its key (as Python's configparser reads it). Every
// value that such a reader would not give back as it is (blanks at either end of a line, empty
// lines at its start or end, a continuation line that would read as a comment, control
// characters other than the line break, a leading double quote) is written in double quotes with
// backslash escapes instead, on one line. Keys that are empty, have blanks at either end, start
// with a double quote, hold control characters or one of = : [ ; # are quoted the same way. Every
// value reads back as text.
//
// Read: a bare value goes on over the lines that follow it when they are indented deeper than
// its key, each line without its blanks, joined by line breaks (empty lines between them count,
// comment lines do not); a quoted value ends at its closing quote, and only a comment may follow
// it on its line.
#include <map>
#include <optional>
#include <string>

#include "config/flat.hpp"
#include "config/formats.hpp"
#include "config/text_escape.hpp"
#include "util/utf8.hpp"

namespace config {
namespace {

// The section that holds the top-level settings (the name Python's configparser gives it).
constexpr std::string_view kTopSection = "DEFAULT";

// Characters that readers strip from the ends of a value's lines: blanks and the other
// characters that Python counts as white space.
bool IsStrippedSpace(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x1f) || c == 0x85 ||
           c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 ||
           c == 0x202f || c == 0x205f || c == 0x3000;
}

// Whether the line `s` (not empty) starts or ends with a character that readers strip.
bool HasStrippedEnds(std::string_view s) {
    if (IsStrippedSpace(util::DecodeRune(s, 0).value)) return true;
    // The last character: step back over UTF-8 continuation bytes.
    std::size_t last = s.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(s[last]) & 0xc0) == 0x80) --last;
    const util::Rune r = util::DecodeRune(s, last);
    return r.valid && last + r.size == s.size() && IsStrippedSpace(r.value);
}

// Whether `v` reads back as itself when written bare, its line breaks as continuation lines.
bool BareValue(const std::string& v) {
    if (v.empty() || v.front() == '"') return false;
    for (char ch : v) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\n') || c == 0x7f) return false;
    }
    if (v.back() == '\n') return false;  // a reader drops the empty lines at the end
    std::size_t start = 0;
    while (true) {
        const std::size_t end = v.find('\n', start);
        const std::string_view line(v.data() + start,
                                    (end == std::string::npos ? v.size() : end) - start);
        // Empty lines may stand between the first and the last line only.
        if (line.empty() ? start == 0 : HasStrippedEnds(line)) return false;
        if (start > 0 && !line.empty() && (line.front() == ';' || line.front() == '#')) {
            return false;
        }
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

bool PlainKey(const std::string& k) {
    return !k.empty() && k.front() != '"' && TrimBlanks(k).size() == k.size() && !HasControl(k) &&
           k.find_first_of("=:[;#") == std::string::npos;
}

// The blanks at the start of `line`.
std::size_t IndentOf(std::string_view line) {
    const auto first = line.find_first_not_of(" \t");
    return first == std::string_view::npos ? line.size() : first;
}

}  // namespace

util::Result<Tree> ReadIni(std::string_view text, Tree* where) {
    std::vector<FlatEntry> entries;
    std::vector<std::string> section;
    std::size_t lineNo = 0;
    // The bare value that the next deeper-indented line continues, and its key's indentation.
    std::optional<std::size_t> open;
    std::size_t openIndent = 0;
    std::size_t emptyLines = 0;  // since the last line of the open value
    for (const std::string_view whole : SplitLines(text)) {
        ++lineNo;
        std::string_view line = TrimBlanks(whole);
        // The position of byte `offset` of the trimmed line in the file.
        auto at = [&](std::size_t offset) {
            return TextPosition{lineNo,
                                static_cast<std::size_t>(line.data() - whole.data()) + offset + 1};
        };
        const bool comment = !line.empty() && (line[0] == ';' || line[0] == '#');
        if (open && (line.empty() || comment)) {
            // Inside a value, an empty line is one more line break if the value goes on, and a
            // comment line is left out.
            if (line.empty()) ++emptyLines;
            continue;
        }
        if (open && IndentOf(whole) > openIndent) {
            FlatEntry& entry = entries[*open];
            entry.value.append(emptyLines + 1, '\n');
            entry.value += line;
            entry.length =
                static_cast<std::size_t>(line.data() - text.data()) + line.size() - entry.offset;
            emptyLines = 0;
            continue;
        }
        open.reset();
        emptyLines = 0;
        if (line.empty() || comment) continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                return ReaderError(at(line.size()), "section header without ']'");
            }
            auto name = TrimBlanks(line.substr(1, line.size() - 2));
            section =
                name.empty() || name == kTopSection ? std::vector<std::string>{} : SplitDots(name);
            continue;
        }
        std::string key;
        std::size_t pos = 0;
        if (line[0] == '"') {
            auto quoted = ReadEscapedQuoted(line, pos);
            if (!quoted) return ReaderError(at(0), "unterminated quoted key");
            key = *quoted;
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        } else {
            pos = line.find_first_of("=:");
            if (pos == std::string_view::npos) {
                return ReaderError(at(line.size()), "expected '=' after the key");
            }
            key = std::string(TrimBlanks(line.substr(0, pos)));
        }
        if (pos >= line.size() || (line[pos] != '=' && line[pos] != ':')) {
            return ReaderError(at(pos), "expected '=' after the key");
        }
        const std::size_t valueStart = line.find_first_not_of(" \t", pos + 1);
        std::string_view rest = TrimBlanks(line.substr(pos + 1));
        std::string value;
        std::size_t spelled = 0;  // bytes of the value as written
        bool bare = false;
        if (!rest.empty() && rest[0] == '"') {
            std::size_t vpos = 0;
            auto quoted = ReadEscapedQuoted(rest, vpos);
            if (!quoted) return ReaderError(at(valueStart), "unterminated quoted value");
            auto after = TrimBlanks(rest.substr(vpos));
            if (!after.empty() && after[0] != ';' && after[0] != '#') {
                return ReaderError(at(valueStart + vpos), "unexpected text after the quoted value");
            }
            value = *quoted;
            spelled = vpos;
        } else {
            value = std::string(rest);
            spelled = rest.size();
            bare = !rest.empty();
        }
        FlatEntry entry{section, value, at(0)};
        entry.path.push_back(key);
        entry.offset = static_cast<std::size_t>(line.data() - text.data()) +
                       (valueStart == std::string_view::npos ? line.size() : valueStart);
        entry.length = spelled;
        entries.push_back(std::move(entry));
        if (bare) {
            open = entries.size() - 1;
            openIndent = IndentOf(whole);
        }
    }
    return Unflatten(entries, where);
}

std::string WriteIni(const Tree& doc) {
    auto key = [](const std::string& k) { return PlainKey(k) ? k : EscapedQuoted(k); };
    auto value = [](const std::string& v) {
        if (v.empty()) return std::string();
        if (!BareValue(v)) return " " + EscapedQuoted(v);
        std::string out = " ";
        for (std::size_t i = 0; i < v.size(); ++i) {
            out += v[i];
            // Continuation lines are indented by a tab; empty ones stay empty.
            if (v[i] == '\n' && v[i + 1] != '\n') out += '\t';
        }
        return out;
    };

    std::string top;
    std::vector<std::string> order;
    std::map<std::string, std::string> sections;
    for (const auto& entry : Flatten(doc)) {
        std::string line = key(entry.path.back()) + " =" + value(entry.value) + "\n";
        if (entry.path.size() == 1) {
            top += line;
            continue;
        }
        std::string name;
        for (std::size_t i = 0; i + 1 < entry.path.size(); ++i) {
            name += (i ? "." : "") + entry.path[i];
        }
        auto [it, added] = sections.try_emplace(name);
        if (added) order.push_back(name);
        it->second += line;
    }
    std::string out = top.empty() ? "" : "[" + std::string(kTopSection) + "]\n" + top;
    for (const auto& name : order) {
        if (!out.empty()) out += "\n";
        out += "[" + name + "]\n" + sections[name];
    }
    return out;
}

}  // namespace config
