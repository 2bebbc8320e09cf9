// Words of a command line that the tool suggests to the user (the commands that remove what a
// deploy left, or that look at it), written so that pasting the line into any shell the tool
// ships completion for (bash, zsh, fish, PowerShell) passes each word as it is and runs nothing
// else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace util {

// `word` in a form that bash, zsh, fish and PowerShell all read back as that one word: the word
// itself when it is plain (ASCII letters, digits and "_-./" only, beginning with a letter, "_"
// or "/", so that no shell takes it for a number, an option, a pattern or an expansion), else
// the word in single quotes ("two words" gives 'two words').
//
// The shells agree on single quotes only while the word holds none of the characters they read
// differently there, so there is no form (nullopt) for a word that holds a single quote (or one
// of the typographic quotes U+2018 to U+201B, which PowerShell takes for one), a backslash (fish
// reads \' and \\ inside single quotes), a double quote (which PowerShell before 7.3 drops from
// the arguments it passes on), a control character, or that is empty (which such a PowerShell
// drops too). The quoting stops the shell, not the terminal: check text from outside with
// Printable first.
std::optional<std::string> PortableShellWord(std::string_view word);

}  // namespace util
