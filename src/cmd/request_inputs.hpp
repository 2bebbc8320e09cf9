// The typed inputs of the request constructors, read from a command's flags: the target
// (--server, --dry-run, --all-servers), the name's source (--filepath, --name) and the payload
// values of the given flags.
#pragma once

#include <optional>
#include <string>

#include "cli/flags.hpp"
#include "cmd/payload_fields.hpp"
#include "rest/env.hpp"
#include "rest/inputs.hpp"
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

// The given flags (changed mark) of `fields` by name, each field's flag and twin that the set
// has, read by the field's kind and rule. The error is that of a flag that cannot be read as its
// type.
util::Result<PayloadValues> FlagsToMap(const cli::FlagSet& flags,
                                       const std::vector<PayloadField>& fields);

// The payload values of a create or update command, read without changing the flags: the given
// fields (FlagsToMap); the content of the file named by --cloud-params-file (an error when it
// cannot be read) as --cloud-params unless that was given too; and for each shortcut given while
// not all the fields it sets were, its value for each of them.
util::Result<PayloadValues> PayloadOf(const cli::FlagSet& flags,
                                      const std::vector<PayloadField>& fields,
                                      const std::vector<Shortcut>& shortcuts = {});

}  // namespace cmdcommon
