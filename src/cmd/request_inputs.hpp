// The typed inputs of the request constructors, read from a command's flags: the target
// (--server, --dry-run, --all-servers), the name's source (--filepath, --name) and the payload
// values of the given flags.
#pragma once

#include <optional>
#include <string>

#include "cli/flags.hpp"
#include "rest/env.hpp"
#include "rest/inputs.hpp"
#include "rest/payload.hpp"
#include "util/error.hpp"

namespace cmdcommon {

// The text of a flag that was given on the command line (or set by the program); absent when it
// was not, or when the set has no such flag.
std::optional<std::string> GivenText(const cli::FlagSet& flags, const std::string& name);

// The target: --server when given, a dry run when --dry-run was given (whatever its value), all
// servers when --all-servers is true, looked up in the run's registry (`env.config`). A flag the
// set lacks leaves its part unset.
rest::Target TargetOf(const cli::FlagSet& flags, const rest::Env& env);

// The name's source: --filepath and --name, each when given.
rest::NameSource NamesOf(const cli::FlagSet& flags);

// The given flags (changed mark) by name: the four server-disabling booleans yield false
// whatever their value; "name", "application", "activeVersion" and "active-version" are
// lower-cased. The error is that of a flag that cannot be read as its type.
util::Result<rest::PayloadValues> FlagsToMap(const cli::FlagSet& flags);

// The payload values of a create or update command, read without changing the flags: the given
// flags (FlagsToMap); the content of the file named by --cloud-params-file (an error when it
// cannot be read) as --cloud-params unless that was given too; and for each replica shortcut
// given while not both its minimum and maximum were, its value as both.
util::Result<rest::PayloadValues> PayloadOf(const cli::FlagSet& flags);

}  // namespace cmdcommon
