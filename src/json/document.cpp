// The quick path for printing large bodies: a JSON text is checked and indexed in one pass (one
// 8-byte node per value, in a single array), then written in the layout of EncodeTo, with the
// members of each object put in key order by sorting their indices. Nothing is decoded into
// Values, so there is no allocation per value and no tree to free.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <deque>
#include <string>
#include <system_error>
#include <vector>

#include "json/json.hpp"
#include "json/plain_run.hpp"
#include "json/write.hpp"
#include "util/huge_pages.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace json {
namespace {

// A string node whose content has escapes carries this bit in its length.
constexpr std::uint32_t kEscaped = 0x80000000u;
// Offsets and string lengths must fit in 31 bits.
constexpr std::size_t kMaxText = 0x7FFFFFFF;
// Integers of up to this many digits are exact doubles: they print as they are written.
constexpr std::size_t kExactDigits = 15;
// Output is handed to the flush callback in blocks of about this size.
constexpr std::size_t kBlock = std::size_t{64} << 10;

// Bytes that stand for themselves inside a string literal.
constexpr std::array<bool, 256> kStringPlain = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c) t[static_cast<std::size_t>(c)] = true;
    t['"'] = false;
    t['\\'] = false;
    return t;
}();

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHighSurrogate(long u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(long u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The value of the four hexadecimal digits at t[i], or -1.
long HexUnit(std::string_view t, std::size_t i) {
    const auto unit = i <= t.size() ? util::HexValue(t.substr(i), 4) : std::nullopt;
    return unit ? static_cast<long>(*unit) : -1;
}

// The number written as a double, when it is one.
bool ReadDouble(std::string_view token, double& x) {
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), x);
    return ec == std::errc() && end == token.data() + token.size() && std::isfinite(x);
}

// A number token that prints as it is written: an integer of at most kExactDigits digits.
bool PrintsAsWritten(std::string_view token) {
    const std::size_t digits = token.size() - (token.front() == '-' ? 1 : 0);
    return digits <= kExactDigits && token.find_first_of(".eE") == std::string_view::npos;
}

// Appends the content of a checked string literal with its escapes undone.
void Unescape(std::string_view s, std::string& out) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t run = s.find('\\', i);
        if (run == std::string_view::npos) {
            out.append(s.substr(i));
            return;
        }
        out.append(s.substr(i, run - i));
        const char e = s[run + 1];
        i = run + 2;
        switch (e) {
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                out += util::EscapedControl(e);
                break;
            case 'u': {
                long unit = HexUnit(s, i);
                i += 4;
                if (IsHighSurrogate(unit)) {  // the reader let only whole pairs through
                    const long low = HexUnit(s, i + 2);
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
                util::AppendUtf8(out, static_cast<char32_t>(unit));
                break;
            }
            default:  // '"', '\\' and '/'
                out += e;
        }
    }
}

}  // namespace

// Checks the text and appends one node per value, in document order (an object's key comes
// right before its value).
class DocumentReader {
  public:
    DocumentReader(std::string_view text, std::vector<Document::Node>& nodes)
        : t_(text), nodes_(nodes) {}

    bool Run() {
        std::vector<std::uint32_t> open;  // containers not yet closed
        SkipSpace();
        for (;;) {
            // A value starts here.
            if (i_ >= t_.size()) return false;
            const char c = t_[i_];
            if (c == '{' || c == '[') {
                if (open.size() >= static_cast<std::size_t>(kMaxDepth)) return false;
                const char close = c == '{' ? '}' : ']';
                open.push_back(static_cast<std::uint32_t>(nodes_.size()));
                nodes_.push_back({Here(), 0});
                ++i_;
                SkipSpace();
                if (i_ >= t_.size() || t_[i_] != close) {
                    if (c == '{' && !Key()) return false;
                    continue;  // to the first member or element
                }
                // An empty container is complete at once.
                ++i_;
                nodes_[open.back()].aux = static_cast<std::uint32_t>(nodes_.size());
                open.pop_back();
            } else if (c == '"') {
                if (!String()) return false;
            } else if (c == 't') {
                if (!Literal("true")) return false;
            } else if (c == 'f') {
                if (!Literal("false")) return false;
            } else if (c == 'n') {
                if (!Literal("null")) return false;
            } else if (!Number()) {
                return false;
            }
            // After a value: a separator, or the ends of the containers it completes.
            for (;;) {
                SkipSpace();
                if (open.empty()) return i_ == t_.size();
                if (i_ >= t_.size()) return false;
                const std::uint32_t top = open.back();
                const bool object = t_[nodes_[top].at] == '{';
                if (t_[i_] == ',') {
                    ++i_;
                    SkipSpace();
                    if (object && !Key()) return false;
                    break;
                }
                if (t_[i_] != (object ? '}' : ']')) return false;
                ++i_;
                nodes_[top].aux = static_cast<std::uint32_t>(nodes_.size());
                open.pop_back();
            }
        }
    }

  private:
    std::uint32_t Here() const { return static_cast<std::uint32_t>(i_); }

    void SkipSpace() {
        while (i_ < t_.size() && IsSpace(t_[i_])) ++i_;
    }

    // A member's key and the colon after it.
    bool Key() {
        if (i_ >= t_.size() || t_[i_] != '"' || !String()) return false;
        SkipSpace();
        if (i_ >= t_.size() || t_[i_] != ':') return false;
        ++i_;
        SkipSpace();
        return true;
    }

    bool Literal(std::string_view word) {
        if (t_.substr(i_, word.size()) != word) return false;
        nodes_.push_back({Here(), 0});
        i_ += word.size();
        return true;
    }

    bool Number() {
        const std::size_t start = i_;
        const auto digits = [&] {
            const std::size_t from = i_;
            while (i_ < t_.size() && IsDigit(t_[i_])) ++i_;
            return i_ > from;
        };
        if (t_[i_] == '-') ++i_;
        if (i_ >= t_.size() || !IsDigit(t_[i_])) return false;
        if (t_[i_] == '0') {
            ++i_;
        } else {
            digits();
        }
        if (i_ < t_.size() && t_[i_] == '.') {
            ++i_;
            if (!digits()) return false;
        }
        if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
            ++i_;
            if (i_ < t_.size() && (t_[i_] == '+' || t_[i_] == '-')) ++i_;
            if (!digits()) return false;
        }
        const std::string_view token = t_.substr(start, i_ - start);
        double x = 0;
        if (!PrintsAsWritten(token) && !ReadDouble(token, x)) return false;
        nodes_.push_back(
            {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(token.size())});
        return true;
    }

    // A string literal: only well-formed UTF-8 and escapes whose surrogates come in pairs.
    bool String() {
        const std::size_t quote = i_++;
        bool escaped = false;
        for (;;) {
            i_ = detail::PlainRunEnd<'"', '\\'>(t_, i_);
            while (i_ < t_.size() && kStringPlain[static_cast<unsigned char>(t_[i_])]) ++i_;
            if (i_ >= t_.size()) return false;
            const auto c = static_cast<unsigned char>(t_[i_]);
            if (c == '"') break;
            if (c == '\\') {
                escaped = true;
                if (i_ + 1 >= t_.size()) return false;
                const char e = t_[i_ + 1];
                if (e != 'u') {
                    if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                        return false;
                    }
                    i_ += 2;
                    continue;
                }
                const long unit = HexUnit(t_, i_ + 2);
                if (unit < 0 || IsLowSurrogate(unit)) return false;
                if (!IsHighSurrogate(unit)) {
                    i_ += 6;
                    continue;
                }
                if (t_.substr(i_ + 6, 2) != "\\u" || !IsLowSurrogate(HexUnit(t_, i_ + 8))) {
                    return false;
                }
                i_ += 12;
                continue;
            }
            if (c < 0x80) return false;  // a control character
            const util::Rune rune = util::DecodeRune(t_, i_);
            if (!rune.valid) return false;
            i_ += rune.size;
        }
        const std::size_t length = i_ - quote - 1;
        ++i_;
        nodes_.push_back({static_cast<std::uint32_t>(quote),
                          static_cast<std::uint32_t>(length) | (escaped ? kEscaped : 0)});
        return true;
    }

    std::string_view t_;
    std::size_t i_ = 0;
    std::vector<Document::Node>& nodes_;
};

// Writes a document; the same walk as EncodeTo, over nodes instead of Values.
class DocumentWriter {
  public:
    DocumentWriter(const Document& doc, std::string& out, const EncodeOptions& opts,
                   const Flush& flush)
        : t_(doc.text_), nodes_(doc.nodes_), out_(out), opts_(opts), flush_(flush) {}

    void Write(int depth) {
        const std::size_t base = depth > 0 ? static_cast<std::size_t>(depth) : 0;
        Begin(0);
        while (!open_.empty()) {
            Frame& top = open_.back();
            const std::size_t level = base + open_.size();
            std::uint32_t value = 0;
            if (top.object) {
                if (top.next == top.end) {
                    detail::LineBreak(out_, opts_, level - 1);
                    out_ += '}';
                    members_.resize(top.membersFrom);
                    decoded_.resize(top.decodedFrom);
                    open_.pop_back();
                    continue;
                }
                if (top.next != top.first) out_ += ',';
                detail::LineBreak(out_, opts_, level);
                const Member& m = members_[top.next++];
                detail::AppendKey(out_, m.key, opts_);
                value = m.node + 1;
            } else {
                if (top.next == top.end) {
                    detail::LineBreak(out_, opts_, level - 1);
                    out_ += ']';
                    open_.pop_back();
                    continue;
                }
                if (top.next != top.first) out_ += ',';
                detail::LineBreak(out_, opts_, level);
                value = top.next;
                top.next = After(value);
            }
            Begin(value);  // may grow the stacks: `top` is not used after this
            if (flush_ && out_.size() >= kBlock) flush_(out_);
        }
    }

  private:
    struct Member {
        std::string_view key;  // decoded
        std::uint32_t node;    // of the key; its value is the next node
    };
    // An open container: objects walk positions in members_, arrays walk nodes.
    struct Frame {
        bool object;
        std::uint32_t first, next, end;
        std::size_t membersFrom, decodedFrom;
    };

    char Kind(std::uint32_t n) const { return t_[nodes_[n].at]; }
    bool IsContainer(std::uint32_t n) const { return Kind(n) == '{' || Kind(n) == '['; }
    // The node after value n and all it contains.
    std::uint32_t After(std::uint32_t n) const { return IsContainer(n) ? nodes_[n].aux : n + 1; }

    std::string_view StringContent(std::uint32_t n) const {
        return t_.substr(nodes_[n].at + 1, nodes_[n].aux & ~kEscaped);
    }

    // The text of a key; one with escapes is decoded into decoded_, whose elements stay put.
    std::string_view KeyText(std::uint32_t n) {
        if ((nodes_[n].aux & kEscaped) == 0) return StringContent(n);
        std::string& text = decoded_.emplace_back();
        Unescape(StringContent(n), text);
        return text;
    }

    // Writes a scalar or an empty container whole, or opens a container with content.
    void Begin(std::uint32_t n) {
        const char kind = Kind(n);
        const bool empty = nodes_[n].aux == n + 1;
        if (kind == '[') {
            if (empty) {
                out_ += "[]";
                return;
            }
            out_ += '[';
            open_.push_back({false, n + 1, n + 1, nodes_[n].aux, 0, 0});
        } else if (kind == '{') {
            if (empty) {
                out_ += "{}";
                return;
            }
            out_ += '{';
            OpenObject(n);
        } else if (kind == '"') {
            const std::string_view content = StringContent(n);
            if ((nodes_[n].aux & kEscaped) == 0) {
                detail::AppendQuoted(out_, content);
            } else {
                scratch_.clear();
                Unescape(content, scratch_);
                detail::AppendQuoted(out_, scratch_);
            }
        } else if (kind == 't') {
            out_ += "true";
        } else if (kind == 'f') {
            out_ += "false";
        } else if (kind == 'n') {
            out_ += "null";
        } else {
            const std::string_view token = t_.substr(nodes_[n].at, nodes_[n].aux);
            double x = 0;
            if (PrintsAsWritten(token) || !ReadDouble(token, x)) {
                out_ += token;
            } else {
                out_ += FormatNumber(x);
            }
        }
    }

    // Lists the members of object n in key order; of repeated keys only the last one counts.
    void OpenObject(std::uint32_t n) {
        const std::size_t from = members_.size();
        const std::size_t decodedFrom = decoded_.size();
        for (std::uint32_t k = n + 1; k < nodes_[n].aux; k = After(k + 1)) {
            members_.push_back({KeyText(k), k});
        }
        const auto begin = members_.begin() + static_cast<std::ptrdiff_t>(from);
        std::sort(begin, members_.end(), [](const Member& a, const Member& b) {
            const int c = a.key.compare(b.key);
            return c < 0 || (c == 0 && a.node < b.node);
        });
        // Sorted by position among equal keys, the one to keep is the last of its run.
        std::size_t kept = from;
        for (std::size_t r = from; r < members_.size(); ++r) {
            if (r + 1 < members_.size() && members_[r + 1].key == members_[r].key) continue;
            members_[kept++] = members_[r];
        }
        members_.resize(kept);
        const auto first = static_cast<std::uint32_t>(from);
        open_.push_back(
            {true, first, first, static_cast<std::uint32_t>(members_.size()), from, decodedFrom});
    }

    std::string_view t_;
    const std::vector<Document::Node>& nodes_;
    std::string& out_;
    const EncodeOptions& opts_;
    const Flush& flush_;
    std::vector<Frame> open_;
    std::vector<Member> members_;      // of every open object, innermost last
    std::deque<std::string> decoded_;  // keys with escapes of every open object
    std::string scratch_;
};

std::optional<Document> Document::Read(std::string_view text) {
    text = StripBOM(text);
    if (text.size() > kMaxText) return std::nullopt;
    Document doc;
    doc.text_ = text;
    // Every value but the last takes at least two bytes with its separator, so this is enough
    // for any text; pages that are never written are never touched.
    doc.nodes_.reserve(text.size() / 2 + 2);
    util::AdviseHugePages(doc.nodes_.data(), doc.nodes_.capacity() * sizeof(Document::Node));
    DocumentReader reader(text, doc.nodes_);
    if (!reader.Run()) return std::nullopt;
    return doc;
}

bool Document::IsNull() const { return text_[nodes_[0].at] == 'n'; }

void Document::EncodeTo(std::string& out, int depth, const EncodeOptions& opts,
                        const Flush& flush) const {
    DocumentWriter(*this, out, opts, flush).Write(depth);
}

}  // namespace json
