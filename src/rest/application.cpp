/*
 * Builds the application requests and the base documents that creates and file-based updates
 * patch. A base document comes from a file or from a template fetched from the server, and
 * PatchDocument applies the patch's JSON to it, naming the document's origin in any error.
 * Requests that name one application take their path from endpoints, whose refusal of an empty
 * name marked passes on as the request's error.
 */
#include "rest/application.hpp"

#include <sstream>

#include "http/status.hpp"
#include "i18n/i18n.hpp"
#include "json/patch_apply.hpp"
#include "rest/endpoints.hpp"
#include "rest/files.hpp"

namespace rest {

using i18n::T;

namespace {

// The pointer of the application's name, which a partial update never sends: the name in its
// path says which application it changes.
constexpr std::string_view kNamePointer = "/name";

// Keeps every operation whose pointer is not exactly "/name", in its order; a patch of "/name" and
// "/description" keeps only "/description".
PayloadPatch withoutName(const PayloadPatch& patch) {
    PayloadPatch kept;
    for (const PatchOp& op : patch) {
        if (op.pointer != kNamePointer) kept.push_back(op);
    }
    return kept;
}

// The request to `endpoint` once its path could be built.
util::Result<Request> marked(const Target& target, const std::string& method,
                             const util::Result<std::string>& endpoint,
                             const std::string& payload) {
    // An endpoint error, such as the refusal of an empty name, becomes the request's error.
    if (!endpoint) return endpoint.error();
    return NewMarkedRequest(target, method, *endpoint, payload);
}

}  // namespace

util::Result<SourcedDocument, Failure> BaseDocument(
    const Target& target, const std::optional<std::string>& file, const Env& env,
    const std::function<util::Result<Request>(const Target&)>& skeleton) {
    // Without a file the skeleton request is built and fetched; a build error of that request
    // turns into the Failure in TemplateDocument.
    if (!file) return TemplateDocument(skeleton(target), env);
    auto doc = ReadDocumentFile(*file);
    if (!doc) return Failure(doc.error());
    return std::move(doc).value();
}

util::Result<SourcedDocument, Failure> TemplateDocument(const util::Result<Request>& req,
                                                        const Env& env) {
    if (!req) return Failure(req.error());
    auto body = FetchTemplate(*req, env);
    if (!body) return body.error();
    // The request URL becomes the origin that PatchDocument names in its errors.
    return SourcedDocument{std::move(body).value(), TemplateOrigin(req->URL)};
}

util::Result<std::string> PatchDocument(const std::string& patch, const SourcedDocument& base) {
    auto doc = json::ApplyPatch(patch, base.text);
    // ErrorIn prefixes the patch error with the document's origin.
    if (!doc) return ErrorIn(base, doc.error());
    return doc;
}

util::Result<SourcedDocument, Failure> ApplicationBaseDocument(
    const Target& target, const std::optional<std::string>& file, const Env& env) {
    return BaseDocument(target, file, env, NewApplicationSkeletonRequest);
}

util::Result<Request> NewApplicationCreateRequest(const Target& target, const SourcedDocument& base,
                                                  const PayloadPatch& patch) {
    auto doc = PatchDocument(patchJSON(patch), base);
    if (!doc) return doc.error();
    return NewMarkedRequest(target, "POST", endpoints::Applications(), *doc);
}

util::Result<Request> NewApplicationUpdateRequest(const Target& target, const std::string& name,
                                                  const std::string& file,
                                                  const PayloadPatch& patch) {
    // With a file the whole application is replaced: the file is patched and PUT to the collection
    // path, and "/name" operations stay in the patch.
    if (!file.empty()) {
        auto base = ReadDocumentFile(file);
        if (!base) return base.error();
        auto doc = PatchDocument(patchJSON(patch), *base);
        if (!doc) return doc.error();
        return NewMarkedRequest(target, "PUT", endpoints::Applications(), *doc);
    }
    // Refused here with the command's own message, before endpoints::Application would refuse it
    // too.
    if (name.empty()) return util::Error{T("the application name cannot be empty")};
    return marked(target, "PATCH", endpoints::Application(name), patchJSON(withoutName(patch)));
}

util::Result<Request> NewApplicationDeleteRequest(const Target& target, const NameSource& names,
                                                  bool force, bool all) {
    // The body is the JSON literal, not a query flag.
    const std::string body = force ? "true" : "false";
    if (all) return NewMarkedRequest(target, "DELETE", endpoints::ApplicationsAll(), body);
    auto name = GetRequiredName(names, NameOf::Application);
    if (!name) return name.error();
    return marked(target, "DELETE", endpoints::Application(*name), body);
}

util::Result<Request> NewApplicationInfoRequest(const Target& target, const NameSource& names) {
    auto name = GetRequiredName(names, NameOf::Application);
    if (!name) return name.error();
    return marked(target, "GET", endpoints::ApplicationActiveVersion(*name), "");
}

util::Result<Request> NewApplicationReadRequest(const Target& target, const NameSource& names) {
    auto name = GetRequiredName(names, NameOf::Application);
    if (!name) return name.error();
    return marked(target, "GET", endpoints::Application(*name), "");
}

util::Result<Request> NewApplicationListRequest(const Target& target, const NameSource& names) {
    auto name = GetName(names);
    if (!name) return name.error();
    // An empty name lists the whole collection, so list uses GetName instead of GetRequiredName.
    if (name->empty()) return NewMarkedRequest(target, "GET", endpoints::Applications(), "");
    return marked(target, "GET", endpoints::Application(*name), "");
}

util::Result<Request> NewApplicationSkeletonRequest(const Target& target) {
    auto server = getServerIfExists(target);
    if (!server) return server.error();
    // Built with NewRequest instead of NewMarkedRequest, so the target's dry run and all-servers
    // run do not apply to the template fetch.
    return NewRequest(RegistryOf(target), "GET", endpoints::ApplicationSkeleton(), "", *server);
}

util::Result<std::string, Failure> FetchTemplate(const Request& req, const Env& env) {
    std::ostringstream unused;  // a template request is never fanned out
    auto resp = Call(req, env, unused);
    if (!resp.ok()) return Failure(resp.error());
    // A response without an HTTP part counts as code 0, outside 200..299, so the body is read only
    // when Http is set.
    const int code = resp->Http ? resp->Http->code : 0;
    // The whole response becomes the failure, so the caller can show the server's reply.
    if (!http::IsDocumentStatus(code)) return Failure(std::move(resp).value());
    return std::move(resp->Http->body);
}

util::Result<std::string, Failure> getApplicationSkeleton(const Target& target, const Env& env) {
    auto req = NewApplicationSkeletonRequest(target);
    if (!req) return Failure(req.error());
    return FetchTemplate(*req, env);
}

}  // namespace rest
