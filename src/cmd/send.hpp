// Steps shared by the run and pre-run steps of the request commands.
#pragma once

#include <optional>
#include <string>

#include "cli/command.hpp"
#include "rest/print.hpp"
#include "rest/rest.hpp"
#include "rest/wait.hpp"

namespace cmdcommon {

// Returns the value, or ends the run: a failed answer is printed on `out` as its result record
// (and named where the run names failures, rest::NameFailure) and ends the run with exit status
// 1; an error goes through the fatal check.
template <class T>
T ValueOrExit(util::Result<T, rest::Failure> result, const rest::Env& env, std::ostream& out) {
    if (result.ok()) return std::move(result).value();
    const rest::Failure& failure = result.error();
    if (!failure.reply) util::Fail(failure.error);
    (void)rest::Print(*failure.reply, out);
    rest::NameFailure(*failure.reply, env);
    util::Exit(1);
}

// Sends the request (or dry-runs or fans it out), ends the run on a transport failure, and
// prints the result record, ending the run with status 1 on a failed status (named as
// rest::NameFailure names it).
inline void SendAndPrint(const rest::Request& req, const rest::Env& env, cli::Command& cmd) {
    rest::Response resp = util::ValueOrFail(rest::Call(req, env, cmd.Out()));
    if (rest::Print(resp, cmd.Out())) {
        rest::NameFailure(resp, env);
        util::Exit(1);
    }
}

// SendAndPrint of a request that may not have been built: its error ends the run.
inline void SendAndPrint(const util::Result<rest::Request>& req, const rest::Env& env,
                         cli::Command& cmd) {
    SendAndPrint(util::ValueOrFail(req), env, cmd);
}

// Sends a template request and prints the body (null when empty), whatever the status of the
// answer. A request that could not be built, a transport failure or a body that is not JSON ends
// the run.
inline void PrintTemplate(const util::Result<rest::Request>& req, const rest::Env& env,
                          cli::Command& cmd) {
    util::FailOnError(rest::PrintTemplate(util::ValueOrFail(req), env, cmd.Out()));
}

// Returns when the wait reached its goal. Otherwise ends the run: a final answer is printed as a
// failed request prints it (its result record on `out`, named as rest::NameFailure names it,
// exit status 1); any other failure goes through the fatal check.
inline void EndUnlessReached(const rest::WaitOutcome& outcome, const rest::Env& env,
                             std::ostream& out) {
    if (outcome.reached) return;
    if (outcome.reply) {
        (void)rest::Print(*outcome.reply, out);
        rest::NameFailure(*outcome.reply, env);
        util::Exit(1);  // a final answer is a failed status
    }
    util::Fail(outcome.error);
}

// Whether the text flag's current value, given or default, has at least one character.
inline bool NonEmpty(const cli::FlagSet& flags, const std::string& name) {
    auto v = flags.GetString(name);
    return v.ok() && !v->empty();
}

// Whether the boolean flag exists and is true.
inline bool FlagTrue(const cli::FlagSet& flags, const std::string& name) {
    auto v = flags.GetBool(name);
    return v.ok() && *v;
}

}  // namespace cmdcommon
