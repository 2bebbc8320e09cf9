/*
 * Turns --fail and --late command-line rules into FaultRule values and, for each request, picks
 * the first rule still in force. Both parsers share parseRule for the method, pattern and optional
 * count, then check their own value field; GlobMatch tests a rule's pattern against the request
 * path. FaultInjector keeps the rules in their given order under one mutex, and every match uses
 * up one of a counted rule's count.
 */
#include "sim/faults.hpp"

#include <charconv>
#include <cmath>
#include <vector>

namespace sim {
namespace {

// Only the whole of `s` read as one T counts: trailing text, an empty string or a value out of T's
// range gives nullopt.
template <class T>
std::optional<T> ParseNumber(std::string_view s) {
    T v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The fields of METHOD:PATH-PATTERN:VALUE[:COUNT]; `value` takes the text of VALUE, for the
// caller to check. A trailing pair of values is VALUE:COUNT, a single trailing one VALUE alone.
util::Result<FaultRule> parseRule(std::string_view text, std::string_view option,
                                  std::string_view valueName, bool (*isValue)(std::string_view),
                                  std::string_view& value) {
    const util::Error bad{"invalid " + std::string(option) + " rule \"" + std::string(text) +
                          "\": expected METHOD:PATH-PATTERN:" + std::string(valueName) +
                          "[:COUNT]"};
    // Splits at every ":" and keeps empty fields; the fields stay views into `text`, and the
    // pattern offsets below rely on that.
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ':') {
            fields.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (fields.size() < 3) return bad;

    FaultRule rule;
    rule.method = Upper(fields.front());
    if (rule.method.empty()) return bad;
    for (char c : rule.method) {
        if (!(c >= 'A' && c <= 'Z') && rule.method != "*") return bad;
    }
    std::size_t valueAt = fields.size() - 1;
    if (fields.size() >= 4 && isValue(fields[fields.size() - 2]) && AllDigits(fields.back())) {
        valueAt = fields.size() - 2;
        auto count = ParseNumber<std::uint64_t>(fields.back());
        if (!count || *count == 0) return util::Error{bad.message + " (COUNT must be positive)"};
        rule.count = *count;
    }
    value = fields[valueAt];
    // The pattern runs from the second field up to the colon before the value, with inner colons
    // kept: "GET:/v1/a:b:500" gives "/v1/a:b", then "v1/a:b" once the leading slash is dropped.
    std::size_t patternBegin = fields[1].data() - text.data();
    std::size_t patternEnd = fields[valueAt].data() - text.data() - 1;
    rule.pattern = std::string(text.substr(patternBegin, patternEnd - patternBegin));
    if (!rule.pattern.empty() && rule.pattern.front() == '/') rule.pattern.erase(0, 1);
    if (rule.pattern.empty()) return bad;
    return rule;
}

// Digits with at most one decimal point among or after them: "2", "0.5", "3.".
bool IsSeconds(std::string_view s) {
    if (s.empty() || s.front() == '.') return false;
    bool point = false;
    for (char c : s) {
        if (c == '.' && !point) {
            point = true;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

util::Result<FaultRule> ParseFaultRule(std::string_view text) {
    std::string_view value;
    util::Result<FaultRule> rule = parseRule(text, "--fail", "STATUS", AllDigits, value);
    if (!rule) return rule;
    auto status = ParseNumber<int>(value);
    if (!status || *status < 200 || *status > 599) {
        return util::Error{"invalid --fail rule \"" + std::string(text) +
                           "\": expected METHOD:PATH-PATTERN:STATUS[:COUNT] (STATUS must lie in "
                           "200..599)"};
    }
    rule->status = *status;
    return rule;
}

util::Result<FaultRule> ParseLateRule(std::string_view text) {
    std::string_view value;
    util::Result<FaultRule> rule = parseRule(text, "--late", "SECONDS", IsSeconds, value);
    if (!rule) return rule;
    // The value stays -1 when it is not in seconds form, so the range test below refuses it.
    double seconds = -1;
    if (IsSeconds(value)) {
        std::from_chars(value.data(), value.data() + value.size(), seconds,
                        std::chars_format::fixed);
    }
    const double most = static_cast<double>(kMaxLate.count()) / 1000;
    if (!(seconds >= 0 && seconds <= most)) {
        return util::Error{"invalid --late rule \"" + std::string(text) +
                           "\": expected METHOD:PATH-PATTERN:SECONDS[:COUNT] (SECONDS must lie in "
                           "0..86400)"};
    }
    // Rounded to whole milliseconds: "0.5" gives 500 ms and "0.0004" gives 0.
    rule->late = std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
    return rule;
}

bool GlobMatch(std::string_view pattern, std::string_view text) {
    // Greedy matching that backtracks only to the last "*": linear in practice, never exponential.
    std::size_t p = 0, t = 0;
    std::size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != std::string_view::npos) {
            // On a mismatch after a "*", that star takes one more character and matching resumes
            // just after it. For example, "a*c" against "abbc" retries at text positions 2 and 3
            // before "c" matches.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

FaultInjector::FaultInjector(std::vector<FaultRule> rules) : rules_(std::move(rules)) {}

// Uses up one of the matched rule's count, just as Find does.
std::optional<int> FaultInjector::Match(std::string_view method, std::string_view path) {
    std::optional<FaultRule> rule = Find(method, path);
    if (!rule) return std::nullopt;
    return rule->status;
}

std::optional<FaultRule> FaultInjector::Find(std::string_view method, std::string_view path) {
    // The lock covers both the search and the decrement, so two requests on different threads
    // never both take a rule's last use.
    std::lock_guard lock(mu_);
    for (auto& rule : rules_) {
        // A counted rule at zero is skipped, which lets a later matching rule apply; rules without
        // a count never run out.
        if (rule.count && *rule.count == 0) continue;
        if (rule.method != "*" && rule.method != method) continue;
        if (!GlobMatch(rule.pattern, path)) continue;
        if (rule.count) --*rule.count;
        return rule;
    }
    return std::nullopt;
}

}  // namespace sim
