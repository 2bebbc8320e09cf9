// Shared by the run and pre-run steps of the application subcommands.
#pragma once

#include <string>

#include "cli/command.hpp"
#include "rest/rest.hpp"

namespace applicationcmd {

// Sends the request (or dry-runs or fans it out), ends the run on a transport failure, and
// prints the result record, ending the run with status 1 on a failed status.
inline void SendAndPrint(const rest::Request& req, const rest::Env& env, cli::Command& cmd) {
    rest::Response resp = util::ValueOrFail(rest::Call(req, env, cmd.Out()));
    rest::Print(resp, cmd.Out());
}

// Whether the text flag's current value, given or default, has at least one character.
inline bool NonEmpty(const cli::FlagSet& flags, const std::string& name) {
    auto v = flags.GetString(name);
    return v.ok() && !v->empty();
}

}  // namespace applicationcmd
