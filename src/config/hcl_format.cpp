// HCL (also .tfvars): a small reader and writer for the part of the language that holds data.
//
// Read: attributes `key = value` (or `key: value`), where keys are identifiers or quoted texts
// and values are quoted texts, numbers, true, false, null, lists `[a, b]` and objects
// `{ k = v }` (members separated by newlines or commas); blocks `key { ... }` append an object to
// the list named key, so repeated `servers { ... }` blocks form the server list. Comments: #, //
// and /* */. "$${" and "%%{" in quoted texts stand for "${" and "%{".
//
// Written: one attribute per setting; lists and objects spread over lines, indented by two.
#include <cmath>
#include <cstdint>
#include <string>

#include "config/formats.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace config {
namespace {

bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '-'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Parser {
  public:
    explicit Parser(std::string_view text) : s_(text) {}

    util::Result<Tree> Document() { return Body(0, false); }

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
                pos_ = end == std::string_view::npos ? s_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    util::Result<Tree> Body(int depth, bool braced) {
        if (depth > kMaxDepth) return Fail("nesting too deep");
        Tree out = Tree::object();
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
                if (!value) return value;
                out[*key] = std::move(value).value();
            } else if (Peek() == '{') {
                ++pos_;
                auto block = Body(depth + 1, true);
                if (!block) return block;
                Tree& list = out[*key];
                if (!list.is_array()) list = Tree::array();
                list.push_back(std::move(block).value());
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

    util::Result<Tree> Value(int depth) {
        if (depth > kMaxDepth) return Fail("nesting too deep");
        SkipSpace();
        char c = Peek();
        if (c == '"') {
            auto text = Quoted();
            if (!text) return text.error();
            return Tree(std::move(text).value());
        }
        if (c == '{') {
            ++pos_;
            return Body(depth, true);
        }
        if (c == '[') {
            ++pos_;
            Tree out = Tree::array();
            while (true) {
                SkipSpace();
                if (AtEnd()) return Fail("missing ']'");
                if (Peek() == ']') {
                    ++pos_;
                    return out;
                }
                auto element = Value(depth + 1);
                if (!element) return element;
                out.push_back(std::move(element).value());
                SkipSpace();
                if (Peek() == ',') {
                    ++pos_;
                } else if (Peek() != ']') {
                    return Fail("expected ',' or ']'");
                }
            }
        }
        if (c == '-' || IsDigit(c)) return Number();
        if (IsIdentStart(c)) {
            std::size_t start = pos_;
            while (!AtEnd() && IsIdentChar(s_[pos_])) ++pos_;
            std::string_view word = s_.substr(start, pos_ - start);
            if (word == "true") return Tree(true);
            if (word == "false") return Tree(false);
            if (word == "null") return Tree(nullptr);
            pos_ = start;
            return Fail("unsupported expression");
        }
        if (AtEnd()) return Fail("missing value");
        return Fail("unexpected character");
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
            char e = s_[pos_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case '"':
                case '\\':
                    out += e;
                    break;
                case 'u':
                case 'U': {
                    std::size_t digits = e == 'u' ? 4 : 8;
                    if (pos_ + digits > s_.size()) return Fail("malformed escape");
                    unsigned long cp = 0;
                    for (std::size_t i = 0; i < digits; ++i) {
                        char h = s_[pos_ + i];
                        int d = util::HexDigit(h);
                        if (d < 0) return Fail("malformed escape");
                        cp = cp * 16 + static_cast<unsigned long>(d);
                    }
                    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                        return Fail("malformed escape");
                    }
                    pos_ += digits;
                    util::AppendUtf8(out, cp);
                    break;
                }
                default:
                    return Fail("unknown escape");
            }
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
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

util::Result<Tree> ReadHcl(std::string_view text) { return Parser(text).Document(); }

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
