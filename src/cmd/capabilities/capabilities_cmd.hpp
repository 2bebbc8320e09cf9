// The `capabilities` command: asks a server what it supports.
#pragma once

#include <memory>

#include "cli/command.hpp"
#include "rest/env.hpp"

namespace capabilitiescmd {

// The `capabilities` command with only its use line and short description, as the root lists it
// before the whole group is needed.
std::unique_ptr<cli::Command> NewCmdCapabilitiesSummary();
std::unique_ptr<cli::Command> NewCmdCapabilities(const rest::Env& env);

// Registers --all-servers, --server and --dry-run.
void assignFlags(cli::Command& cmd);

}  // namespace capabilitiescmd
