// HCL (also .tfvars): a small reader and writer for the part of the language that holds data.
//
// Read: attributes `key = value` (or `key: value`), where keys are identifiers or quoted texts
// and values are quoted texts, heredocs (`<<EOF` ... `EOF`, and `<<-EOF`, whose lines lose their
// common indentation), numbers, true, false, null, lists `[a, b]` and objects `{ k = v }`
// (members separated by newlines or commas). A name assigned more than once holds the list of
// its values, in order; blocks `key { ... }` append an object to the list named key. So both
// repeated `servers { ... }` blocks and repeated `"servers" = { ... }` assignments form the
// server list. Comments: #, // and /* */ (a "/*" without its "*/" is an error, as a heredoc
// without its closing name is). "$${" and "%%{" in quoted texts and heredocs stand for "${" and
// "%{".
//
// Written: one attribute per setting; lists and objects spread over lines, indented by two.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/formats.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace config {
namespace {

bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '-'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A value read, with the places of its scalars when they are recorded (else null).
struct Read {
    Tree value;
    Tree where;
};

class Parser {
  public:
    Parser(std::string_view text, bool locate) : s_(text), locate_(locate) {}

    util::Result<Read> Document() {
        auto read = Body(0, false);
        // A comment left open takes the rest of the file with it: reading on would drop that
        // text from the settings, and the next write would delete it from the file.
        if (openComment_) return ReaderError(PositionOf(s_, *openComment_), "unterminated comment");
        return read;
    }

  private:
    // The kind of error at the current position; never the text itself.
    util::Error Fail(std::string_view kind) const {
        return ReaderError(PositionOf(s_, pos_), kind);
    }

    bool AtEnd() const { return pos_ >= s_.size(); }
    char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }

    void SkipSpace() {
        while (!AtEnd()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++pos_;
            } else if (c == '#' || s_.substr(pos_, 2) == "//") {
                while (!AtEnd() && s_[pos_] != '\n') ++pos_;
            } else if (s_.substr(pos_, 2) == "/*") {
                auto end = s_.find("*/", pos_ + 2);
                if (end == std::string_view::npos && !openComment_) openComment_ = pos_;
                pos_ = end == std::string_view::npos ? s_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    // The value of a scalar read from s_[start, pos_).
    Read Scalar(Tree value, std::size_t start) const {
        Read out{std::move(value), nullptr};
        if (locate_) out.where = Tree::array({Place(start, pos_ - start, ScalarText(out.value))});
        return out;
    }

    util::Result<Read> Body(int depth, bool braced) {
        if (depth > kMaxDepth) return Fail("nesting too deep");
        Read out{Tree::object(), locate_ ? Tree::object() : Tree()};
        // The names whose values have been gathered into a list (by blocks or repetition).
        std::set<std::string> gathered;
        auto put = [&](const std::string& key, Read read, bool block) {
            const bool seen = out.value.contains(key);
            Tree& value = out.value[key];
            Tree* where = locate_ ? &out.where[key] : nullptr;
            if (!seen && !block) {
                value = std::move(read.value);
                if (where) *where = std::move(read.where);
                return;
            }
            if (gathered.insert(key).second) {
                // A list assigned before takes the blocks that follow; any other value becomes
                // the first of the list.
                if (!seen || !(block && value.is_array())) {
                    for (Tree* t : {&value, where}) {
                        if (!t) continue;
                        Tree earlier = std::move(*t);
                        *t = Tree::array();
                        if (seen) t->push_back(std::move(earlier));
                    }
                }
            }
            value.push_back(std::move(read.value));
            if (where) where->push_back(std::move(read.where));
        };
        while (true) {
            SkipSpace();
            if (AtEnd()) {
                if (braced) return Fail("missing '}'");
                return out;
            }
            if (Peek() == '}') {
                if (!braced) return Fail("unexpected '}'");
                ++pos_;
                return out;
            }
            auto key = Key();
            if (!key) return key.error();
            SkipSpace();
            if (Peek() == '=' || Peek() == ':') {
                ++pos_;
                auto value = Value(depth + 1);
                if (!value) return value.error();
                put(*key, std::move(value).value(), false);
            } else if (Peek() == '{') {
                ++pos_;
                auto block = Body(depth + 1, true);
                if (!block) return block.error();
                put(*key, std::move(block).value(), true);
            } else {
                return Fail("expected '=' after a name");
            }
            SkipSpace();
            if (Peek() == ',' || Peek() == ';') ++pos_;
        }
    }

    util::Result<std::string> Key() {
        if (Peek() == '"') return Quoted();
        if (!IsIdentStart(Peek())) return Fail("expected a name");
        std::size_t start = pos_;
        while (!AtEnd() && IsIdentChar(s_[pos_])) ++pos_;
        return std::string(s_.substr(start, pos_ - start));
    }

    util::Result<Read> Value(int depth) {
        if (depth > kMaxDepth) return Fail("nesting too deep");
        SkipSpace();
        const std::size_t start = pos_;
        char c = Peek();
        if (c == '"') {
            auto text = Quoted();
            if (!text) return text.error();
            return Scalar(std::move(text).value(), start);
        }
        if (c == '<' && s_.substr(pos_, 2) == "<<") {
            auto text = Heredoc();
            if (!text) return text.error();
            return Scalar(std::move(text).value(), start);
        }
        if (c == '{') {
            ++pos_;
            return Body(depth, true);
        }
        if (c == '[') {
            ++pos_;
            Read out{Tree::array(), locate_ ? Tree::array() : Tree()};
            while (true) {
                SkipSpace();
                if (AtEnd()) return Fail("missing ']'");
                if (Peek() == ']') {
                    ++pos_;
                    return out;
                }
                auto element = Value(depth + 1);
                if (!element) return element;
                out.value.push_back(std::move(element->value));
                if (locate_) out.where.push_back(std::move(element->where));
                SkipSpace();
                if (Peek() == ',') {
                    ++pos_;
                } else if (Peek() != ']') {
                    return Fail("expected ',' or ']'");
                }
            }
        }
        if (c == '-' || IsDigit(c)) {
            auto number = Number();
            if (!number) return number.error();
            return Scalar(std::move(number).value(), start);
        }
        if (IsIdentStart(c)) {
            while (!AtEnd() && IsIdentChar(s_[pos_])) ++pos_;
            std::string_view word = s_.substr(start, pos_ - start);
            if (word == "true") return Scalar(true, start);
            if (word == "false") return Scalar(false, start);
            if (word == "null") return Scalar(nullptr, start);
            pos_ = start;
            return Fail("unsupported expression");
        }
        if (AtEnd()) return Fail("missing value");
        return Fail("unexpected character");
    }

    // A heredoc: "<<" or "<<-", a name and a line break, then the lines up to the one that holds
    // only the name (blanks around it allowed). Its text is those lines, each with its line
    // break; with "<<-", without the indentation they all share.
    util::Result<std::string> Heredoc() {
        const std::size_t open = pos_;
        pos_ += 2;
        const bool indented = Peek() == '-';
        if (indented) ++pos_;
        if (!IsIdentStart(Peek())) return Fail("expected the name of a heredoc after '<<'");
        const std::size_t nameStart = pos_;
        while (!AtEnd() && IsIdentChar(s_[pos_])) ++pos_;
        const std::string_view name = s_.substr(nameStart, pos_ - nameStart);
        while (Peek() == ' ' || Peek() == '\t' || Peek() == '\r') ++pos_;
        if (Peek() != '\n') return Fail("expected a line break after the name of a heredoc");
        ++pos_;
        std::vector<std::string_view> lines;
        while (true) {
            if (AtEnd()) {
                pos_ = open;
                return Fail("heredoc without its closing name");
            }
            const std::size_t eol = s_.find('\n', pos_);
            std::string_view line =
                s_.substr(pos_, eol == std::string_view::npos ? eol : eol - pos_);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            const auto first = line.find_first_not_of(" \t");
            const auto last = line.find_last_not_of(" \t");
            if (first != std::string_view::npos && line.substr(first, last - first + 1) == name) {
                pos_ += first + name.size();  // the closing name ends the value
                break;
            }
            lines.push_back(line);
            pos_ = eol == std::string_view::npos ? s_.size() : eol + 1;
        }
        std::size_t indent = std::string_view::npos;
        if (indented) {
            for (auto line : lines) {
                const auto first = line.find_first_not_of(" \t");
                if (first != std::string_view::npos) indent = std::min(indent, first);
            }
        }
        std::string out;
        for (auto line : lines) {
            if (indent != std::string_view::npos) line.remove_prefix(std::min(indent, line.size()));
            for (std::size_t i = 0; i < line.size(); ++i) {
                out += line[i];
                // "$${" stands for "${", as in quoted texts
                if ((line[i] == '$' || line[i] == '%') &&
                    line.substr(i + 1, 2) == std::string{line[i], '{'}) {
                    i += 1;
                }
            }
            out += '\n';
        }
        return out;
    }

    util::Result<Tree> Number() {
        std::size_t start = pos_;
        if (Peek() == '-') ++pos_;
        if (!IsDigit(Peek())) return Fail("malformed number");
        while (IsDigit(Peek())) ++pos_;
        bool integral = true;
        if (Peek() == '.' && pos_ + 1 < s_.size() && IsDigit(s_[pos_ + 1])) {
            integral = false;
            ++pos_;
            while (IsDigit(Peek())) ++pos_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            std::size_t mark = pos_++;
            if (Peek() == '+' || Peek() == '-') ++pos_;
            if (!IsDigit(Peek())) {
                pos_ = mark;
            } else {
                integral = false;
                while (IsDigit(Peek())) ++pos_;
            }
        }
        std::string text(s_.substr(start, pos_ - start));
        if (integral) {
            try {
                return Tree(static_cast<std::int64_t>(std::stoll(text)));
            } catch (const std::out_of_range&) {
            }
        }
        return Tree(std::strtod(text.c_str(), nullptr));
    }

    util::Result<std::string> Quoted() {
        ++pos_;  // opening quote
        std::string out;
        while (true) {
            if (AtEnd() || s_[pos_] == '\n') return Fail("unterminated text");
            char c = s_[pos_++];
            if (c == '"') return out;
            if ((c == '$' || c == '%') && s_.substr(pos_, 2) == std::string{c, '{'}) {
                out += c;  // "$${" stands for "${"
                out += '{';
                pos_ += 2;
                continue;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (AtEnd()) return Fail("unterminated text");
            const char e = s_[pos_++];
            if (e == '"' || e == '\\') {
                out += e;
            } else if (e == 'n' || e == 'r' || e == 't') {
                out += util::EscapedControl(e);
            } else if (e == 'u' || e == 'U') {
                const std::size_t digits = e == 'u' ? 4 : 8;
                const auto cp = util::HexValue(s_.substr(pos_), digits);
                if (!cp || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) {
                    return Fail("malformed escape");
                }
                pos_ += digits;
                util::AppendUtf8(out, *cp);
            } else {
                return Fail("unknown escape");
            }
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    std::optional<std::size_t> openComment_;  // where a "/*" without its "*/" starts
    bool locate_;
};

std::string QuotedText(const std::string& s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\u00";
            util::AppendHexByte(out, static_cast<unsigned char>(c));
        } else if ((c == '$' || c == '%') && i + 1 < s.size() && s[i + 1] == '{') {
            out += static_cast<char>(c);
            out += static_cast<char>(c);  // "${" would start a template
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string KeyText(const std::string& key) {
    bool ident = !key.empty() && IsIdentStart(key[0]);
    for (char c : key) ident = ident && IsIdentChar(c);
    return ident ? key : QuotedText(key);
}

void WriteValue(std::string& out, const Tree& v, int indent) {
    std::string pad(static_cast<std::size_t>(indent) + 2, ' ');
    switch (v.type()) {
        case Tree::value_t::object:
            if (v.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            for (const auto& [key, member] : v.items()) {
                out += pad + KeyText(key) + " = ";
                WriteValue(out, member, indent + 2);
                out += '\n';
            }
            out += std::string(static_cast<std::size_t>(indent), ' ') + "}";
            return;
        case Tree::value_t::array:
            if (v.empty()) {
                out += "[]";
                return;
            }
            out += "[\n";
            for (const auto& element : v) {
                out += pad;
                WriteValue(out, element, indent + 2);
                out += ",\n";
            }
            out += std::string(static_cast<std::size_t>(indent), ' ') + "]";
            return;
        case Tree::value_t::string:
            out += QuotedText(v.get<std::string>());
            return;
        case Tree::value_t::number_float:
            if (!std::isfinite(v.get<double>())) {
                out += QuotedText(ScalarText(v));
                return;
            }
            out += v.dump();
            return;
        default:
            out += v.dump();  // null, booleans, integers
            return;
    }
}

}  // namespace

util::Result<Tree> ReadHcl(std::string_view text, Tree* where) {
    auto read = Parser(text, where != nullptr).Document();
    if (!read) return read.error();
    if (where) *where = std::move(read->where);
    return std::move(read->value);
}

std::string WriteHcl(const Tree& doc) {
    std::string out;
    for (const auto& [key, value] : doc.items()) {
        out += KeyText(key) + " = ";
        WriteValue(out, value, 0);
        out += '\n';
    }
    return out;
}

}  // namespace config
