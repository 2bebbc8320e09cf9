// Shell completion for any command tree: the `completion` command with one subcommand per shell
// (each prints a script for that shell), and the hidden `__complete` command (alias
// `__completeNoDesc`) that the scripts call on every Tab press.
//
// Protocol between the scripts and `__complete`:
//
//   <program> __complete <words typed after the program name...> <word being completed>
//
// The word being completed is always passed, as "" when the cursor follows a blank. The answer on
// standard output is one candidate per line, "value" or "value<TAB>description" (never a
// description from `__completeNoDesc`), then one last line ":<directive>", the decimal sum of the
// Directive bits below. Nothing else is printed, not even for a line that cannot be parsed.
// Debug notes go only to the file named by the environment variable <PROGRAM>_COMPLETE_DEBUG_FILE
// (the root's name in upper case, every character other than letters and digits turned into "_":
// VRX_CLIENT_COMPLETE_DEBUG_FILE for vrx-client), when it is set.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace cli {

// The directive bits, the Completions record and CompletionFn are declared in cli/command.hpp.

// File-name completion by the shell (directive kDirectiveDefault, no candidates).
Completions CompleteFiles(Command&, const Args&, const std::string&);
// No value is suggested and no file name either.
Completions CompleteNothing(Command&, const Args&, const std::string&);

// The candidates and directive for the command line `words` (after the program name; the last
// word is the one being completed) on the tree below `root`. Exposed for tests.
Completions Complete(Command& root, const Args& words);

// The output of `__complete`: the candidates, one per line (without descriptions when
// `descriptions` is false), then ":<directive>".
std::string FormatCompletions(const Completions& c, bool descriptions);

// The `completion` command with its subcommands bash, zsh, fish and powershell, for the tree
// below `root`.
std::unique_ptr<Command> NewCompletionCommand(Command& root);
// The hidden `__complete` command (alias `__completeNoDesc`).
std::unique_ptr<Command> NewCompleteCommand();

// The scripts, for a program called `program`. Each defines its functions and registers them for
// `program`; `descriptions` false asks `__completeNoDesc` instead of `__complete`.
std::string BashScript(const std::string& program, bool descriptions);
std::string ZshScript(const std::string& program, bool descriptions);
std::string FishScript(const std::string& program, bool descriptions);
std::string PowerShellScript(const std::string& program, bool descriptions);

}  // namespace cli
