#include "json/name_list.hpp"

#include <cstdint>
#include <utility>

#include "json/json.hpp"
#include "util/utf8.hpp"

namespace json {
namespace {

// Longer keys are none of those looked for, however they are escaped ("\u0073tatus" is 11 bytes;
// "status" with every letter escaped, 36).
constexpr std::size_t kMaxKeyBytes = 64;

// The UTF-8 byte order mark, EF BB BF.
constexpr unsigned char kMark[] = {0xEF, 0xBB, 0xBF};

// States of a number: after "-", after a leading "0", in the integer digits, after ".", in the
// fraction, after "e", after the exponent's sign, in the exponent.
enum : unsigned char { kMinus, kZero, kInt, kDot, kFraction, kE, kExpSign, kExponent };

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const util::Rune r = util::DecodeRune(s, i);
        if (!r.valid) return false;
        i += r.size;
    }
    return true;
}

// The digits of 2^1024 - 2^970, without its trailing zeros: half way between the largest double
// and 2^1024, the least value that reads as infinite (a tie rounds to the even 2^1024). It has
// 309 digits before the point.
constexpr std::string_view kOverflowDigits =
    "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797"
    "75872070963302864166928879109465555478519404026306574886715058206819089020007083836762738548"
    "45817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711"
    "559699508093042880177904174497792";
constexpr std::int64_t kOverflowExponent = 309;

// Whether the JSON number `text` is too large for a double (Decode refuses those; a too small
// one reads as 0). The number is compared as 0.DIGITS times ten to a power.
bool overflowsDouble(std::string_view text) {
    std::size_t i = text.front() == '-' ? 1 : 0;
    std::string digits;
    std::int64_t point = 0;  // digits before the point
    for (; i < text.size() && isDigit(text[i]); ++i, ++point) digits += text[i];
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i) digits += text[i];
    }
    std::int64_t exponent = 0;
    if (i < text.size()) {  // "e" or "E"
        ++i;
        const bool negative = text[i] == '-';
        if (text[i] == '-' || text[i] == '+') ++i;
        for (; i < text.size(); ++i) {
            // Far beyond any double either way; more digits change nothing.
            if (exponent < 1000000000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return false;  // zero
    point -= static_cast<std::int64_t>(first);
    const std::string_view significant =
        std::string_view(digits).substr(first, digits.find_last_not_of('0') + 1 - first);
    const std::int64_t power = point + exponent;
    if (power != kOverflowExponent) return power > kOverflowExponent;
    return significant >= kOverflowDigits;
}

// The text of a string whose bytes between the quotes are `raw` (escapes checked already), read
// as Decode reads it: escapes undone, lone surrogates and bytes that are not UTF-8 as U+FFFD.
std::optional<std::string> decodeText(std::string raw) {
    if (raw.find('\\') == std::string::npos && isValidUtf8(raw)) return raw;
    raw.insert(raw.begin(), '"');
    raw += '"';
    auto v = Decode(raw);
    if (!v.ok() || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

}  // namespace

NameListReader::NameListReader(std::size_t maxBytes, Keep keep)
    : maxBytes_(maxBytes), keep_(std::move(keep)) {}

bool NameListReader::Feed(std::string_view bytes) {
    if (mode_ == Mode::Failed) return false;
    bool ok = bytes.size() <= maxBytes_ - read_;
    if (ok) read_ += bytes.size();
    for (std::size_t i = 0; ok && i < bytes.size();) {
        if (mode_ == Mode::String && !escaped_ && hexLeft_ == 0) {
            // Plain bytes of a string, taken as one run.
            std::size_t end = i;
            while (end < bytes.size()) {
                const auto u = static_cast<unsigned char>(bytes[end]);
                if (u == '"' || u == '\\' || u < 0x20) break;
                ++end;
            }
            if (end > i && role_ != Role::Other) {
                std::string_view run = bytes.substr(i, end - i);
                if (role_ == Role::Key && run.size() > kMaxKeyBytes - capture_.size()) {
                    captureTooLong_ = true;
                    run = run.substr(0, kMaxKeyBytes - capture_.size());
                }
                capture_.append(run);
            }
            if (end > i) {
                i = end;
                continue;
            }
        }
        ok = step(bytes[i]);
        ++i;
    }
    if (!ok) {
        mode_ = Mode::Failed;
        open_ = {};
        capture_ = {};
        kept_ = {};
    }
    return ok;
}

std::optional<std::vector<ListedName>> NameListReader::Finish() {
    if (mode_ != Mode::End) return std::nullopt;
    mode_ = Mode::Failed;  // the names are handed over once
    return std::move(kept_);
}

// Takes one byte in the current mode; false when it cannot stand there.
bool NameListReader::step(char c) {
    for (;;) {
        switch (mode_) {
            case Mode::Start:
                if (static_cast<unsigned char>(c) == kMark[0]) {
                    mode_ = Mode::Mark;
                    markAt_ = 1;
                    return true;
                }
                mode_ = Mode::Value;
                continue;
            case Mode::Mark:
                if (static_cast<unsigned char>(c) != kMark[markAt_]) return false;
                if (++markAt_ == sizeof kMark) mode_ = Mode::Value;
                return true;
            case Mode::Value:
                if (isBlank(c)) return true;
                return startValue(c);
            case Mode::AfterValue:
                if (isBlank(c)) return true;
                if (c == ',') {
                    mode_ = open_.back() == '[' ? Mode::Value : Mode::Key;
                    closeAllowed_ = false;
                    return true;
                }
                return closeContainer(c);
            case Mode::Key:
                if (isBlank(c)) return true;
                if (c == '}' && closeAllowed_) return closeContainer(c);
                if (c != '"') return false;
                // Only the keys of an element object are looked at.
                role_ = open_.size() == 2 && open_[1] == '{' ? Role::Key : Role::Other;
                inKey_ = true;
                member_ = Member::Other;
                mode_ = Mode::String;
                return true;
            case Mode::Colon:
                if (isBlank(c)) return true;
                if (c != ':') return false;
                mode_ = Mode::Value;
                closeAllowed_ = false;
                return true;
            case Mode::String:
                if (hexLeft_ > 0) {
                    if (!isHex(c)) return false;
                    --hexLeft_;
                } else if (escaped_) {
                    switch (c) {
                        case 'u':
                            hexLeft_ = 4;
                            break;
                        case '"':
                        case '\\':
                        case '/':
                        case 'b':
                        case 'f':
                        case 'n':
                        case 'r':
                        case 't':
                            break;
                        default:
                            return false;
                    }
                    escaped_ = false;
                } else if (c == '\\') {
                    escaped_ = true;
                } else if (c == '"') {
                    return endString();
                } else if (static_cast<unsigned char>(c) < 0x20) {
                    return false;
                }
                if (role_ == Role::Key && capture_.size() >= kMaxKeyBytes) {
                    captureTooLong_ = true;
                } else if (role_ != Role::Other) {
                    capture_ += c;
                }
                return true;
            case Mode::Number: {
                unsigned char next = 0xFF;
                switch (numberState_) {
                    case kMinus:
                        next = c == '0' ? kZero : isDigit(c) ? kInt : 0xFF;
                        if (next == 0xFF) return false;
                        break;
                    case kZero:
                    case kInt:
                    case kFraction:
                        if (isDigit(c) && numberState_ != kZero) {
                            next = numberState_;
                        } else if (c == '.' && numberState_ != kFraction) {
                            next = kDot;
                        } else if (c == 'e' || c == 'E') {
                            next = kE;
                        }
                        break;
                    case kDot:
                        if (!isDigit(c)) return false;
                        next = kFraction;
                        break;
                    case kE:
                        if (c != '+' && c != '-' && !isDigit(c)) return false;
                        next = isDigit(c) ? kExponent : kExpSign;
                        break;
                    case kExpSign:
                        if (!isDigit(c)) return false;
                        next = kExponent;
                        break;
                    case kExponent:
                        if (isDigit(c)) next = kExponent;
                        break;
                }
                if (next != 0xFF) {
                    numberState_ = next;
                    number_ += c;
                    return true;
                }
                // The byte ends the number and is read again after it.
                if (!endNumber()) return false;
                continue;
            }
            case Mode::Literal:
                if (c != literal_[literalAt_]) return false;
                if (++literalAt_ == literal_.size()) mode_ = Mode::AfterValue;
                return true;
            case Mode::End:
                return isBlank(c);
            case Mode::Failed:
                return false;
        }
        return false;
    }
}

// The first byte of a value (not white space).
bool NameListReader::startValue(char c) {
    const std::size_t depth = open_.size();
    // The document itself must be a list.
    if (depth == 0 && c != '[') return false;
    if (c == ']' && closeAllowed_) return closeContainer(c);

    const bool element = depth == 1;
    const bool memberValue = depth == 2 && open_[1] == '{';
    if (element && c == '{') {
        name_.reset();
        status_.reset();
    }
    if (memberValue && c != '"') {
        // A repeated key counts last: a name or status that is no text takes the earlier away.
        if (member_ == Member::Name) name_.reset();
        if (member_ == Member::Status) status_.reset();
    }

    switch (c) {
        case '[':
        case '{':
            if (depth >= static_cast<std::size_t>(kMaxDepth)) return false;
            open_.push_back(c);
            mode_ = c == '[' ? Mode::Value : Mode::Key;
            closeAllowed_ = true;
            return true;
        case '"':
            role_ = element                                    ? Role::Element
                    : memberValue && member_ == Member::Name   ? Role::Name
                    : memberValue && member_ == Member::Status ? Role::Status
                                                               : Role::Other;
            mode_ = Mode::String;
            return true;
        case 't':
        case 'f':
        case 'n':
            literal_ = c == 't' ? "true" : c == 'f' ? "false" : "null";
            literalAt_ = 1;
            mode_ = Mode::Literal;
            return true;
        default:
            if (c != '-' && !isDigit(c)) return false;
            numberState_ = c == '-' ? kMinus : c == '0' ? kZero : kInt;
            number_.assign(1, c);
            mode_ = Mode::Number;
            return true;
    }
}

// "]" or "}" (or anything else, which fails) closing the innermost container.
bool NameListReader::closeContainer(char c) {
    if (open_.empty() || (c != ']' && c != '}') || open_.back() != (c == ']' ? '[' : '{')) {
        return false;
    }
    open_.pop_back();
    if (c == '}' && open_.size() == 1) endElement();
    mode_ = open_.empty() ? Mode::End : Mode::AfterValue;
    closeAllowed_ = false;
    return true;
}

bool NameListReader::endString() {
    const bool wasKey = inKey_;
    const Role role = role_;
    inKey_ = false;
    role_ = Role::Other;
    mode_ = wasKey ? Mode::Colon : Mode::AfterValue;
    std::string raw = std::exchange(capture_, {});
    const bool tooLong = std::exchange(captureTooLong_, false);
    if (role == Role::Other) return true;
    std::optional<std::string> text = decodeText(std::move(raw));
    if (!text) return false;
    switch (role) {
        case Role::Key:
            member_ = tooLong             ? Member::Other
                      : *text == "name"   ? Member::Name
                      : *text == "status" ? Member::Status
                                          : Member::Other;
            break;
        case Role::Element:
            keepName(std::move(*text), std::nullopt);
            break;
        case Role::Name:
            name_ = std::move(text);
            break;
        case Role::Status:
            status_ = std::move(text);
            break;
        case Role::Other:
            break;
    }
    return true;
}

bool NameListReader::endNumber() {
    if (numberState_ != kZero && numberState_ != kInt && numberState_ != kFraction &&
        numberState_ != kExponent) {
        return false;
    }
    const std::string text = std::exchange(number_, {});
    if (overflowsDouble(text)) return false;
    mode_ = Mode::AfterValue;
    return true;
}

void NameListReader::endElement() {
    if (name_) keepName(std::move(*name_), std::move(status_));
    name_.reset();
    status_.reset();
}

void NameListReader::keepName(std::string name, std::optional<std::string> status) {
    if (keep_ && !keep_(name)) return;
    kept_.push_back(ListedName{std::move(name), std::move(status)});
}

}  // namespace json
