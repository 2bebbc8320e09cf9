// The yes/no prompt before deleting every application or every version of one, and the line
// before it that says where that delete goes.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "rest/env.hpp"

namespace rest {
struct Request;
}  // namespace rest

namespace cmdcommon {

// Asks on `out` whether to delete all and reads the answer from `in`: one word on one line
// (blanks and a carriage return around it ignored, end of input right after it accepted).
// True for "y" or "yes" in any letter case; false for anything else, for an empty or blank
// line, for a second word and for end of input before a word. With `skip`, true at once:
// nothing is printed or read.
bool ConfirmDelete(bool skip, std::istream& in, std::ostream& out);

// The line said on standard error before that prompt: what the delete-all request `req` deletes
// (every application, or every version of `application` as typed) and on which servers: every
// server of the run's registry, in order, when the request fans out, else the request's own.
// Names are outside text, shown escaped.
std::string DeleteAllScope(const rest::Request& req, const rest::Env& env,
                           const std::optional<std::string>& application);

}  // namespace cmdcommon
