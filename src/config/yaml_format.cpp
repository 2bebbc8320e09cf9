// YAML: read with yaml-cpp, written by hand so that the layout is exactly the tool's own: one
// block mapping, an indentation of 4, sequences indented below their key, scalars plain unless
// YAML needs quotes for them to read back as the same text.
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/formats.hpp"
#include "util/text.hpp"

namespace config {
namespace {

// ---- Scalar forms ---------------------------------------------------------------------------
//
// Plain scanners, one pass each without backtracking or recursion: a value may be as long as the
// file.

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A cursor over a text.
class Scan {
  public:
    explicit Scan(std::string_view s) : s_(s) {}

    bool AtEnd() const { return i_ == s_.size(); }
    bool Eat(char c) {
        if (AtEnd() || s_[i_] != c) return false;
        ++i_;
        return true;
    }
    bool EatOneOf(std::string_view set) {
        if (AtEnd() || set.find(s_[i_]) == std::string_view::npos) return false;
        ++i_;
        return true;
    }
    // Consumes the longest run of characters that satisfy `pred`; returns its length.
    template <class Pred>
    std::size_t EatRun(Pred pred) {
        std::size_t start = i_;
        while (!AtEnd() && pred(s_[i_])) ++i_;
        return i_ - start;
    }
    bool EatSign() { return EatOneOf("+-"); }
    // Consumes one of the words when it is the whole rest of the text.
    bool RestIsOneOf(std::initializer_list<std::string_view> words) {
        for (auto w : words) {
            if (s_.substr(i_) == w) {
                i_ = s_.size();
                return true;
            }
        }
        return false;
    }
    // [eE][-+]?[0-9]+
    bool EatExponent() {
        std::size_t mark = i_;
        if (EatOneOf("eE")) {
            EatSign();
            if (EatRun(IsDigit) > 0) return true;
        }
        i_ = mark;
        return false;
    }

  private:
    std::string_view s_;
    std::size_t i_ = 0;
};

bool IsDigitOrUnderscore(char c) { return IsDigit(c) || c == '_'; }

// YAML 1.2 core schema: [-+]?[0-9]+
bool IsCoreDecimal(std::string_view s) {
    Scan p(s);
    p.EatSign();
    return p.EatRun(IsDigit) > 0 && p.AtEnd();
}

// YAML 1.2 core schema: 0o[0-7]+ and 0x[0-9a-fA-F]+
bool IsCoreOctal(std::string_view s) {
    Scan p(s);
    return p.Eat('0') && p.Eat('o') && p.EatRun([](char c) { return c >= '0' && c <= '7'; }) > 0 &&
           p.AtEnd();
}
bool IsCoreHex(std::string_view s) {
    Scan p(s);
    return p.Eat('0') && p.Eat('x') && p.EatRun(IsHexDigit) > 0 && p.AtEnd();
}

// YAML 1.2 core schema: [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool IsCoreFloat(std::string_view s) {
    Scan p(s);
    p.EatSign();
    if (p.EatRun(IsDigit) > 0) {
        if (p.Eat('.')) p.EatRun(IsDigit);
    } else if (!p.Eat('.') || p.EatRun(IsDigit) == 0) {
        return false;
    }
    p.EatExponent();
    return p.AtEnd();
}

// [-+]?\.(inf|Inf|INF) and \.(nan|NaN|NAN)
bool IsInfinity(std::string_view s) {
    Scan p(s);
    p.EatSign();
    return p.Eat('.') && p.RestIsOneOf({"inf", "Inf", "INF"});
}
bool IsNan(std::string_view s) {
    Scan p(s);
    return p.Eat('.') && p.RestIsOneOf({"nan", "NaN", "NAN"});
}

// The number forms of YAML 1.1 and 1.2 together, underscores allowed where YAML 1.1 has them:
// integers in decimal, hexadecimal, octal, binary and base 60, and floats.
bool IsAnyNumber(std::string_view s) {
    if (s.find_first_of("0123456789") == std::string_view::npos) return false;  // ".", "+."
    const std::string_view r = s.substr(s.size() > 0 && (s[0] == '+' || s[0] == '-') ? 1 : 0);
    auto prefixed = [&](std::string_view letters, auto digit) {
        Scan p(r);
        return p.Eat('0') && p.EatOneOf(letters) && p.EatRun(digit) > 0 && p.AtEnd();
    };
    if (prefixed("xX", [](char c) { return IsHexDigit(c) || c == '_'; }) ||
        prefixed("oO", [](char c) { return (c >= '0' && c <= '7') || c == '_'; }) ||
        prefixed("bB", [](char c) { return c == '0' || c == '1' || c == '_'; })) {
        return true;
    }
    // [0-9][0-9_]* and base 60: [0-9][0-9_]*(:[0-5]?[0-9])+(\.[0-9_]*)?
    {
        Scan p(r);
        if (p.EatRun(IsDigit) > 0) {
            p.EatRun(IsDigitOrUnderscore);
            if (p.AtEnd()) return true;
            bool sexagesimal = false;
            while (p.Eat(':')) {
                // [0-5]?[0-9], taken greedily: a second digit could not start anything else.
                if (p.EatOneOf("012345")) {
                    p.EatOneOf("0123456789");
                } else if (!p.EatOneOf("6789")) {
                    sexagesimal = false;
                    break;
                }
                sexagesimal = true;
            }
            if (sexagesimal) {
                if (p.Eat('.')) p.EatRun(IsDigitOrUnderscore);
                if (p.AtEnd()) return true;
            }
        }
    }
    // ([0-9][0-9_]*)?\.[0-9_]*([eE][-+]?[0-9]+)?
    {
        Scan p(r);
        if (p.EatRun(IsDigit) > 0) p.EatRun(IsDigitOrUnderscore);
        if (p.Eat('.')) {
            p.EatRun(IsDigitOrUnderscore);
            p.EatExponent();
            if (p.AtEnd()) return true;
        }
    }
    // [0-9][0-9_]*(\.[0-9_]*)?[eE][-+]?[0-9]+
    {
        Scan p(r);
        if (p.EatRun(IsDigit) > 0) {
            p.EatRun(IsDigitOrUnderscore);
            if (p.Eat('.')) p.EatRun(IsDigitOrUnderscore);
            if (p.EatExponent() && p.AtEnd()) return true;
        }
    }
    return false;
}

// [0-9]{4}-[0-9]{1,2}-[0-9]{1,2}, alone or followed by T, t, a space or a tab and anything.
bool IsDateLike(std::string_view s) {
    Scan p(s);
    auto digits = [&](std::size_t min, std::size_t max) {
        std::size_t n = 0;
        while (n < max && p.EatOneOf("0123456789")) ++n;
        return n >= min;
    };
    if (!digits(4, 4) || !p.Eat('-') || !digits(1, 2) || !p.Eat('-') || !digits(1, 2)) {
        return false;
    }
    return p.AtEnd() || p.EatOneOf("Tt \t");
}

// ---- Reading --------------------------------------------------------------------------------

// Resolves an untagged plain scalar by the YAML 1.2 core schema.
Tree ResolvePlain(const std::string& s) {
    if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return nullptr;
    if (s == "true" || s == "True" || s == "TRUE") return true;
    if (s == "false" || s == "False" || s == "FALSE") return false;
    try {
        if (IsCoreDecimal(s)) {
            if (s[0] == '-') return std::stoll(s);
            unsigned long long u = std::stoull(s[0] == '+' ? s.substr(1) : s);
            if (u <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
                return static_cast<std::int64_t>(u);
            }
            return static_cast<std::uint64_t>(u);
        }
        if (IsCoreOctal(s)) return static_cast<std::uint64_t>(std::stoull(s.substr(2), nullptr, 8));
        if (IsCoreHex(s)) return static_cast<std::uint64_t>(std::stoull(s.substr(2), nullptr, 16));
    } catch (const std::out_of_range&) {
        return s;  // too large for a number: keep its text
    }
    if (IsCoreFloat(s)) {
        double d = std::strtod(s.c_str(), nullptr);
        if (std::isinf(d)) return s;
        return d;
    }
    if (IsInfinity(s)) {
        return s[0] == '-' ? -std::numeric_limits<double>::infinity()
                           : std::numeric_limits<double>::infinity();
    }
    if (IsNan(s)) return std::numeric_limits<double>::quiet_NaN();
    return s;
}

TextPosition PositionOf(const YAML::Mark& mark) {
    return {static_cast<std::size_t>(mark.line) + 1, static_cast<std::size_t>(mark.column) + 1};
}

// The error of the YAML library as a reader error. A few of its messages go on after a colon
// to quote the text (an unknown escape, a bad version): that part is left out.
util::Error YamlError(const YAML::Exception& e) {
    std::string kind = e.msg;
    auto colon = kind.find(':');
    if (colon != std::string::npos) kind.erase(colon);
    if (e.mark.is_null()) return util::Error{kind};
    return ReaderError(PositionOf(e.mark), kind);
}

// Notes where the first value of a document starts, if it has one.
class FirstValue : public YAML::EventHandler {
  public:
    std::optional<YAML::Mark> at;

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t) override { Seen(mark); }
    void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                  const std::string&) override {
        Seen(mark);
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                         YAML::EmitterStyle::value) override {
        Seen(mark);
    }
    void OnSequenceEnd() override {}
    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                    YAML::EmitterStyle::value) override {
        Seen(mark);
    }
    void OnMapEnd() override {}

  private:
    void Seen(const YAML::Mark& mark) {
        if (!at) at = mark;
    }
};

// Where the second document of `text` starts, when it holds a value (an empty one is no
// settings). Only two documents are looked at: a damaged stream can yield empty ones forever.
std::optional<YAML::Mark> SecondDocument(const std::string& text) {
    std::istringstream in(text);
    YAML::Parser parser(in);
    FirstValue first, second;
    if (!parser.HandleNextDocument(first) || !parser.HandleNextDocument(second)) {
        return std::nullopt;
    }
    return second.at;
}

bool IsYamlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Moves `i` past the non-blank characters of `value`, matched one by one against the text from
// `i` on, blanks of the text skipped: so a plain or block scalar, whose characters other than
// blanks stand in the text as they are, is found to its last character. False when the text
// does not match.
bool MatchNonBlanks(std::string_view text, std::size_t& i, std::string_view value) {
    for (char c : value) {
        if (IsYamlSpace(c)) continue;
        while (i < text.size() && IsYamlSpace(text[i])) ++i;
        if (i >= text.size() || text[i] != c) return false;
        ++i;
    }
    return true;
}

// Skips the properties of a node (&anchor, !tag, !<verbatim tag>) that starts at `i`, with the
// blanks, line breaks and comments after them.
void SkipProperties(std::string_view text, std::size_t& i) {
    while (i < text.size() && (text[i] == '&' || text[i] == '!')) {
        while (i < text.size() && !IsYamlSpace(text[i])) ++i;
        while (i < text.size() && (IsYamlSpace(text[i]) || text[i] == '#')) {
            if (text[i] == '#') {
                while (i < text.size() && text[i] != '\n') ++i;
            } else {
                ++i;
            }
        }
    }
}

// The offset just past the closing quote of the quoted scalar that opens at `text[open]`;
// absent when the text ends first.
std::optional<std::size_t> QuotedEnd(std::string_view text, std::size_t open) {
    const char c = text[open];
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (c == '"' && text[i] == '\\') {
            ++i;
        } else if (text[i] == c) {
            if (c == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
                ++i;  // '' stands for '
            } else {
                return i + 1;
            }
        }
    }
    return std::nullopt;
}

// The offset of the opening quote of a quoted scalar, starting at `start` (its node's mark), that
// the text ends before closing. The YAML library reads such a scalar to the end of the text, so
// it would take in the settings that follow, and the next write would delete them.
std::optional<std::size_t> UnterminatedQuote(std::string_view text, std::size_t start) {
    std::size_t i = start;
    SkipProperties(text, i);
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return std::nullopt;
    if (QuotedEnd(text, i)) return std::nullopt;
    return i;
}

// The bytes of `text` that spell the scalar whose node starts at `start` (at its anchor or tag,
// if it has one; the anchor and tag stay out of the place): quotes and escapes included. Null
// when the scalar is not found there as `value`.
std::optional<std::pair<std::size_t, std::size_t>> ScalarSpan(std::string_view text,
                                                              std::size_t start,
                                                              std::string_view value) {
    std::size_t i = start;
    SkipProperties(text, i);
    if (i >= text.size()) return std::nullopt;
    const std::size_t begin = i;
    const char c = text[i];
    if (c == '"' || c == '\'') {
        // The library takes a quoted scalar without its closing quote to the end of the text;
        // the reader refuses such a file before anything is located (UnterminatedQuote).
        const auto end = QuotedEnd(text, i);
        return std::pair{begin, (end ? *end : text.size()) - begin};
    }
    std::size_t end = i;
    if (c == '|' || c == '>') {
        // The header line (indicators and a comment), then the lines of the block.
        end = text.find('\n', i);
        if (end == std::string_view::npos) end = text.size();
        while (end > i && IsYamlSpace(text[end - 1])) --end;
        i = end;
    }
    if (!MatchNonBlanks(text, i, value)) return std::nullopt;
    if (i > end) end = i;
    return std::pair{begin, end - begin};
}

bool IsMergeKey(const YAML::Node& key) {
    return key.IsScalar() && key.Scalar() == "<<" &&
           (key.Tag() == "?" || key.Tag() == "tag:yaml.org,2002:merge");
}

class Converter {
  public:
    // `text` is the document's text when the places of scalars are recorded; `base` the offset
    // at which the library's positions start (after a byte order mark).
    Converter(std::string_view text, std::size_t base, bool locate)
        : text_(text), base_(base), locate_(locate) {}

    // The tree of `node`, and the places of its scalars in `where` when they are recorded.
    util::Result<Tree> Convert(const YAML::Node& node, int depth, Tree* where) {
        // Aliases share nodes, so a small file can expand to a huge tree: cap the total.
        if (++nodes_ > kMaxNodes) {
            return ReaderError(PositionOf(node.Mark()), "the document expands to too many values");
        }
        if (depth > kMaxDepth) {
            return ReaderError(PositionOf(node.Mark()),
                               "nesting deeper than " + std::to_string(kMaxDepth) + " levels");
        }
        switch (node.Type()) {
            case YAML::NodeType::Undefined:
            case YAML::NodeType::Null:
                if (locate_) *where = Tree::array();
                return Tree(nullptr);
            case YAML::NodeType::Scalar: {
                if (auto e = Closed(node)) return *e;
                Tree value = ScalarValue(node);
                if (locate_) *where = Tree::array({PlaceOf(node, ScalarText(value))});
                return value;
            }
            case YAML::NodeType::Sequence: {
                Tree out = Tree::array();
                if (locate_) *where = Tree::array();
                for (const auto& element : node) {
                    Tree place;
                    auto v = Convert(element, depth + 1, &place);
                    if (!v) return v;
                    out.push_back(std::move(v).value());
                    if (locate_) where->push_back(std::move(place));
                }
                return out;
            }
            case YAML::NodeType::Map:
                return Mapping(node, depth, where);
        }
        return Tree(nullptr);
    }

  private:
    static Tree ScalarValue(const YAML::Node& node) {
        const std::string& tag = node.Tag();
        if (tag == "!" || tag == "tag:yaml.org,2002:str") return Tree(node.Scalar());
        if (tag == "?" || tag.rfind("tag:yaml.org,2002:", 0) == 0) {
            return ResolvePlain(node.Scalar());
        }
        return Tree(node.Scalar());
    }

    // Fails for a quoted scalar that the text ends before closing.
    util::Status Closed(const YAML::Node& node) const {
        const auto mark = node.Mark();
        if (mark.is_null() || mark.pos < 0) return std::nullopt;
        const auto open = UnterminatedQuote(text_, base_ + static_cast<std::size_t>(mark.pos));
        if (!open) return std::nullopt;
        return ReaderError(config::PositionOf(text_, *open), "unterminated quoted text");
    }

    Tree PlaceOf(const YAML::Node& node, std::string text) const {
        const auto mark = node.Mark();
        if (mark.is_null() || mark.pos < 0) return nullptr;
        auto span = ScalarSpan(text_, base_ + static_cast<std::size_t>(mark.pos), node.Scalar());
        if (!span) return nullptr;
        return Place(span->first, span->second, std::move(text));
    }

    // A mapping: its own keys (each once), then what merge keys ("<<: *base", or a list of such
    // mappings) bring in, each key only where the mapping (or a mapping merged before) has none.
    util::Result<Tree> Mapping(const YAML::Node& node, int depth, Tree* where) {
        Tree out = Tree::object();
        if (locate_) *where = Tree::object();
        std::vector<YAML::Node> merged;
        for (const auto& member : node) {
            if (IsMergeKey(member.first)) {
                const YAML::Node& v = member.second;
                if (v.IsMap()) {
                    merged.push_back(v);
                } else if (v.IsSequence()) {
                    for (const auto& element : v) {
                        if (!element.IsMap()) {
                            return ReaderError(PositionOf(element.Mark()),
                                               "a merge key ('<<') takes mappings only");
                        }
                        merged.push_back(element);
                    }
                } else {
                    return ReaderError(PositionOf(v.Mark()),
                                       "a merge key ('<<') takes a mapping or a list of mappings");
                }
                continue;
            }
            std::string key;
            if (member.first.IsScalar()) {
                if (auto e = Closed(member.first)) return *e;
                key = member.first.Scalar();
            } else if (!member.first.IsNull()) {
                return ReaderError(PositionOf(member.first.Mark()),
                                   "a mapping key is not a scalar");
            }
            // A later value would silently replace the earlier one.
            if (out.contains(key)) {
                return ReaderError(PositionOf(member.first.Mark()),
                                   "a key is given twice in one mapping");
            }
            Tree place;
            auto v = Convert(member.second, depth + 1, &place);
            if (!v) return v;
            out[key] = std::move(v).value();
            if (locate_) (*where)[key] = std::move(place);
        }
        for (const auto& source : merged) {
            Tree places;
            auto v = Convert(source, depth + 1, &places);
            if (!v) return v;
            for (auto& [key, value] : v->items()) {
                if (!out.contains(key)) {
                    out[key] = std::move(value);
                    if (locate_) (*where)[key] = std::move(places[key]);
                } else if (locate_) {
                    // A value the mapping replaces still stands in the file.
                    AppendPlaces((*where)[key], places[key]);
                }
            }
        }
        return out;
    }

    // Adds the places of the scalars of `from` to the places of the scalar `to`.
    static void AppendPlaces(Tree& to, const Tree& from) {
        if (!to.is_array()) return;
        if (!to.empty() && !to.front().is_array() && !to.front().is_null()) return;
        if (from.is_array() && !from.empty() &&
            (from.front().is_array() || from.front().is_null())) {
            for (const auto& place : from) to.push_back(place);
        }
    }

    static constexpr long kMaxNodes = 100'000;
    long nodes_ = 0;
    std::string_view text_;
    std::size_t base_;
    bool locate_;
};

// ---- Writing --------------------------------------------------------------------------------

// True when a plain scalar with this text would read as something other than that text (null,
// a boolean, a number or a date under YAML 1.1 or 1.2), so that it needs quotes.
bool LooksTyped(const std::string& s) {
    static constexpr std::string_view kWords[] = {
        "~",  "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE",
        "y",  "Y",    "yes",  "Yes",  "YES",  "n",    "N",    "no",    "No",    "NO",
        "on", "On",   "ON",   "off",  "Off",  "OFF",  "=",    "<<"};
    for (auto word : kWords) {
        if (s == word) return true;
    }
    return IsDateLike(s) || IsInfinity(s) || IsNan(s) || IsAnyNumber(s);
}

bool NeedsQuotes(const std::string& s) {
    if (s.empty()) return true;
    if (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t') return true;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    // Unicode line breaks, and a byte order mark.
    for (const char* special : {"\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xef\xbb\xbf"}) {
        if (s.find(special) != std::string::npos) return true;
    }
    // Bytes 0xFE and 0xFF never occur in UTF-8; at the very start of a file the YAML library
    // takes them for the byte order mark of UTF-16 text and reads the rest as that.
    if (static_cast<unsigned char>(s.front()) >= 0xfe) return true;
    static const std::string kIndicators = ",[]{}#&*!|>'\"%@`?:";
    if (kIndicators.find(s.front()) != std::string::npos) return true;
    if (s.front() == '-' && (s.size() == 1 || s[1] == ' ')) return true;
    if (s.rfind("---", 0) == 0 || s.rfind("...", 0) == 0) return true;
    if (s.back() == ':' || s.find(": ") != std::string::npos || s.find(" #") != std::string::npos) {
        return true;
    }
    return LooksTyped(s);
}

std::string DoubleQuoted(const std::string& s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (const char* e = util::ShortEscape(static_cast<char>(c))) {
            out += e;
            continue;
        }
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            util::AppendHexByte(out, static_cast<unsigned char>(c), true);
        } else if (s.compare(i, 2, "\xc2\x85") == 0) {
            out += "\\u0085";  // the YAML library reads "\N" as the single byte 0x85
            i += 1;
        } else if (s.compare(i, 3, "\xe2\x80\xa8") == 0) {
            out += "\\L";
            i += 2;
        } else if (s.compare(i, 3, "\xe2\x80\xa9") == 0) {
            out += "\\P";
            i += 2;
        } else if (s.compare(i, 3, "\xef\xbb\xbf") == 0) {
            out += "\\uFEFF";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::string Text(const std::string& s) { return NeedsQuotes(s) ? DoubleQuoted(s) : s; }

std::string Scalar(const Tree& v) {
    switch (v.type()) {
        case Tree::value_t::string:
            return Text(v.get<std::string>());
        case Tree::value_t::null:
            return "null";
        case Tree::value_t::object:
            return "{}";
        case Tree::value_t::array:
            return "[]";
        case Tree::value_t::number_float: {
            double d = v.get<double>();
            if (std::isnan(d)) return ".nan";
            if (std::isinf(d)) return d > 0 ? ".inf" : "-.inf";
            return v.dump();
        }
        default:
            return v.dump();
    }
}

bool IsBlock(const Tree& v) { return (v.is_object() || v.is_array()) && !v.empty(); }

// Keys written longer than this (in bytes, so never more than 1024 characters with their
// quotes) are written as explicit keys.
constexpr std::size_t kLongestPlainKey = 1000;

class Writer {
  public:
    explicit Writer(std::string& out) : out_(out) {}

    // A block mapping whose keys stand at column `indent`; with `inlineFirst` the first key
    // continues the current line (after a sequence dash).
    void Mapping(const Tree& map, int indent, bool inlineFirst) {
        bool first = true;
        for (const auto& [key, value] : map.items()) {
            if (!(first && inlineFirst)) out_.append(static_cast<std::size_t>(indent), ' ');
            first = false;
            const std::string keyText = Text(key);
            if (keyText.size() > kLongestPlainKey) {
                // A key of more than 1024 characters cannot stand before its colon on one line:
                // it is written as an explicit key, with the colon on the next line.
                out_ += "? ";
                out_ += keyText;
                out_ += '\n';
                out_.append(static_cast<std::size_t>(indent), ' ');
            } else {
                out_ += keyText;
            }
            out_ += ':';
            AfterIndicator(value, indent + 4);
        }
    }

    // A block sequence whose dashes stand at column `indent`.
    void Sequence(const Tree& seq, int indent, bool inlineFirst) {
        bool first = true;
        for (const auto& element : seq) {
            if (!(first && inlineFirst)) out_.append(static_cast<std::size_t>(indent), ' ');
            first = false;
            out_ += '-';
            if (element.is_object() && !element.empty()) {
                out_ += ' ';
                Mapping(element, indent + 2, true);
            } else if (element.is_array() && !element.empty()) {
                out_ += ' ';
                Sequence(element, indent + 2, true);
            } else {
                out_ += ' ';
                out_ += Scalar(element);
                out_ += '\n';
            }
        }
    }

  private:
    // The value after "key:": inline when it is a scalar or empty, else on the next lines.
    void AfterIndicator(const Tree& value, int childIndent) {
        if (!IsBlock(value)) {
            out_ += ' ';
            out_ += Scalar(value);
            out_ += '\n';
            return;
        }
        out_ += '\n';
        if (value.is_object()) {
            Mapping(value, childIndent, false);
        } else {
            Sequence(value, childIndent, false);
        }
    }

    std::string& out_;
};

}  // namespace

util::Result<Tree> ReadYaml(std::string_view text, Tree* where) {
    // YAML 1.1 readers end a line at U+0085, U+2028 and U+2029 (and fold away the indentation
    // after it), YAML 1.2 readers take them as text: the same file would read as two different
    // settings. The writer spells them as escapes; written as themselves they are refused.
    for (std::string_view lineBreak : {"\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"}) {
        if (auto at = text.find(lineBreak); at != std::string_view::npos) {
            return ReaderError(config::PositionOf(text, at),
                               "a Unicode line break (U+0085, U+2028 or U+2029) written as "
                               "itself, which YAML readers take differently; write it as an "
                               "escape in double quotes (\\u2028)");
        }
    }
    YAML::Node root;
    try {
        const std::string copy(text);
        root = YAML::Load(copy);
        // Settings in a second document would be left out, and lost at the next write. Only a
        // document marker ("---" or "...") can start one.
        if (copy.find("---") != std::string::npos || copy.find("...") != std::string::npos) {
            if (auto at = SecondDocument(copy)) {
                return ReaderError(PositionOf(*at), "a second document: the file must hold one");
            }
        }
    } catch (const YAML::Exception& e) {
        return YamlError(e);
    }
    if (!root.IsDefined() || root.IsNull()) {
        if (where) *where = Tree::object();
        return Tree::object();
    }
    if (!root.IsMap()) {
        return ReaderError(PositionOf(root.Mark()), "the document is not a mapping of settings");
    }
    // The library's positions start after a byte order mark.
    const std::size_t base = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    try {
        Tree places;
        auto doc = Converter(text, base, where != nullptr).Convert(root, 0, &places);
        if (doc && where) *where = std::move(places);
        return doc;
    } catch (const YAML::Exception& e) {
        return YamlError(e);
    }
}

std::string WriteYaml(const Tree& doc) {
    std::string out;
    if (doc.empty()) return "{}\n";
    Writer(out).Mapping(doc, 0, false);
    return out;
}

}  // namespace config
