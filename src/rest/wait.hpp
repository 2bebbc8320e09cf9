// Waiting for a server-side state: the polling loop shared by the readiness waits, and the
// decoding of the status members that the polls read.
//
// A wait polls every 5 seconds. Before each poll it looks at its deadline, measured from the
// start of the wait; a limit of 0 means no limit, a negative limit a deadline that has passed
// already, and a limit beyond what the clock can count one that never passes. A poll that ends
// past the deadline ends the wait without the pause. Each poll is itself bounded in time
// (PollTimeout: kPollTimeout, cut to what is left before the deadline but never below
// kMinPollTimeout, so that a wait ends within about kMinPollTimeout of its limit) and in size
// (kMaxPollBodyBytes), so that a server that never answers, or answers without end, cannot hold a
// wait or fill the memory.
//
// What a poll brings decides how the wait goes on:
//   - an answer that will not change (IsFinalPollStatus: the access key is refused, or what the
//     wait looks at is gone for good) ends the wait at once with that answer;
//   - no answer (time-out, connection refused or reset, a reply longer than kMaxPollBodyBytes) or
//     an answer that may change soon (IsTransientPollStatus) is reported on standard error, and
//     the wait polls again after the pause, until its deadline;
//   - any other answer, whatever its status, is judged by the wait from its body.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "config/config.hpp"
#include "rest/rest.hpp"
#include "util/error.hpp"

namespace rest {

inline constexpr std::chrono::seconds kPollInterval{5};
inline constexpr std::chrono::seconds kPollTimeout{30};
// The least time a poll is given, however close the deadline: enough for a server to answer.
inline constexpr std::chrono::seconds kMinPollTimeout{5};
// The largest poll reply accepted (after decompression): a poll reads a status and a few URLs.
inline constexpr std::size_t kMaxPollBodyBytes = std::size_t{1} << 20;
// The most bytes of a server's text (a status, a name) shown in a line or an error.
inline constexpr std::size_t kShownStatusBytes = 256;

// The "status" text of a reply body: an object (or null, which gives the empty text) whose
// "status" member, when present, is a text. Anything else is the decoder's error.
util::Result<std::string> DecodeStatus(std::string_view body);

// A server's status text as a line shows it: escaped and bounded (util::Printable).
std::string ShownStatus(std::string_view status);

// Whether a poll answered with `code` will be answered so again however long the wait: 401 and
// 403 (the access key is refused), 410 (what the wait looks at is gone for good). A 404 is not
// final: right after a create the server may not know the new resource yet, so its body is
// judged like any other answer's (an error object without "status" reads as an empty status).
bool IsFinalPollStatus(int code);

// The time limit of a poll made `elapsed` into a wait of `limitSeconds` (0: no limit): what is
// left before the deadline, at most kPollTimeout and at least kMinPollTimeout.
std::chrono::milliseconds PollTimeout(std::chrono::nanoseconds elapsed, std::int64_t limitSeconds);
// Whether a poll answered with `code` may succeed later: 429 and every 5xx.
bool IsTransientPollStatus(int code);

// How a wait ended.
struct WaitOutcome {
    bool reached = false;           // the goal was reached
    std::string error;              // otherwise why not, as the fatal check shows it ...
    std::optional<Response> reply;  // ... or the final answer (IsFinalPollStatus) that ended it
};

// Judges the body of one answer: true when the goal is reached, false to poll again; an error
// ends the wait with its text.
using BodyCheck = std::function<util::Result<bool>(const std::string& body)>;

// Polls with the requests `next` builds (afresh for each poll) until `check` says that the goal
// is reached, as described at the top. Past the deadline the outcome's error is `timedOutText`;
// a request that cannot be built ends the wait with its error.
// Failed polls are reported on `err` ("Warning: poll failed, trying again: <reason>").
WaitOutcome PollUntil(const Env& env, std::ostream& err, std::int64_t limitSeconds,
                      const std::string& timedOutText,
                      const std::function<util::Result<Request>()>& next, const BodyCheck& check);

// Polls version `version` of application `app` on `server` (the default server when absent)
// until its status is exactly "Ready". A status containing "Failed" ends the wait ("waiting for
// version failed with status: %s"); any other status prints "\tStatus: <status>..." on `out`
// and the wait goes on; past the limit it ends with "timed out waiting for version".
WaitOutcome WaitForVersionOutcome(const Env& env, std::ostream& out, std::ostream& err,
                                  const std::optional<config::Server>& server,
                                  const std::string& app, const std::string& version,
                                  std::int64_t limitSeconds);

}  // namespace rest
