#include "rest/application.hpp"

#include "i18n/i18n.hpp"
#include "rest/endpoints.hpp"
#include "rest/files.hpp"
#include "rest/patch_apply.hpp"

namespace rest {

using i18n::T;

namespace {

// The base document patched with the payload values of the application table.
std::string patchedDocument(const PayloadValues& values, const LeftOutNames& leftOut,
                            const SourcedDocument& base) {
    return PatchDocument(patchJSON(values, ApplicationFlagTable(), leftOut), base);
}

bool isTrue(const cli::FlagSet& flags, const std::string& name) {
    if (!flags.Has(name)) return false;
    return util::ValueOrFail(flags.GetBool(name));
}

}  // namespace

SourcedDocument FileDocument(const cli::FlagSet& flags) {
    return util::ValueOrFail(ReadDocumentFile(util::ValueOrFail(flags.GetString("filepath"))));
}

SourcedDocument TemplateDocument(const Request& req, const Env& env, std::ostream& out) {
    return SourcedDocument{util::ValueOrFail(FetchTemplate(req, env, out)),
                           TemplateOrigin(req.URL)};
}

std::string PatchDocument(const std::string& patch, const SourcedDocument& base) {
    auto doc = ApplyPatch(patch, base.text);
    if (!doc) util::Fail(ErrorIn(base, doc.error()));
    return std::move(doc).value();
}

void applyCloudParamsFile(cli::FlagSet& flags) {
    if (!flags.Changed("cloud-params-file")) return;
    std::string path = util::ValueOrFail(flags.GetString("cloud-params-file"));
    std::string content = util::ValueOrFail(ReadInputFile(path));
    if (!flags.Changed("cloud-params")) util::FailOnError(flags.Set("cloud-params", content));
}

Request NewApplicationCreateRequest(cli::FlagSet& flags, const FixedValues& fixed,
                                    const LeftOutNames& leftOut, const Env& env,
                                    std::ostream& out) {
    applyCloudParamsFile(flags);
    PayloadValues values = setFlags(flags, fixed);
    const SourcedDocument base =
        flags.Changed("filepath")
            ? FileDocument(flags)
            : TemplateDocument(NewApplicationSkeletonRequest(flags), env, out);
    std::string doc = patchedDocument(values, leftOut, base);
    return NewMarkedRequest(flags, "POST", endpoints::Applications(), doc);
}

Request NewApplicationUpdateRequest(cli::FlagSet& flags, const FixedValues& fixed,
                                    const LeftOutNames& leftOut) {
    applyCloudParamsFile(flags);
    PayloadValues values = setFlags(flags, fixed);
    std::string name = util::ValueOrFail(flags.GetString("name"));
    std::string path = util::ValueOrFail(flags.GetString("filepath"));
    if (!path.empty()) {
        const SourcedDocument base = util::ValueOrFail(ReadDocumentFile(path));
        std::string doc = patchedDocument(values, leftOut, base);
        return NewMarkedRequest(flags, "PUT", endpoints::Applications(), doc);
    }
    if (name.empty()) util::Fail(T("the application name cannot be empty"));
    std::string patch = patchJSON(values, ApplicationFlagTable(), {"name"});
    return NewMarkedRequest(flags, "PATCH", endpoints::Application(name), patch);
}

Request NewApplicationDeleteRequest(const cli::FlagSet& flags) {
    const bool force = util::ValueOrFail(flags.GetBool("force"));
    const std::string body = force ? "true" : "false";
    if (isTrue(flags, "delete-all")) {
        return NewMarkedRequest(flags, "DELETE", endpoints::ApplicationsAll(), body);
    }
    std::string name = GetRequiredName(flags, NameOf::Application);
    return NewMarkedRequest(flags, "DELETE", endpoints::Application(name), body);
}

Request NewApplicationInfoRequest(const cli::FlagSet& flags) {
    std::string name = GetRequiredName(flags, NameOf::Application);
    return NewMarkedRequest(flags, "GET", endpoints::ApplicationActiveVersion(name), "");
}

Request NewApplicationReadRequest(const cli::FlagSet& flags) {
    std::string name = GetRequiredName(flags, NameOf::Application);
    return NewMarkedRequest(flags, "GET", endpoints::Application(name), "");
}

Request NewApplicationListRequest(const cli::FlagSet& flags) {
    std::string name = GetName(flags);
    std::string endpoint = name.empty() ? endpoints::Applications() : endpoints::Application(name);
    return NewMarkedRequest(flags, "GET", endpoint, "");
}

Request NewApplicationSkeletonRequest(const cli::FlagSet& flags) {
    std::optional<config::Server> server = getServerIfExists(flags);
    return NewRequest("GET", endpoints::ApplicationSkeleton(), "", server);
}

util::Result<std::string> FetchTemplate(const Request& req, const Env& env, std::ostream& out) {
    auto resp = Call(req, env, out);
    if (!resp.ok()) return resp.error();
    const int code = resp->Http ? resp->Http->code : 0;
    if (code < 200 || code > 299) {
        Print(*resp, out);
        util::Exit(1);
    }
    return std::move(resp->Http->body);
}

util::Result<std::string> getApplicationSkeleton(const cli::FlagSet& flags, const Env& env,
                                                 std::ostream& out) {
    return FetchTemplate(NewApplicationSkeletonRequest(flags), env, out);
}

}  // namespace rest
