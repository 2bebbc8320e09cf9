// Words between the completion scripts and `__complete`: reading the words a shell passes (as
// typed, for the shells whose scripts cannot remove quotes safely) and writing each candidate so
// that the shell inserts it as one word, whatever it holds (blanks, quotes, ";", "$(...)",
// backslashes, control characters), and so that nothing printed for display can drive the
// terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cli {

// The shell a completion script runs in, as the script names it in
// <PROGRAM>_COMPLETE_SHELL. kUnknown: a caller that names no shell (such as a script printed by
// an earlier version), which gets plain values.
enum class Shell { kUnknown, kBash, kZsh, kFish, kPowerShell };

// The shell called `name` ("bash", "zsh", "fish", "powershell"); kUnknown for any other name.
Shell ShellNamed(std::string_view name);

// Whether the script of `shell` passes the words as typed (quotes and escapes included), so
// that `__complete` reads them with ReadTypedWord.
bool PassesTypedWords(Shell shell);

// A word of the command line as the shell will pass it to the program (quotes removed, escapes
// resolved, nothing expanded), and, for the word under the cursor, where the shell's
// replacement of it starts.
struct TypedWord {
    std::string value;
    // bash: the quote still open at the end of the word: '\'', '"', or '$' for $'...'; 0 for
    // none. bash then replaces only the text after that quote, and closes the quote itself.
    char open = 0;
    // The number of bytes of `value` that come from the text before the open quote (which bash
    // leaves in place).
    std::size_t kept = 0;
};

// Reads `typed` by the quoting rules of `shell` (bash or PowerShell); for other shells the word
// is taken as it is.
TypedWord ReadTypedWord(Shell shell, std::string_view typed);

// The text the script of `shell` hands to the shell for the candidate `value`, completing the
// word `cursor`: for bash and PowerShell the quoted or escaped word itself; for zsh the value with
// "\" and every control byte written as "\\" and "\xHH" (the script turns them back, zsh quotes
// the word); for fish and unknown callers the value as it is. Nothing (nullopt) when the shell
// cannot be given the value safely: a value with NUL, one with control characters for a caller
// that cannot escape them, and one with C1 controls for fish, which inserts those unescaped.
std::optional<std::string> ShellValue(Shell shell, std::string_view value, const TypedWord& cursor);

// A description as one line that shows as it reads: line breaks, tabs, control characters, bytes
// that are not UTF-8 and other characters that do not print (format and separator characters)
// written as backslash escapes ("\n", "\x1b", "\u202e").
std::string DisplayText(std::string_view text);

// The text bash inserts for `value` in place of the word `cursor` (the part after its open quote,
// when one is open): backslash escapes outside quotes, or $'...' for a value with control
// characters; escapes that fit the quote a word has opened.
std::string BashQuote(std::string_view value, const TypedWord& cursor);

// `value` as one PowerShell argument: as it is when it holds only letters, digits and
// "_./:=+-", else in single quotes (every kind of single quote inside doubled).
std::string PowerShellQuote(std::string_view value);

}  // namespace cli
