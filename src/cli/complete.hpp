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
//
// The scripts name their shell in the environment variable <PROGRAM>_COMPLETE_SHELL ("bash",
// "zsh", "fish", "powershell"; the root's name in upper case, every character other than letters
// and digits turned into "_": VRX_CLIENT_COMPLETE_SHELL for vrx-client). The bash and PowerShell
// scripts then pass the words as typed, quotes included, and receive each value as the text to
// insert; the zsh and fish scripts pass the words as their shell resolved them and quote the
// values themselves (zsh receives "\" and control bytes as "\\" and "\xHH"). See
// cli/shell_words.hpp. A caller that names no shell gets the values as they are, without those
// that hold control characters. Descriptions never hold control characters.
//
// Debug notes go only to the file named by the environment variable
// <PROGRAM>_COMPLETE_DEBUG_FILE, when it is set: one line per completion, with the values of
// flags that carry secrets and the passwords inside URLs masked.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "cli/shell_words.hpp"

namespace cli {

// The directive bits, the Completions record and CompletionFn are declared in cli/command.hpp.

// The name of the environment variable "<PROGRAM>_<suffix>": the program's name in upper case,
// every character other than letters and digits turned into "_" (VRX_CLIENT_COMPLETE_SHELL).
std::string ProgramVariable(const std::string& program, std::string_view suffix);

// File-name completion by the shell (directive kDirectiveDefault, no candidates).
Completions CompleteFiles(Command&, const Args&, const std::string&);
// No value is suggested and no file name either.
Completions CompleteNothing(Command&, const Args&, const std::string&);

// The candidates and directive for the command line `words` (after the program name; the last
// word is the one being completed) on the tree below `root`. Exposed for tests.
Completions Complete(Command& root, const Args& words);

// The output of `__complete`: the candidates, one per line (without descriptions when
// `descriptions` is false), then ":<directive>". Each value is written for `shell`, completing
// the word `cursor` (see ShellValue; values that shell cannot be given safely are left out);
// descriptions are made fit for display (DisplayText).
std::string FormatCompletions(const Completions& c, bool descriptions,
                              Shell shell = Shell::kUnknown, const TypedWord& cursor = {});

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
