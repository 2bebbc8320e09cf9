// Failure injection: rules that make matching requests fail with a chosen status, and rules that
// make them answered late.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace sim {

struct FaultRule {
    std::string method;   // upper-case HTTP method, or "*" for any
    std::string pattern;  // glob over the path below the API base, e.g. "v1/application/*"
    int status = 500;     // the status answered (--fail)
    std::chrono::milliseconds late{0};   // how late the answer comes (--late)
    std::optional<std::uint64_t> count;  // how many requests it takes; nullopt: all of them
};

// Parses METHOD:PATH-PATTERN:STATUS[:COUNT]. The pattern may itself hold ":"; a leading "/" is
// dropped. STATUS lies in 200..599, COUNT is a positive whole number.
util::Result<FaultRule> ParseFaultRule(std::string_view text);

// The longest delay a --late rule may ask for: a day, which stands for "never" in a test.
inline constexpr std::chrono::milliseconds kMaxLate{24 * 60 * 60 * 1000};

// Parses METHOD:PATH-PATTERN:SECONDS[:COUNT], the rule of --late: the answer to a matching
// request comes SECONDS (decimals allowed, 0 to 86400) after the request was read whole.
util::Result<FaultRule> ParseLateRule(std::string_view text);

// Matches `text` against a glob pattern: "*" stands for any run of characters ("/" included),
// "?" for one character; everything else matches itself.
bool GlobMatch(std::string_view pattern, std::string_view text);

// The rules of one server with their remaining counts.
class FaultInjector {
  public:
    explicit FaultInjector(std::vector<FaultRule> rules);

    // The status that the first rule still in force for this request dictates (using up one of
    // its count), or nullopt. `path` is the request path below the API base.
    std::optional<int> Match(std::string_view method, std::string_view path);
    // The first rule still in force for this request (using up one of its count), or nullopt.
    std::optional<FaultRule> Find(std::string_view method, std::string_view path);

  private:
    std::mutex mu_;
    std::vector<FaultRule> rules_;
};

}  // namespace sim
