// The `capabilities` command: asks a server what it supports.
#pragma once

#include <memory>

#include "cli/command.hpp"
#include "rest/env.hpp"
#include "rest/inputs.hpp"
#include "util/error.hpp"
#include "util/streams.hpp"

namespace capabilitiescmd {

// The `capabilities` command with only its use line and short description, as the root lists it
// before the whole group is needed.
std::unique_ptr<cli::Command> NewCmdCapabilitiesSummary();
std::unique_ptr<cli::Command> NewCmdCapabilities(const rest::Env& env);

// What a run of the command is given: where it asks.
struct CapabilitiesOptions {
    rest::Target target;
};

// The command's flags read into its options (the only flag reads).
util::Result<CapabilitiesOptions> ReadCapabilities(const cli::FlagSet& flags, const rest::Env& env);
// Asks the target and prints the result record; a failed answer or a transport failure is a
// failed outcome.
cli::Outcome RunCapabilities(const CapabilitiesOptions& options, const rest::Env& env,
                             util::Streams io);

// Registers --all-servers, --server and --dry-run.
void assignFlags(cli::Command& cmd);

}  // namespace capabilitiescmd
