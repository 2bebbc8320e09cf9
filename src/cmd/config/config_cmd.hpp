// The `config` command group: register, delete, list, view servers and choose the default.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "http/http.hpp"
#include "rest/rest.hpp"
#include "util/error.hpp"

namespace configcmd {

// The `config` command with only its use line and short description, as the root lists it
// before the whole group is needed.
std::unique_ptr<cli::Command> NewCmdConfigSummary();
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

// An address with the password of its user information shown as "***"
// (http://admin:***@host/); other addresses as they are.
std::string RedactAddress(std::string_view address);

// The text of a configuration file with every occurrence of the given addresses that hold a
// password (as typed or as any file format writes them) replaced by their redacted form.
std::string RedactAddressesInText(std::string text, const std::vector<std::string>& addresses);

// Whether `s` is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

// The longest access key read from standard input.
inline constexpr std::size_t kMaxAccessKeyInput = 64 * 1024;

// An access key given as "-": the first line of `in`, without its line end ("\n" or "\r\n").
// An empty line (or no input) is an error.
util::Result<std::string> ReadAccessKey(std::istream& in);

}  // namespace configcmd
