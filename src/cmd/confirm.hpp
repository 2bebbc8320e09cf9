// The yes/no prompt before deleting every application or every version of one.
#pragma once

#include <istream>
#include <ostream>

namespace cmdcommon {

// Asks on `out` whether to delete all and reads the answer from `in`: one word on one line
// (blanks and a carriage return around it ignored, end of input right after it accepted).
// True for "y" or "yes" in any letter case; false for anything else, for an empty or blank
// line, for a second word and for end of input before a word. With `skip`, true at once:
// nothing is printed or read.
bool ConfirmDelete(bool skip, std::istream& in, std::ostream& out);

}  // namespace cmdcommon
