// The requests about applications, and the fetch of a resource template from a server.
//
// Every constructor reads the running command's flag set, honours --server, --dry-run and
// --all-servers (the template request excepted), and ends the run through util::Fail on any
// failure, so that it returns only a usable Request. Application names go into endpoints as
// single percent-encoded path segments.
#pragma once

#include <ostream>
#include <string>

#include "cli/flags.hpp"
#include "rest/files.hpp"
#include "rest/payload.hpp"
#include "rest/rest.hpp"

namespace rest {

// POST "v1/application" with the application template of the target server (or the file named
// by --filepath) patched with the given payload flags. Fetching the template may print a failed
// answer on `out` and end the run.
Request NewApplicationCreateRequest(cli::FlagSet& flags, const FixedValues& fixed,
                                    const LeftOutNames& leftOut, const Env& env, std::ostream& out);

// With a non-empty --filepath: PUT "v1/application" with that file patched. Otherwise: PATCH
// "v1/application/<--name as typed>" with the patch itself as body ("name" always left out); an
// empty name then ends the run.
Request NewApplicationUpdateRequest(cli::FlagSet& flags, const FixedValues& fixed,
                                    const LeftOutNames& leftOut);

// DELETE "v1/applicationAll" when --delete-all is true, else "v1/application/<GetName>"; the
// body is the JSON literal true when --force is true, else false.
Request NewApplicationDeleteRequest(const cli::FlagSet& flags);

// GET "v1/application/<GetName>/activeVersion".
Request NewApplicationInfoRequest(const cli::FlagSet& flags);
// GET "v1/application/<GetName>".
Request NewApplicationReadRequest(const cli::FlagSet& flags);
// Delete, info and read name one application: an empty name (an empty --name, a --filepath file
// without one) ends the run through util::Fail before anything is sent, as it would address the
// whole collection.
// GET "v1/application", or "v1/application/<GetName>" when the name is not empty.
Request NewApplicationListRequest(const cli::FlagSet& flags);

// GET "v1/skeleton/application" on the --server target (else the default server); never a dry
// run, never fanned out.
Request NewApplicationSkeletonRequest(const cli::FlagSet& flags);

// Sends a template request and returns the body. An answer outside 200..299 is printed on `out`
// as a result record and ends the run with exit status 1; a transport failure is the error.
util::Result<std::string> FetchTemplate(const Request& req, const Env& env, std::ostream& out);

// The application template of the --server target (else the default server), fetched for real
// whatever --dry-run and --all-servers say.
util::Result<std::string> getApplicationSkeleton(const cli::FlagSet& flags, const Env& env,
                                                 std::ostream& out);

// The document named by --filepath; a file that cannot be read ends the run through util::Fail.
SourcedDocument FileDocument(const cli::FlagSet& flags);

// The template that `req` fetches (see FetchTemplate), its URL as its origin. A transport failure
// ends the run through util::Fail.
SourcedDocument TemplateDocument(const Request& req, const Env& env, std::ostream& out);

// `patch` applied to `base`. A failure ends the run through util::Fail with a message that names
// the document ("template from <URL>: ...", "file <path>: ...").
std::string PatchDocument(const std::string& patch, const SourcedDocument& base);

// When --cloud-params-file was given: reads that file (ending the run through util::Fail when it
// cannot be read) and, unless --cloud-params was given too, sets --cloud-params to its content.
void applyCloudParamsFile(cli::FlagSet& flags);

}  // namespace rest
