// The root command `vrx-client` and the entry-point helper that runs one command line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "rest/env.hpp"
#include "util/streams.hpp"

namespace rootcmd {

// The root command with its command groups, the persistent --config flag and the
// initialisation hook (loads the configuration and selects its language). Each root holds the
// state of one run: its own --config path, empty until the flag is given, and the configuration
// loaded from it, which its commands receive as `config` of the Env they are built with (the
// `config` of `env` is not used).
std::unique_ptr<cli::Command> NewVRXClientCommand(const rest::Env& env = {});

// Builds the command tree and runs the command line `args` (without the program name) on the
// given streams, with the HTTP client and clock of `env`. Returns the exit status of the run.
// The language the run selects is selected for the run only.
int RunVrxClient(const std::vector<std::string>& args, util::Streams io, const rest::Env& env = {});

}  // namespace rootcmd
