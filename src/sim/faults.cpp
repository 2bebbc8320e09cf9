#include "sim/faults.hpp"

#include <charconv>

namespace sim {
namespace {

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

}  // namespace

util::Result<FaultRule> ParseFaultRule(std::string_view text) {
    const util::Error bad{"invalid --fail rule \"" + std::string(text) +
                          "\": expected METHOD:PATH-PATTERN:STATUS[:COUNT]"};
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
    // A trailing pair of numbers is STATUS:COUNT, a single trailing number STATUS alone.
    std::size_t statusAt = fields.size() - 1;
    if (fields.size() >= 4 && AllDigits(fields[fields.size() - 2]) && AllDigits(fields.back())) {
        statusAt = fields.size() - 2;
        auto count = ParseNumber<std::uint64_t>(fields.back());
        if (!count || *count == 0) return util::Error{bad.message + " (COUNT must be positive)"};
        rule.count = *count;
    }
    auto status = ParseNumber<int>(fields[statusAt]);
    if (!status || *status < 200 || *status > 599) {
        return util::Error{bad.message + " (STATUS must lie in 200..599)"};
    }
    rule.status = *status;
    std::size_t patternBegin = fields[1].data() - text.data();
    std::size_t patternEnd = fields[statusAt].data() - text.data() - 1;
    rule.pattern = std::string(text.substr(patternBegin, patternEnd - patternBegin));
    if (!rule.pattern.empty() && rule.pattern.front() == '/') rule.pattern.erase(0, 1);
    if (rule.pattern.empty()) return bad;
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

std::optional<int> FaultInjector::Match(std::string_view method, std::string_view path) {
    std::lock_guard lock(mu_);
    for (auto& rule : rules_) {
        if (rule.count && *rule.count == 0) continue;
        if (rule.method != "*" && rule.method != method) continue;
        if (!GlobMatch(rule.pattern, path)) continue;
        if (rule.count) --*rule.count;
        return rule.status;
    }
    return std::nullopt;
}

}  // namespace sim
