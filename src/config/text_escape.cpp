/*
 * Writes and reads the double-quoted escaped texts of the line-based formats, and holds small line
 * helpers. EscapedQuoted uses util::ShortEscape's escape where it gives one and \xNN for other
 * control bytes; ReadEscapedQuoted undoes this.
 */
#include "config/text_escape.hpp"

#include "util/text.hpp"

namespace config {

std::string EscapedQuoted(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (const char* e = util::ShortEscape(ch)) {
            out += e;
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            util::AppendHexByte(out, c);
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::optional<std::string> ReadEscapedQuoted(std::string_view line, std::size_t& pos) {
    std::string out;
    // `pos` names the opening quote, so reading starts one past it. `pos` changes only on success,
    // so a missing closing quote leaves it where it was.
    std::size_t i = pos + 1;
    while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
            pos = i;
            return out;
        }
        // A backslash that is the line's last byte is kept as a plain byte.
        if (c != '\\' || i >= line.size()) {
            out += c;
            continue;
        }
        const char e = line[i++];
        // \x without two hex digits falls to the last branch: for \xg, backslash and x are kept,
        // and g is then read normally.
        const auto byte = e == 'x' ? util::HexValue(line.substr(i), 2) : std::nullopt;
        if (e == 'n' || e == 'r' || e == 't') {
            out += util::EscapedControl(e);
        } else if (e == '"' || e == '\\' || e == '$' || e == '`') {
            out += e;
        } else if (byte) {
            out += static_cast<char>(*byte);
            i += 2;
        } else {
            out += '\\';
            out += e;
        }
    }
    return std::nullopt;
}

bool HasControl(std::string_view s) {
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

std::string_view TrimBlanks(std::string_view s) {
    auto start = s.find_first_not_of(" \t");
    // A text that is empty or all blanks gives an empty view.
    if (start == std::string_view::npos) return {};
    auto end = s.find_last_not_of(" \t");
    return s.substr(start, end - start + 1);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The <= yields a last empty line for an empty text or one that ends in a line break: "a\n"
    // gives "a" and "".
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace config
