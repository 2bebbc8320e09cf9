// The `config` command group: register, delete, list, view servers and choose the default.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "cmd/secret_input.hpp"
#include "config/config.hpp"
#include "config/formats.hpp"
#include "http/http.hpp"
#include "rest/env.hpp"
#include "util/error.hpp"

namespace configcmd {

// The `config` command with only its use line and short description, as the root lists it
// before the whole group is needed.
std::unique_ptr<cli::Command> NewCmdConfigSummary();
std::unique_ptr<cli::Command> NewCmdConfig(const rest::Env& env);
std::unique_ptr<cli::Command> NewCmdConfigAdd(const rest::Env& env);
std::unique_ptr<cli::Command> NewCmdConfigDelete(const rest::Env& env);
std::unique_ptr<cli::Command> NewCmdConfigList(const rest::Env& env);
std::unique_ptr<cli::Command> NewCmdConfigSetDefault(const rest::Env& env);
std::unique_ptr<cli::Command> NewCmdConfigView(const rest::Env& env);

// The run's configuration (`env.config`), which the root command loads before any step runs. A
// command run without one (built outside the root) ends with an error.
config::Configuration& RunConfig(const rest::Env& env);

// Flag registrars.
void assignAddFlags(cli::Command& cmd);
void assignDeleteFlags(cli::Command& cmd);
void assignSetDefaultFlags(cli::Command& cmd);

// Asks the server at `base` (an API base URL) for its health with the given access key; succeeds
// only on status 200. The error shows the server's status line through ServerText, and says for
// 401 and 403 that the server refused the access key.
util::Status TestAddress(http::Client& client, const std::string& base,
                         const std::string& accessKey);

// The most bytes of a server's text that the commands print.
inline constexpr std::size_t kMaxServerText = 200;

// Text that a server sent, as it may be printed on a terminal (util::Printable): control and
// format characters escaped, at most kMaxServerText bytes.
std::string ServerText(std::string_view text);

// The most bytes of a name, address or access key that the config commands print.
inline constexpr std::size_t kMaxRegistryText = 512;

// A name, address or (masked) access key from the registry as it may be printed on a terminal
// (util::Printable): control and format characters escaped, at most kMaxRegistryText bytes.
std::string RegistryText(std::string_view text);

// `status` with its message made printable as RegistryText does (a path or name from the
// registry in an error of the file layer), cut to a few thousand bytes.
util::Status Shown(util::Status status);

// The pre-run check of `config add`: a name that is empty or only white space, a name or address
// with a control character, and an address that does not begin with http:// or https:// (in any
// letter case) are refused (without showing the value).
util::Status CheckNewServer(const cli::FlagSet& flags);

// A configuration file's text as `config view` prints it: as it stands, except that control
// characters other than tab, carriage return and line feed are written as escapes ("\x1b",
// "\u009b"), and so is a stray byte of the C1 range that is not part of a UTF-8 character.
std::string FileText(std::string_view text);

// An access key as it may be shown: the last four characters after one asterisk per other
// character; keys of eight characters or fewer as asterisks only.
std::string MaskKey(const std::string& key);

// An address with the password of its user information shown as "***"
// (http://admin:***@host/); other addresses as they are.
std::string RedactAddress(std::string_view address);

// The text of a configuration file in `format` as `config view` shows it: the access key of
// every server masked (MaskKey) and the password in every server address hidden
// (RedactAddress), wherever and however the file spells them (quoted, escaped, through a YAML
// alias or merge key); every other byte as it is. Fails when the text does not read, or when
// the place of a secret is not known for sure.
util::Result<std::string> MaskedConfigText(config::Format format, const std::string& text);

// Whether `s` is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

// The longest access key read from standard input.
inline constexpr std::size_t kMaxAccessKeyInput = cmdcommon::kMaxSecretInput;

// An access key given as "-": the first line of `in`, without its line end ("\n" or "\r\n").
// An empty line (or no input) is an error.
util::Result<std::string> ReadAccessKey(std::istream& in);

// The access key of "--access-key -", read from `in` as ReadAccessKey does (cmdcommon::ReadSecret).
// When `in` is the process's standard input and a terminal (`terminal`), first prompts
// "Access key: " on `prompt` and turns the terminal's echo off while the key is typed; echo
// comes back however the read ends, a signal (Ctrl-C) included.
util::Result<std::string> ReadAccessKeyFrom(std::istream& in, std::ostream& prompt, bool terminal);

}  // namespace configcmd
