#include "rest/application.hpp"

#include <sstream>

#include "i18n/i18n.hpp"
#include "rest/endpoints.hpp"
#include "rest/files.hpp"
#include "rest/patch_apply.hpp"

namespace rest {

using i18n::T;

namespace {

// The base document patched with the payload values of the application table.
util::Result<std::string> patchedDocument(const PayloadValues& values, const LeftOutNames& leftOut,
                                          const SourcedDocument& base) {
    return PatchDocument(patchJSON(values, ApplicationFlagTable(), leftOut), base);
}

util::Result<bool> isTrue(const cli::FlagSet& flags, const std::string& name) {
    if (!flags.Has(name)) return false;
    return flags.GetBool(name);
}

// The request to `endpoint` once its path could be built.
util::Result<Request> marked(const cli::FlagSet& flags, const std::string& method,
                             const util::Result<std::string>& endpoint,
                             const std::string& payload) {
    if (!endpoint) return endpoint.error();
    return NewMarkedRequest(flags, method, *endpoint, payload);
}

}  // namespace

util::Result<SourcedDocument> FileDocument(const cli::FlagSet& flags) {
    auto path = flags.GetString("filepath");
    if (!path) return path.error();
    return ReadDocumentFile(*path);
}

util::Result<SourcedDocument, Failure> BaseDocument(
    const cli::FlagSet& flags, const Env& env,
    const std::function<util::Result<Request>(const cli::FlagSet&)>& skeleton) {
    if (!flags.Changed("filepath")) return TemplateDocument(skeleton(flags), env);
    auto file = FileDocument(flags);
    if (!file) return Failure(file.error());
    return std::move(file).value();
}

util::Result<SourcedDocument, Failure> TemplateDocument(const util::Result<Request>& req,
                                                        const Env& env) {
    if (!req) return Failure(req.error());
    auto body = FetchTemplate(*req, env);
    if (!body) return body.error();
    return SourcedDocument{std::move(body).value(), TemplateOrigin(req->URL)};
}

util::Result<std::string> PatchDocument(const std::string& patch, const SourcedDocument& base) {
    auto doc = ApplyPatch(patch, base.text);
    if (!doc) return ErrorIn(base, doc.error());
    return doc;
}

util::Status applyCloudParamsFile(cli::FlagSet& flags) {
    if (!flags.Changed("cloud-params-file")) return {};
    auto path = flags.GetString("cloud-params-file");
    if (!path) return path.error();
    auto content = ReadInputFile(*path);
    if (!content) return content.error();
    if (flags.Changed("cloud-params")) return {};
    return flags.Set("cloud-params", *content);
}

util::Result<Request, Failure> NewApplicationCreateRequest(cli::FlagSet& flags,
                                                           const FixedValues& fixed,
                                                           const LeftOutNames& leftOut,
                                                           const Env& env) {
    if (util::Status bad = applyCloudParamsFile(flags)) return Failure(*bad);
    auto values = setFlags(flags, fixed);
    if (!values) return Failure(values.error());
    auto base = BaseDocument(flags, env, NewApplicationSkeletonRequest);
    if (!base) return base.error();
    auto doc = patchedDocument(*values, leftOut, *base);
    if (!doc) return Failure(doc.error());
    auto req = NewMarkedRequest(flags, "POST", endpoints::Applications(), *doc);
    if (!req) return Failure(req.error());
    return std::move(req).value();
}

util::Result<Request> NewApplicationUpdateRequest(cli::FlagSet& flags, const FixedValues& fixed,
                                                  const LeftOutNames& leftOut) {
    if (util::Status bad = applyCloudParamsFile(flags)) return *bad;
    auto values = setFlags(flags, fixed);
    if (!values) return values.error();
    auto name = flags.GetString("name");
    if (!name) return name.error();
    auto path = flags.GetString("filepath");
    if (!path) return path.error();
    if (!path->empty()) {
        auto base = ReadDocumentFile(*path);
        if (!base) return base.error();
        auto doc = patchedDocument(*values, leftOut, *base);
        if (!doc) return doc.error();
        return NewMarkedRequest(flags, "PUT", endpoints::Applications(), *doc);
    }
    if (name->empty()) return util::Error{T("the application name cannot be empty")};
    std::string patch = patchJSON(*values, ApplicationFlagTable(), {"name"});
    return marked(flags, "PATCH", endpoints::Application(*name), patch);
}

util::Result<Request> NewApplicationDeleteRequest(const cli::FlagSet& flags) {
    auto force = flags.GetBool("force");
    if (!force) return force.error();
    const std::string body = *force ? "true" : "false";
    auto all = isTrue(flags, "delete-all");
    if (!all) return all.error();
    if (*all) return NewMarkedRequest(flags, "DELETE", endpoints::ApplicationsAll(), body);
    auto name = GetRequiredName(flags, NameOf::Application);
    if (!name) return name.error();
    return marked(flags, "DELETE", endpoints::Application(*name), body);
}

util::Result<Request> NewApplicationInfoRequest(const cli::FlagSet& flags) {
    auto name = GetRequiredName(flags, NameOf::Application);
    if (!name) return name.error();
    return marked(flags, "GET", endpoints::ApplicationActiveVersion(*name), "");
}

util::Result<Request> NewApplicationReadRequest(const cli::FlagSet& flags) {
    auto name = GetRequiredName(flags, NameOf::Application);
    if (!name) return name.error();
    return marked(flags, "GET", endpoints::Application(*name), "");
}

util::Result<Request> NewApplicationListRequest(const cli::FlagSet& flags) {
    auto name = GetName(flags);
    if (!name) return name.error();
    if (name->empty()) return NewMarkedRequest(flags, "GET", endpoints::Applications(), "");
    return marked(flags, "GET", endpoints::Application(*name), "");
}

util::Result<Request> NewApplicationSkeletonRequest(const cli::FlagSet& flags) {
    auto server = getServerIfExists(flags);
    if (!server) return server.error();
    return NewRequest("GET", endpoints::ApplicationSkeleton(), "", *server);
}

util::Result<std::string, Failure> FetchTemplate(const Request& req, const Env& env) {
    std::ostringstream unused;  // a template request is never fanned out
    auto resp = Call(req, env, unused);
    if (!resp.ok()) return Failure(resp.error());
    const int code = resp->Http ? resp->Http->code : 0;
    if (code < 200 || code > 299) return Failure(std::move(resp).value());
    return std::move(resp->Http->body);
}

util::Result<std::string, Failure> getApplicationSkeleton(const cli::FlagSet& flags,
                                                          const Env& env) {
    auto req = NewApplicationSkeletonRequest(flags);
    if (!req) return Failure(req.error());
    return FetchTemplate(*req, env);
}

}  // namespace rest
