// The requests about applications, and the fetch of a resource template from a server.
//
// Every constructor takes the typed inputs its command read from its flags, honours the target's
// server, dry run and all-servers run (the template request excepted), and returns a usable
// Request or the first error. Application names go into endpoints as single percent-encoded path
// segments.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "rest/files.hpp"
#include "rest/inputs.hpp"
#include "rest/payload.hpp"
#include "rest/rest.hpp"

namespace rest {

// The document an application create patches: BaseDocument with the application template.
util::Result<SourcedDocument, Failure> ApplicationBaseDocument(
    const Target& target, const std::optional<std::string>& file, const Env& env);

// POST "v1/application" with `base` (the template of the target server, or the document of a
// file) patched with `patch`. Sends nothing.
util::Result<Request> NewApplicationCreateRequest(const Target& target, const SourcedDocument& base,
                                                  const PayloadPatch& patch);

// With a non-empty `file`: PUT "v1/application" with that file patched. Otherwise: PATCH
// "v1/application/<name as typed>" with the patch itself as body (an operation on "/name" always
// left out); an empty name is then an error.
util::Result<Request> NewApplicationUpdateRequest(const Target& target, const std::string& name,
                                                  const std::string& file,
                                                  const PayloadPatch& patch);

// DELETE "v1/applicationAll" when `all`, else "v1/application/<GetName>"; the body is the JSON
// literal true when `force`, else false.
util::Result<Request> NewApplicationDeleteRequest(const Target& target, const NameSource& names,
                                                  bool force, bool all);

// GET "v1/application/<GetName>/activeVersion".
util::Result<Request> NewApplicationInfoRequest(const Target& target, const NameSource& names);
// GET "v1/application/<GetName>".
util::Result<Request> NewApplicationReadRequest(const Target& target, const NameSource& names);
// Delete, info and read name one application: an empty name (an empty name given, a file
// without one) is an error before anything is sent, as it would address the whole collection.
// GET "v1/application", or "v1/application/<GetName>" when the name is not empty.
util::Result<Request> NewApplicationListRequest(const Target& target, const NameSource& names);

// GET "v1/skeleton/application" on the target's server (else the default server); never a dry
// run, never fanned out.
util::Result<Request> NewApplicationSkeletonRequest(const Target& target);

// Sends a template request and returns the body. An answer outside 200..299 is the failure's
// reply; a transport failure its error.
util::Result<std::string, Failure> FetchTemplate(const Request& req, const Env& env);

// The application template of the target's server (else the default server), fetched for real
// whatever the target says about dry runs and all servers.
util::Result<std::string, Failure> getApplicationSkeleton(const Target& target, const Env& env);

// The template that `req` fetches (see FetchTemplate), its URL as its origin; the error of `req`
// when it could not be built.
util::Result<SourcedDocument, Failure> TemplateDocument(const util::Result<Request>& req,
                                                        const Env& env);

// The document a create request patches: the document in `file` when one is given, else the
// template fetched with the request that `skeleton` builds for the target.
util::Result<SourcedDocument, Failure> BaseDocument(
    const Target& target, const std::optional<std::string>& file, const Env& env,
    const std::function<util::Result<Request>(const Target&)>& skeleton);

// `patch` applied to `base`. The error names the document ("template from <URL>: ...",
// "file <path>: ...").
util::Result<std::string> PatchDocument(const std::string& patch, const SourcedDocument& base);

}  // namespace rest
