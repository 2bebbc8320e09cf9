// The flags that choose where a request goes: --dry-run (-d), --all-servers and --server. Every
// request command registers them through AddTargetFlags, so that their names, types, shorthand
// and defaults cannot drift apart between commands; only the help texts differ, and each command
// passes its own.
#pragma once

#include <string>

#include "cli/flags.hpp"

namespace cmdcommon {

struct TargetFlagTexts {
    std::string dryRun;      // help of --dry-run
    std::string allServers;  // help of --all-servers; empty: the command has no --all-servers
    std::string server;      // help of --server
};

// Registers --dry-run/-d (boolean), --all-servers (boolean, unless its text is empty) and
// --server (text), in that order.
void AddTargetFlags(cli::FlagSet& flags, const TargetFlagTexts& texts);

}  // namespace cmdcommon
