// Waiting for a server-side state: the polling loop shared by the readiness waits, and the
// decoding of the status members that the polls read.
//
// A wait polls every 5 seconds. Before each poll (never during one) it looks at its deadline,
// measured from the start of the wait; a limit of 0 means no limit, a negative limit a deadline
// that has passed already. Each poll is itself bounded (kPollTimeout), so a server that accepts
// the connection and never answers cannot hold a wait forever.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "json/json.hpp"
#include "rest/rest.hpp"
#include "util/error.hpp"

namespace rest {

inline constexpr std::chrono::seconds kPollInterval{5};
inline constexpr std::chrono::seconds kPollTimeout{30};

// The member `name` of an object: matched exactly, or else without regard to ASCII letter case
// (the first such member in key order). Null when absent.
const json::Value* MemberFold(const json::Value& object, std::string_view name);

// The "status" text of a reply body: an object (or null, which gives the empty text) whose
// "status" member, when present, is a text. Anything else is the decoder's error.
util::Result<std::string> DecodeStatus(std::string_view body);

// Runs `poll` until it returns true. Before each poll the deadline is looked at: once it has
// passed (and `limitSeconds` is not 0) the wait ends through the fatal check with
// `timedOutText`. Between polls it sleeps kPollInterval on env.clock. `poll` ends the run itself
// on its own failures.
void PollUntil(const Env& env, std::int64_t limitSeconds, const std::string& timedOutText,
               const std::function<bool()>& poll);

// Sends one poll, bounded by kPollTimeout, and returns the reply body whatever its status. A
// transport failure ends the run through the fatal check.
std::string PollBody(const Env& env, Request req);

// Polls version `version` of application `app` until its status is exactly "Ready". A status
// containing "Failed" ends the run ("waiting for version failed with status: %s"); any other
// status prints "\tStatus: <status>..." on `out` and the wait goes on; past the limit the run
// ends with "timed out waiting for version".
void WaitForVersionReady(const Env& env, std::ostream& out,
                         const std::optional<config::Server>& server, const std::string& app,
                         const std::string& version, std::int64_t limitSeconds);

}  // namespace rest
