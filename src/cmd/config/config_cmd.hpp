// The `config` command group: register, delete, list, view servers and choose the default.
#pragma once

#include <memory>
#include <string>

#include "cli/command.hpp"
#include "http/http.hpp"
#include "rest/rest.hpp"
#include "util/error.hpp"

namespace configcmd {

std::unique_ptr<cli::Command> NewCmdConfig(const rest::Env& env);
std::unique_ptr<cli::Command> NewCmdConfigAdd(const rest::Env& env);
std::unique_ptr<cli::Command> NewCmdConfigDelete();
std::unique_ptr<cli::Command> NewCmdConfigList();
std::unique_ptr<cli::Command> NewCmdConfigSetDefault();
std::unique_ptr<cli::Command> NewCmdConfigView();

// Flag registrars.
void assignAddFlags(cli::Command& cmd);
void assignDeleteFlags(cli::Command& cmd);
void assignSetDefaultFlags(cli::Command& cmd);

// Asks the server at `base` (an API base URL) for its health with the given access key; succeeds
// only on status 200.
util::Status TestAddress(http::Client& client, const std::string& base,
                         const std::string& accessKey);

// An access key as it may be shown: the last four characters after one asterisk per other
// character; keys of eight characters or fewer as asterisks only.
std::string MaskKey(const std::string& key);

// The text of a configuration file with every occurrence of the given access keys masked.
std::string MaskKeysInText(std::string text, const std::vector<std::string>& keys);

}  // namespace configcmd
