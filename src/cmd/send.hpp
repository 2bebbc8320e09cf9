// Steps shared by the run and pre-run steps of the request commands.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/command.hpp"
#include "rest/print.hpp"
#include "rest/rest.hpp"
#include "rest/wait.hpp"
#include "util/streams.hpp"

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

// The fatal check as an outcome: "Error: <text>" on standard error, exit status 1.
inline cli::Outcome Failed(const util::Error& e) { return {1, "Error: " + e.message + "\n"}; }

// A step's value, or the outcome that ends the run.
template <class T>
using Step = util::Result<T, cli::Outcome>;

// The value, or the fatal check's outcome.
template <class T>
Step<T> Checked(util::Result<T> result) {
    if (!result.ok()) return Failed(result.error());
    return std::move(result).value();
}

// The value, or the outcome that ends the run: a failed answer is printed on `out` as its result
// record (and named where the run names failures, rest::NameFailure), exit status 1; an error is
// the fatal check's.
template <class T>
Step<T> Checked(util::Result<T, rest::Failure> result, const rest::Env& env, std::ostream& out) {
    if (result.ok()) return std::move(result).value();
    const rest::Failure& failure = result.error();
    if (!failure.reply) return Failed(failure.error);
    (void)rest::Print(*failure.reply, out);
    rest::NameFailure(*failure.reply, env);
    return cli::Outcome{1, ""};
}

// Sends the request (or dry-runs or fans it out) and prints the result record on `out`. A
// transport failure is the fatal check's outcome; a failed status (named as rest::NameFailure
// names it) ends the run with status 1.
inline cli::Outcome SendAndPrint(const rest::Request& req, const rest::Env& env,
                                 std::ostream& out) {
    util::Result<rest::Response> resp = rest::Call(req, env, out);
    if (!resp.ok()) return Failed(resp.error());
    if (rest::Print(*resp, out)) {
        rest::NameFailure(*resp, env);
        return {1, ""};
    }
    return {};
}

// SendAndPrint of a request that may not have been built: its error ends the run.
inline cli::Outcome SendAndPrint(const util::Result<rest::Request>& req, const rest::Env& env,
                                 std::ostream& out) {
    if (!req.ok()) return Failed(req.error());
    return SendAndPrint(*req, env, out);
}

// Sends a template request and prints the body (null when empty), whatever the status of the
// answer. A request that could not be built, a transport failure or a body that is not JSON ends
// the run through the fatal check.
inline cli::Outcome PrintTemplate(const util::Result<rest::Request>& req, const rest::Env& env,
                                  std::ostream& out) {
    if (!req.ok()) return Failed(req.error());
    if (util::Status bad = rest::PrintTemplate(*req, env, out)) return Failed(*bad);
    return {};
}

// The streams of the command's run.
inline util::Streams StreamsOf(cli::Command& cmd) {
    return util::Streams{cmd.In(), cmd.Out(), cmd.Err(), cmd.Terminals()};
}

// The run step of a verb read from its flags into options (`read`, the only flag reads) and run
// from them (`run`): a flag error ends the run through the fatal check.
template <class Options>
cli::OutcomeFn RunStep(
    const rest::Env& env,
    std::function<util::Result<Options>(const cli::FlagSet&, const rest::Env&)> read,
    std::function<cli::Outcome(const Options&, const rest::Env&, util::Streams)> run) {
    return [env, read, run](cli::Command& self, const cli::Args&) -> cli::Outcome {
        util::Result<Options> options = read(self.Flags(), env);
        if (!options.ok()) return Failed(options.error());
        return run(*options, env, StreamsOf(self));
    };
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
