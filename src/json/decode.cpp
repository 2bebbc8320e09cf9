// Decoding: a SAX handler over nlohmann's iterative parser builds the value, after a single pass
// over the text that makes the input acceptable to that parser in the few places where this
// tool's rules are more lenient than it is (invalid UTF-8 and lone surrogate escapes in strings)
// or where the parser would lose information (the sign of "-0").
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace json {
namespace {

// The UTF-8 encoding of U+FEFF, the byte order mark.
constexpr std::string_view kBOM = "\xEF\xBB\xBF";

// Longest fragment of the input quoted in an error message.
constexpr std::size_t kMaxFragment = 40;

// The code unit of a "\uXXXX" escape starting at text[i], or -1 when there is none.
long EscapedUnit(std::string_view text, std::size_t i) {
    if (text.size() - i < 6 || text[i] != '\\' || text[i + 1] != 'u') return -1;
    long unit = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int d = util::HexDigit(text[k]);
        if (d < 0) return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

bool IsHighSurrogate(long u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(long u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Rewrites the text so that the parser accepts what this tool accepts:
// - every byte that does not belong to a well-formed UTF-8 sequence becomes U+FFFD (outside
//   strings the result is still a syntax error, as it should be);
// - inside strings, an escaped surrogate that is not part of a high/low pair becomes \uFFFD;
// - a NUL byte outside strings becomes U+FFFD, so that it stays a syntax error;
// - the number "-0" becomes "-0.0", because the parser reads "-0" as the integer 0 and the sign
//   would be lost.
// Everything else is copied unchanged.
std::string Prepare(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    bool in_string = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const util::Rune rune = util::DecodeRune(text, i);
        const std::size_t len = rune.size;
        if (!rune.valid) {
            out += util::kReplacementChar;
            ++i;
            continue;
        }
        if (len > 1) {
            out.append(text, i, len);
            i += len;
            continue;
        }
        const char c = text[i];
        if (!in_string) {
            if (c == '\0') {
                // The parser takes a NUL byte for the end of its input, which would let
                // "123<NUL>garbage" pass as 123. Any invalid character keeps it an error.
                out += util::kReplacementChar;
                ++i;
                continue;
            }
            if (c == '"') {
                in_string = true;
            } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '0') {
                const char after = i + 2 < text.size() ? text[i + 2] : ' ';
                const bool continues =
                    (after >= '0' && after <= '9') || after == '.' || after == 'e' || after == 'E';
                if (!continues) {
                    out += "-0.0";
                    i += 2;
                    continue;
                }
            }
            out += c;
            ++i;
            continue;
        }
        if (c == '"') {
            in_string = false;
            out += c;
            ++i;
            continue;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            ++i;
            continue;
        }
        const long unit = EscapedUnit(text, i);
        if (unit < 0) {
            // Another escape (or a malformed \u, which the parser reports). The escaped byte is
            // copied with the backslash so that an escaped quote does not end the string; any
            // other byte goes through the loop as usual.
            out += c;
            ++i;
            if (text[i] == '"' || text[i] == '\\') {
                out += text[i];
                ++i;
            }
            continue;
        }
        if (IsHighSurrogate(unit) && IsLowSurrogate(EscapedUnit(text, i + 6))) {
            out.append(text, i, 12);
            i += 12;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            out += "\\uFFFD";
            i += 6;
        } else {
            out.append(text, i, 6);
            i += 6;
        }
    }
    return out;
}

// Shortens `s` to at most kMaxFragment bytes without splitting a UTF-8 sequence.
std::string Fragment(const std::string& s) {
    if (s.size() <= kMaxFragment) return s;
    std::size_t cut = kMaxFragment;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return s.substr(0, cut) + "...";
}

// nlohmann's message without its "[json.exception.parse_error.NNN] " prefix and with the input
// fragment it quotes shortened.
std::string ParseErrorMessage(const std::string& what, const std::string& last_token) {
    std::string msg = what;
    if (!msg.empty() && msg.front() == '[') {
        const std::size_t end = msg.find("] ");
        if (end != std::string::npos) msg.erase(0, end + 2);
    }
    if (last_token.size() > kMaxFragment) {
        const std::size_t at = msg.find(last_token);
        if (at != std::string::npos) msg.replace(at, last_token.size(), Fragment(last_token));
    }
    return msg;
}

// Builds the value from the parser's events. Containers under construction are kept on an
// explicit stack of pointers; a pointer stays valid while its container is open because only the
// innermost open container ever grows.
class Builder {
  public:
    bool null() { return Put(Value(nullptr)) != nullptr; }
    bool boolean(bool b) { return Put(Value(b)) != nullptr; }
    bool number_integer(std::int64_t v) { return Put(Value(static_cast<double>(v))) != nullptr; }
    bool number_unsigned(std::uint64_t v) { return Put(Value(static_cast<double>(v))) != nullptr; }
    bool number_float(double v, const std::string& text) {
        if (!std::isfinite(v)) {
            error_ = "number out of range: " + Fragment(text);
            return false;
        }
        return Put(Value(v)) != nullptr;
    }
    bool string(std::string& s) { return Put(Value(std::move(s))) != nullptr; }
    bool binary(Value::binary_t& /*unused*/) {
        error_ = "unexpected binary value";
        return false;
    }
    bool start_object(std::size_t /*unused*/) { return Open(Value::object()); }
    bool key(std::string& k) {
        key_ = std::move(k);
        return true;
    }
    bool end_object() {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t /*unused*/) { return Open(Value::array()); }
    bool end_array() {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t /*position*/, const std::string& last_token,
                     const nlohmann::detail::exception& ex) {
        error_ = ParseErrorMessage(ex.what(), last_token);
        return false;
    }

    Value& root() { return root_; }
    const std::string& error() const { return error_; }

  private:
    // Places `v` in the innermost open container (or as the root) and returns where it went.
    Value* Put(Value v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Value* top = open_.back();
        if (top->is_array()) {
            auto& elements = top->get_ref<Value::array_t&>();
            elements.push_back(std::move(v));
            return &elements.back();
        }
        // A repeated key replaces the earlier member.
        Value& slot = top->get_ref<Value::object_t&>()[key_];
        slot = std::move(v);
        return &slot;
    }

    bool Open(Value container) {
        if (open_.size() >= static_cast<std::size_t>(kMaxDepth)) {
            error_ = "invalid JSON: nesting depth exceeds " + std::to_string(kMaxDepth) + " levels";
            return false;
        }
        open_.push_back(Put(std::move(container)));
        return true;
    }

    Value root_;
    std::vector<Value*> open_;
    std::string key_;
    std::string error_;
};

}  // namespace

std::string_view StripBOM(std::string_view text) {
    if (text.substr(0, kBOM.size()) == kBOM) text.remove_prefix(kBOM.size());
    return text;
}

util::Result<Value> Decode(std::string_view text) {
    std::string prepared = Prepare(StripBOM(text));
    // The parser would skip a mark at the start of what it is given, which would let a second
    // mark pass; any invalid character keeps it an error.
    if (prepared.compare(0, kBOM.size(), kBOM) == 0) {
        prepared.replace(0, kBOM.size(), util::kReplacementChar);
    }
    Builder builder;
    bool ok = false;
    try {
        ok = Value::sax_parse(prepared, &builder, Value::input_format_t::json, /*strict=*/true,
                              /*ignore_comments=*/false);
    } catch (const Value::exception& ex) {
        // The parser reports through the handler; this only guards against a library change.
        return util::Error{ParseErrorMessage(ex.what(), {})};
    }
    if (!ok) {
        std::string msg = builder.error();
        if (msg.empty()) msg = "invalid JSON";
        return util::Error{std::move(msg)};
    }
    return util::Result<Value>(std::move(builder.root()));
}

const Value* MemberFold(const Value& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto exact = object.find(std::string(name));
    if (exact != object.end()) return &*exact;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (util::EqualFoldAscii(it.key(), name)) return &it.value();
    }
    return nullptr;
}

}  // namespace json
