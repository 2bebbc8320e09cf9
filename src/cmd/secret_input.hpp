// Secrets given as "-" on the command line (the access key of `config add`, the registry
// password of `version create` and `quickdeploy`) are read from standard input instead, so that
// they stay out of process listings and shell history.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "cmd/payload_fields.hpp"
#include "util/error.hpp"

namespace cmdcommon {

// The longest secret read from standard input.
inline constexpr std::size_t kMaxSecretInput = 64 * 1024;

// What is said about one kind of secret.
struct SecretTexts {
    std::string prompt;   // shown on a terminal before the secret is typed ("Access key: ")
    std::string none;     // the error of an empty line or of no input at all
    std::string tooLong;  // the error of a line longer than kMaxSecretInput
};

// The first line of `in`, without its line end ("\n" or "\r\n"). An empty line (or no input) is
// the error `texts.none`, a line longer than kMaxSecretInput bytes `texts.tooLong`.
util::Result<std::string> ReadSecretLine(std::istream& in, const SecretTexts& texts);

// ReadSecretLine. When `terminal` (`in` is the process's standard input and a terminal), first
// prompts on `prompt` and turns the terminal's echo off while the secret is typed; echo comes
// back however the read ends, a signal (Ctrl-C) included.
util::Result<std::string> ReadSecret(std::istream& in, std::ostream& prompt, bool terminal,
                                     const SecretTexts& texts);

// The value that makes a flag read its secret from standard input.
inline constexpr std::string_view kFromInput = "-";

// Standard input can be read by one flag of a run only: an error (a usage error, for the
// pre-run step) when more than one of `names` was given as "-".
util::Status OneFlagReadsInput(const cli::FlagSet& flags, std::span<const std::string_view> names);

// The registry password flags of the version payload: the flag and its hidden twin.
inline constexpr std::string_view kPasswordFlags[] = {"password",
                                                      "buildOptions.credentials.password"};

// Puts the registry password read from the command's standard input (ReadSecret, with the
// prompt "Password: " on a terminal) in place of each of `names` that `values` holds as "-"
// (OneFlagReadsInput has made sure that there is at most one). Nothing is read otherwise.
util::Status ReadPasswordInput(PayloadValues& values, std::span<const std::string_view> names,
                               cli::Command& cmd);

}  // namespace cmdcommon
