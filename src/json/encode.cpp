// Encoding: the one writer of all JSON the tool prints. The writer walks containers with an
// explicit stack, so a value nested arbitrarily deep is written without deep recursion.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "json/json.hpp"
#include "json/plain_run.hpp"
#include "json/write.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace json {
namespace {

// Bytes written as they are inside a string literal: printable ASCII other than the quote, the
// backslash and the three characters that are escaped for HTML.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c) t[static_cast<std::size_t>(c)] = true;
    for (unsigned char c : {'"', '\\', '<', '>', '&'}) t[c] = false;
    return t;
}();

}  // namespace

namespace detail {

void AppendQuoted(std::string& out, std::string_view s) {
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        // Plain bytes are copied in runs.
        const std::size_t run = i;
        i = PlainRunEnd<'"', '\\', '<', '>', '&'>(s, i);
        while (i < s.size() && kPlain[static_cast<unsigned char>(s[i])]) ++i;
        out.append(s.data() + run, i - run);
        if (i == s.size()) break;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (const char* e = util::ShortEscape(static_cast<char>(c))) {
                out += e;
                ++i;
                continue;
            }
            switch (c) {
                case '<':
                    out += "\\u003c";
                    break;
                case '>':
                    out += "\\u003e";
                    break;
                case '&':
                    out += "\\u0026";
                    break;
                default:  // the other control characters
                    out += "\\u00";
                    util::AppendHexByte(out, static_cast<unsigned char>(c));
            }
            ++i;
            continue;
        }
        const util::Rune rune = util::DecodeRune(s, i);
        const std::size_t len = rune.size;
        if (!rune.valid) {
            out += util::kReplacementChar;
            ++i;
            continue;
        }
        // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end lines in some JavaScript readers.
        if (len == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
            out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
        } else {
            out.append(s, i, len);
        }
        i += len;
    }
    out += '"';
}

void LineBreak(std::string& out, const EncodeOptions& opts, std::size_t level) {
    if (opts.indent.empty()) return;
    out += '\n';
    if (opts.indent.size() == 1) {
        out.append(level, opts.indent[0]);
        return;
    }
    for (std::size_t k = 0; k < level; ++k) out += opts.indent;
}

void AppendKey(std::string& out, std::string_view key, const EncodeOptions& opts) {
    AppendQuoted(out, key);
    out += opts.indent.empty() ? ":" : ": ";
}

}  // namespace detail

namespace {

using detail::AppendKey;
using detail::AppendQuoted;
using detail::LineBreak;

void AppendScalar(std::string& out, const Value& v) {
    switch (v.type()) {
        case Value::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            break;
        case Value::value_t::number_integer:
            out += std::to_string(v.get<std::int64_t>());
            break;
        case Value::value_t::number_unsigned:
            out += std::to_string(v.get<std::uint64_t>());
            break;
        case Value::value_t::number_float:
            out += FormatNumber(v.get<double>());
            break;
        case Value::value_t::string:
            AppendQuoted(out, v.get_ref<const std::string&>());
            break;
        default:
            // null; binary and discarded values never come out of decoding and are written as
            // null as well.
            out += "null";
    }
}

// An open container being written: the next member (objects) or element (arrays).
struct Frame {
    const Value* container;
    Value::object_t::const_iterator member;
    std::size_t element;
};

}  // namespace

std::string Quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    AppendQuoted(out, s);
    return out;
}

std::string FormatNumber(double x) {
    // Not representable in JSON; never produced by decoding.
    if (!std::isfinite(x)) return "null";
    if (x == 0) return std::signbit(x) ? "-0" : "0";

    // The shortest digits that read back as x, in scientific form: "-d.ddde+XX".
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = sci.find('e');
    const bool negative = sci.front() == '-';
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    const char* exp_begin = sci.data() + e + 1;
    if (*exp_begin == '+') ++exp_begin;
    std::from_chars(exp_begin, sci.data() + sci.size(), exponent);

    std::string out = negative ? "-" : "";
    const double magnitude = std::fabs(x);
    if (magnitude < 1e-6 || magnitude >= 1e21) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(exponent < 0 ? -exponent : exponent);
        return out;
    }
    // Plain decimal: the digits with the point placed after `point` of them, padded with zeros.
    const int point = exponent + 1;
    const int count = static_cast<int>(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append(static_cast<std::size_t>(point - count), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

void EncodeTo(std::string& out, const Value& v, int depth, const EncodeOptions& opts) {
    const std::size_t base = depth > 0 ? static_cast<std::size_t>(depth) : 0;
    std::vector<Frame> open;

    // Writes a scalar or an empty container whole, or the opening bracket of a non-empty one,
    // which then goes on the stack.
    const auto begin = [&](const Value& x) {
        if (x.is_object()) {
            const auto& members = x.get_ref<const Value::object_t&>();
            if (members.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            open.push_back(Frame{&x, members.begin(), 0});
        } else if (x.is_array()) {
            const auto& elements = x.get_ref<const Value::array_t&>();
            if (elements.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            open.push_back(Frame{&x, {}, 0});
        } else {
            AppendScalar(out, x);
        }
    };

    begin(v);
    while (!open.empty()) {
        Frame& top = open.back();
        const std::size_t level = base + open.size();
        const Value* next = nullptr;
        if (top.container->is_object()) {
            const auto& members = top.container->get_ref<const Value::object_t&>();
            if (top.member == members.end()) {
                LineBreak(out, opts, level - 1);
                out += '}';
                open.pop_back();
                continue;
            }
            if (top.member != members.begin()) out += ',';
            LineBreak(out, opts, level);
            AppendKey(out, top.member->first, opts);
            next = &top.member->second;
            ++top.member;
        } else {
            const auto& elements = top.container->get_ref<const Value::array_t&>();
            if (top.element == elements.size()) {
                LineBreak(out, opts, level - 1);
                out += ']';
                open.pop_back();
                continue;
            }
            if (top.element != 0) out += ',';
            LineBreak(out, opts, level);
            next = &elements[top.element];
            ++top.element;
        }
        begin(*next);  // may grow the stack: `top` is not used after this
    }
}

std::string Encode(const Value& v, const EncodeOptions& opts) {
    std::string out;
    EncodeTo(out, v, 0, opts);
    return out;
}

ObjectWriter::ObjectWriter(std::string& out, int depth, const EncodeOptions& opts)
    : out_(out), depth_(depth), opts_(opts) {
    out_ += '{';
}

void ObjectWriter::BeginMember(std::string_view key) {
    if (any_) out_ += ',';
    any_ = true;
    LineBreak(out_, opts_, static_cast<std::size_t>(depth_ > 0 ? depth_ : 0) + 1);
    AppendKey(out_, key, opts_);
}

void ObjectWriter::Member(std::string_view key, const Value& v) {
    BeginMember(key);
    EncodeTo(out_, v, depth_ + 1, opts_);
}

void ObjectWriter::MemberRaw(std::string_view key, std::string_view encoded) {
    BeginMember(key);
    out_ += encoded;
}

void ObjectWriter::End() {
    if (any_) LineBreak(out_, opts_, static_cast<std::size_t>(depth_ > 0 ? depth_ : 0));
    out_ += '}';
}

}  // namespace json
