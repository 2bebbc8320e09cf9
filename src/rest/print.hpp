// Printing what a call brought: the result record of a response, a failed answer, a template.
// Records are written by rest/records (tabs, sorted keys, escapes); this header keeps the JSON
// library out of the commands that print.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "rest/rest.hpp"
#include "util/error.hpp"

namespace rest {

// Writes String(resp) and a line end on `out`. Returns whether the answer failed (its status is
// failed and ContinueOnError is not set), which a command ends the run for with exit status 1.
// A fan-out's response (no answer of its own; Call printed the aggregate) prints nothing and has
// failed when the request failed on any server (FailedOnAny).
[[nodiscard]] bool Print(const Response& resp, std::ostream& out);
// Like Print, but prints only a failed answer.
[[nodiscard]] bool PrintError(const Response& resp, std::ostream& out);

// The line that names a failed answer outside its record, so that it is seen where the record
// is not: "Error: GET http://host/api/v1/application/x: 404 Not Found". The URL is shown without
// a password, and URL and status are escaped and bounded as all outside text is (util::Printable);
// nothing else of the request (no access key, no Authorization) goes into it. Empty for a
// response without answer.
std::string FailureLine(const Response& resp);

// Writes FailureLine(resp) and a line end on env.failureLines, when the run has one (see
// rest::Env). Called for an answer that the caller counts as failed.
void NameFailure(const Response& resp, const Env& env);

// The same for one server of a fan-out: "Error: server NAME: <what>", where `what` is the
// failed answer's "METHOD URL: status" or the error of a request that got no answer.
void NameFailedServer(const Response& resp, const Env& env);
void NameFailedServer(const config::Server& server, const util::Error& error, const Env& env);

// The result record of `resp` (see rest/records.hpp: Interface), encoded; the empty JSON string
// for a response without answer.
std::string String(const Response& resp);

// Writes a JSON document on `out`, tab-indented as the bodies inside records, and a line end; an
// empty text is written as null. Large documents are written in blocks without being decoded
// into a tree. The error is the decoder's, for a text that is not JSON.
util::Status PrintDocument(std::string_view text, std::ostream& out);

// Sends a template request and prints its body with PrintDocument, whatever the status of the
// answer; an answer outside 200..299 is named as NameFailure names it. Errors: a transport
// failure, or a body that is not JSON ("template from <URL>: <error>").
util::Status PrintTemplate(const Request& req, const Env& env, std::ostream& out);

}  // namespace rest
