// The requests about applications, and the fetch of a resource template from a server.
//
// Every constructor reads the running command's flag set, honours --server, --dry-run and
// --all-servers (the template request excepted), and returns a usable Request or the first
// error. Application names go into endpoints as single percent-encoded path segments.
#pragma once

#include <functional>
#include <string>

#include "cli/flags.hpp"
#include "rest/files.hpp"
#include "rest/payload.hpp"
#include "rest/rest.hpp"

namespace rest {

// POST "v1/application" with the application template of the target server (or the file named
// by --filepath) patched with the given payload flags. A template answered with a status outside
// 200..299 is the failure's reply.
util::Result<Request, Failure> NewApplicationCreateRequest(cli::FlagSet& flags,
                                                           const FixedValues& fixed,
                                                           const LeftOutNames& leftOut,
                                                           const Env& env);

// With a non-empty --filepath: PUT "v1/application" with that file patched. Otherwise: PATCH
// "v1/application/<--name as typed>" with the patch itself as body ("name" always left out); an
// empty name is then an error.
util::Result<Request> NewApplicationUpdateRequest(cli::FlagSet& flags, const FixedValues& fixed,
                                                  const LeftOutNames& leftOut);

// DELETE "v1/applicationAll" when --delete-all is true, else "v1/application/<GetName>"; the
// body is the JSON literal true when --force is true, else false.
util::Result<Request> NewApplicationDeleteRequest(const cli::FlagSet& flags);

// GET "v1/application/<GetName>/activeVersion".
util::Result<Request> NewApplicationInfoRequest(const cli::FlagSet& flags);
// GET "v1/application/<GetName>".
util::Result<Request> NewApplicationReadRequest(const cli::FlagSet& flags);
// Delete, info and read name one application: an empty name (an empty --name, a --filepath file
// without one) is an error before anything is sent, as it would address the whole collection.
// GET "v1/application", or "v1/application/<GetName>" when the name is not empty.
util::Result<Request> NewApplicationListRequest(const cli::FlagSet& flags);

// GET "v1/skeleton/application" on the --server target (else the default server); never a dry
// run, never fanned out.
util::Result<Request> NewApplicationSkeletonRequest(const cli::FlagSet& flags);

// Sends a template request and returns the body. An answer outside 200..299 is the failure's
// reply; a transport failure its error.
util::Result<std::string, Failure> FetchTemplate(const Request& req, const Env& env);

// The application template of the --server target (else the default server), fetched for real
// whatever --dry-run and --all-servers say.
util::Result<std::string, Failure> getApplicationSkeleton(const cli::FlagSet& flags,
                                                          const Env& env);

// The document named by --filepath.
util::Result<SourcedDocument> FileDocument(const cli::FlagSet& flags);

// The template that `req` fetches (see FetchTemplate), its URL as its origin; the error of `req`
// when it could not be built.
util::Result<SourcedDocument, Failure> TemplateDocument(const util::Result<Request>& req,
                                                        const Env& env);

// The document a create request patches: the file named by --filepath when it was given, else
// the template fetched with the request that `skeleton` builds from the flags.
util::Result<SourcedDocument, Failure> BaseDocument(
    const cli::FlagSet& flags, const Env& env,
    const std::function<util::Result<Request>(const cli::FlagSet&)>& skeleton);

// `patch` applied to `base`. The error names the document ("template from <URL>: ...",
// "file <path>: ...").
util::Result<std::string> PatchDocument(const std::string& patch, const SourcedDocument& base);

// When --cloud-params-file was given: reads that file (an error when it cannot be read) and,
// unless --cloud-params was given too, sets --cloud-params to its content.
util::Status applyCloudParamsFile(cli::FlagSet& flags);

}  // namespace rest
