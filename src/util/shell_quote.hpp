// Words of a command line that the tool suggests to the user, written so that pasting the line
// into a POSIX shell passes each word as it is and runs nothing else.
#pragma once

#include <string>
#include <string_view>

namespace util {

// `word` unchanged when it is a plain word: not empty and made only of ASCII letters, digits
// and "_-.,/:@%+=". Anything else in POSIX single quotes, each single quote inside written as
// '\'' ("it's" gives 'it'\''s'; the empty word gives ''). The quoting stops the shell, not the
// terminal: pass text from outside through Printable first.
std::string ShellQuote(std::string_view word);

}  // namespace util
