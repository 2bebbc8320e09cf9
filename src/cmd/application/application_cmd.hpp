// The `application` command group: prints the server's application template, and creates,
// updates, deletes, summarises, reads and lists applications.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "cli/command.hpp"
#include "rest/env.hpp"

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

// Flag registrars of the subcommands. The common set's --server has the help `serverHelp`.
void assignCommonFlags(cli::Command& cmd, const std::string& serverHelp);
void assignCreateFlags(cli::Command& cmd);
void assignUpdateFlags(cli::Command& cmd);
void assignDeleteFlags(cli::Command& cmd);
void assignInfoFlags(cli::Command& cmd);
void assignReadFlags(cli::Command& cmd);
void assignListFlags(cli::Command& cmd);

}  // namespace applicationcmd
