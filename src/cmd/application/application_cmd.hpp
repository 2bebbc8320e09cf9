// The `application` command group: prints the server's application template, and creates,
// updates, deletes, summarises, reads and lists applications.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "cmd/payload_fields.hpp"
#include "rest/env.hpp"
#include "rest/inputs.hpp"
#include "util/streams.hpp"

namespace applicationcmd {

// The `application` command with only its use line and short description, as the root lists it
// before the whole group is needed.
std::unique_ptr<cli::Command> NewCmdApplicationSummary();
std::unique_ptr<cli::Command> NewCmdApplication(const rest::Env& env);
std::unique_ptr<cli::Command> NewCmdApplicationCreate(const rest::Env& env);
std::unique_ptr<cli::Command> NewCmdApplicationDelete(const rest::Env& env);
std::unique_ptr<cli::Command> NewCmdApplicationInfo(const rest::Env& env);
std::unique_ptr<cli::Command> NewCmdApplicationList(const rest::Env& env);
std::unique_ptr<cli::Command> NewCmdApplicationRead(const rest::Env& env);
std::unique_ptr<cli::Command> NewCmdApplicationUpdate(const rest::Env& env);

// What each verb's run is given, read from its flags by its Read function (the only flag reads)
// and run by its Run function, which returns the run's outcome.
struct CreateOptions {
    rest::Target target;
    std::optional<std::string> file;  // --filepath: the document patched instead of the template
    cmdcommon::PayloadValues values;
};
struct UpdateOptions {
    rest::Target target;
    std::string name;  // as typed
    std::string file;  // empty: a partial update of the named application
    cmdcommon::PayloadValues values;
};
struct DeleteOptions {
    rest::Target target;
    rest::NameSource names;
    bool force = false;
    bool all = false;  // --delete-all: asks first unless skipConfirmation
    bool skipConfirmation = false;
};
// info, read and list: the target and the application's name.
struct NamedOptions {
    rest::Target target;
    rest::NameSource names;
};

util::Result<CreateOptions> ReadCreate(const cli::FlagSet& flags, const rest::Env& env);
cli::Outcome RunCreate(const CreateOptions& options, const rest::Env& env, util::Streams io);
util::Result<UpdateOptions> ReadUpdate(const cli::FlagSet& flags, const rest::Env& env);
cli::Outcome RunUpdate(const UpdateOptions& options, const rest::Env& env, util::Streams io);
util::Result<DeleteOptions> ReadDelete(const cli::FlagSet& flags, const rest::Env& env);
cli::Outcome RunDelete(const DeleteOptions& options, const rest::Env& env, util::Streams io);
util::Result<NamedOptions> ReadNamed(const cli::FlagSet& flags, const rest::Env& env);
cli::Outcome RunInfo(const NamedOptions& options, const rest::Env& env, util::Streams io);
cli::Outcome RunRead(const NamedOptions& options, const rest::Env& env, util::Streams io);
cli::Outcome RunList(const NamedOptions& options, const rest::Env& env, util::Streams io);

// Flag registrars of the subcommands. The common set's --server has the help `serverHelp`.
void assignCommonFlags(cli::Command& cmd, const std::string& serverHelp);
void assignCreateFlags(cli::Command& cmd);
void assignUpdateFlags(cli::Command& cmd);
void assignDeleteFlags(cli::Command& cmd);
void assignInfoFlags(cli::Command& cmd);
void assignReadFlags(cli::Command& cmd);
void assignListFlags(cli::Command& cmd);

}  // namespace applicationcmd
