// INI: a small reader and writer.
//
// Layout: settings at the top level as `key = value` lines before the first section; nested
// values in sections named by their dotted path, so that server N of the list is the section
// [servers.N] with the keys name, address and access_key. An empty list has no section (the
// server list defaults to empty). Lines starting with ; or # are comments; a value runs to the
// end of its line (no comments after it). Values and keys that are empty, have blanks at either
// end, start with a double quote or hold control characters are written in double quotes with
// backslash escapes. Every value reads back as text.
#include <map>
#include <string>

#include "config/flat.hpp"
#include "config/formats.hpp"
#include "config/text_escape.hpp"

namespace config {
namespace {

bool PlainValue(const std::string& v) {
    return !v.empty() && v.front() != '"' && TrimBlanks(v).size() == v.size() && !HasControl(v);
}

bool PlainKey(const std::string& k) {
    return PlainValue(k) && k.find_first_of("=:[;#") == std::string::npos;
}

}  // namespace

util::Result<Tree> ReadIni(std::string_view text, Tree* where) {
    std::vector<FlatEntry> entries;
    std::vector<std::string> section;
    std::size_t lineNo = 0;
    for (const std::string_view whole : SplitLines(text)) {
        ++lineNo;
        std::string_view line = TrimBlanks(whole);
        // The position of byte `offset` of the trimmed line in the file.
        auto at = [&](std::size_t offset) {
            return TextPosition{lineNo,
                                static_cast<std::size_t>(line.data() - whole.data()) + offset + 1};
        };
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                return ReaderError(at(line.size()), "section header without ']'");
            }
            auto name = TrimBlanks(line.substr(1, line.size() - 2));
            section = name.empty() ? std::vector<std::string>{} : SplitDots(name);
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
        }
        FlatEntry entry{section, value, at(0)};
        entry.path.push_back(key);
        entry.offset = static_cast<std::size_t>(line.data() - text.data()) +
                       (valueStart == std::string_view::npos ? line.size() : valueStart);
        entry.length = spelled;
        entries.push_back(std::move(entry));
    }
    return Unflatten(entries, where);
}

std::string WriteIni(const Tree& doc) {
    auto key = [](const std::string& k) { return PlainKey(k) ? k : EscapedQuoted(k); };
    auto value = [](const std::string& v) { return PlainValue(v) ? v : EscapedQuoted(v); };

    std::string top;
    std::vector<std::string> order;
    std::map<std::string, std::string> sections;
    for (const auto& entry : Flatten(doc)) {
        std::string line = key(entry.path.back()) + " = " + value(entry.value) + "\n";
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
    std::string out = top;
    for (const auto& name : order) out += "\n[" + name + "]\n" + sections[name];
    return out;
}

}  // namespace config
