// Completion of the values this tool knows: the names of registered servers (from the
// configuration file, read without ever creating or changing it) and the names of applications
// and versions (asked from the target server, silently and within 2 seconds).
//
// A command registers them on the flags that take such names, for example
//     cmd->RegisterFlagCompletion("name", completenames::ApplicationNames(env));
//     cmd->RegisterFlagCompletion("name", completenames::VersionNames(env, "application"));
// RegisterRootCompletions does this for the flags every command shares (--server, --config and
// the flags that name files).
#pragma once

#include <string>

#include "cli/command.hpp"
#include "config/config.hpp"
#include "rest/env.hpp"
#include "util/error.hpp"

namespace completenames {

// Registers on the root, for every command that has these flags: --server completes the
// registered server names; --config, --filepath, --archive and --cloud-params-file complete file
// names.
void RegisterRootCompletions(cli::Command& root);

// The configuration the command line names (its --config value, else the file in the default
// location) when that file exists; never creates a file or prints anything.
util::Result<config::Configuration> ReadConfiguration(cli::Command& cmd);

// The names of the registered servers, in registry order, described by their addresses.
cli::Completions ServerNames(cli::Command& cmd, const cli::Args& args,
                             const std::string& toComplete);

// The names of the applications of the target server (--server, else the default server), with
// their status as description. Nothing when the server cannot be asked or answers otherwise
// than with a list; a request waits at most 2 seconds, redirects included, and reads a list of
// at most 4 MiB, taking out only the names that begin with the word being completed.
cli::CompletionFn ApplicationNames(const rest::Env& env);

// The names of the versions of the application named by the command's flag `applicationFlag`,
// on the target server, as ApplicationNames does. Nothing while that flag is empty.
cli::CompletionFn VersionNames(const rest::Env& env, std::string applicationFlag);

}  // namespace completenames
