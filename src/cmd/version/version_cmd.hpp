// The `version` command group: prints the server's version template, and creates (from an image
// tag, a JSON file or an archive, optionally waiting for the build and activating the version),
// deletes, lists and reads versions of an application.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "rest/env.hpp"
#include "rest/inputs.hpp"
#include "util/error.hpp"
#include "util/streams.hpp"

namespace versioncmd {

// The `version` command with only its use line and short description, as the root lists it
// before the whole group is needed.
std::unique_ptr<cli::Command> NewCmdVersionSummary();
std::unique_ptr<cli::Command> NewCmdVersion(const rest::Env& env);
std::unique_ptr<cli::Command> NewCmdVersionCreate(const rest::Env& env);
std::unique_ptr<cli::Command> NewCmdVersionDelete(const rest::Env& env);
std::unique_ptr<cli::Command> NewCmdVersionList(const rest::Env& env);
std::unique_ptr<cli::Command> NewCmdVersionRead(const rest::Env& env);

// What delete, list and read are given, read from their flags by their Read function (the only
// flag reads) and run by their Run function, which returns the run's outcome.
struct NamedOptions {
    rest::Target target;
    std::string application;  // as typed
    rest::NameSource names;   // the version's
};
struct DeleteOptions {
    NamedOptions named;
    bool all = false;  // --delete-all: asks first unless skipConfirmation
    bool skipConfirmation = false;
};

util::Result<NamedOptions> ReadNamed(const cli::FlagSet& flags, const rest::Env& env);
cli::Outcome RunList(const NamedOptions& options, const rest::Env& env, util::Streams io);
cli::Outcome RunRead(const NamedOptions& options, const rest::Env& env, util::Streams io);
util::Result<DeleteOptions> ReadDelete(const cli::FlagSet& flags, const rest::Env& env);
cli::Outcome RunDelete(const DeleteOptions& options, const rest::Env& env, util::Streams io);

// Flag registrars of the subcommands; each registers the common set first, whose --server has
// the help `serverHelp`.
void assignCommonFlags(cli::Command& cmd, const std::string& serverHelp);
void assignCreateFlags(cli::Command& cmd);
void assignDeleteFlags(cli::Command& cmd);
void assignListFlags(cli::Command& cmd);
void assignReadFlags(cli::Command& cmd);

// The pre-run check of delete, list and read: --application given with an empty value fails
// ("application name cannot be blank!"); left out, the framework's required-flag check reports
// it after the pre-run step.
util::Status checkApplicationNotBlank(const cli::FlagSet& flags);

}  // namespace versioncmd
