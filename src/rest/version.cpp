#include "rest/version.hpp"

#include "rest/application.hpp"
#include "rest/endpoints.hpp"
#include "rest/files.hpp"
#include "rest/upload.hpp"
#include "rest/wait.hpp"
#include "util/progress_bar.hpp"
#include "util/url.hpp"

namespace rest {

namespace {

// The wait's limit when --timeout was not given on the command line.
constexpr std::int64_t kDefaultVersionWaitSeconds = 600;

// The application a version request is about; an empty name would address no application.
std::string applicationName(const cli::FlagSet& flags) {
    std::string app = util::ValueOrFail(flags.GetString("application"));
    if (app.empty()) util::Fail(EmptyNameText(NameOf::Application));
    return app;
}

bool deleteAll(const cli::FlagSet& flags) {
    return flags.Has("delete-all") && util::ValueOrFail(flags.GetBool("delete-all"));
}

}  // namespace

Request NewVersionCreateRequest(cli::FlagSet& flags, const FixedValues& fixed,
                                const LeftOutNames& leftOut, const Env& env, std::ostream& out) {
    PayloadValues values = util::ValueOrFail(setFlags(flags, fixed));
    const std::string app = applicationName(flags);
    auto base = BaseDocument(flags, env, [](const cli::FlagSet& f) -> util::Result<Request> {
        return NewVersionSkeletonRequest(f);
    });
    if (!base && base.error().reply) {
        (void)Print(*base.error().reply, out);
        util::Exit(1);
    }
    if (!base) util::Fail(base.error().error);
    std::string doc =
        util::ValueOrFail(PatchDocument(patchJSON(values, VersionFlagTable(), leftOut), *base));
    return util::ValueOrFail(
        NewMarkedRequest(flags, "POST", util::ValueOrFail(endpoints::Versions(app)), doc));
}

Request NewVersionDeleteRequest(const cli::FlagSet& flags) {
    const std::string app = applicationName(flags);
    if (deleteAll(flags)) {
        return util::ValueOrFail(
            NewMarkedRequest(flags, "DELETE", util::ValueOrFail(endpoints::VersionsAll(app)), ""));
    }
    const std::string version = util::ValueOrFail(GetRequiredName(flags, NameOf::Version));
    return util::ValueOrFail(
        NewMarkedRequest(flags, "DELETE", util::ValueOrFail(endpoints::Version(app, version)), ""));
}

Request NewVersionReadRequest(const cli::FlagSet& flags) {
    const std::string app = applicationName(flags);
    const std::string version = util::ValueOrFail(GetRequiredName(flags, NameOf::Version));
    return util::ValueOrFail(
        NewMarkedRequest(flags, "GET", util::ValueOrFail(endpoints::Version(app, version)), ""));
}

Request NewVersionListRequest(const cli::FlagSet& flags) {
    const std::string app = applicationName(flags);
    const std::string name = util::ValueOrFail(GetName(flags));
    const std::string endpoint =
        util::ValueOrFail(name.empty() ? endpoints::Versions(app) : endpoints::Version(app, name));
    return util::ValueOrFail(NewMarkedRequest(flags, "GET", endpoint, ""));
}

Request NewVersionSkeletonRequest(const cli::FlagSet& flags) {
    std::optional<config::Server> server = util::ValueOrFail(getServerIfExists(flags));
    return util::ValueOrFail(NewRequest("GET", endpoints::VersionSkeleton(), "", server));
}

util::Result<std::string> getVersionSkeleton(const cli::FlagSet& flags, const Env& env,
                                             std::ostream& out) {
    auto body = FetchTemplate(NewVersionSkeletonRequest(flags), env);
    if (!body && body.error().reply) {
        (void)Print(*body.error().reply, out);
        util::Exit(1);
    }
    if (!body) return body.error().error;
    return std::move(body).value();
}

std::int64_t VersionWaitLimit(const cli::FlagSet& flags) {
    if (!flags.Changed("timeout")) return kDefaultVersionWaitSeconds;
    return util::ValueOrFail(flags.GetInt64("timeout"));
}

void WaitForVersion(const cli::FlagSet& flags, const Env& env, std::ostream& out,
                    std::ostream& err) {
    if (flags.Changed("dry-run")) return;
    const std::string app = applicationName(flags);
    const std::string version = util::ValueOrFail(GetName(flags));
    WaitForVersionReady(env, out, err, util::ValueOrFail(getServerIfExists(flags)), app, version,
                        VersionWaitLimit(flags));
}

void ActivateOnEachServer(const std::string& app, const std::string& version,
                          std::int64_t limitSeconds, const Request& activation, const Env& env,
                          std::ostream& out, std::ostream& err) {
    const std::string poll = util::ValueOrFail(endpoints::Version(app, version));
    AllServersResponse all;
    // A copy: the loop must not care whether the registry changes meanwhile.
    const std::vector<config::Server> servers = config::Current().Servers;
    for (const config::Server& server : servers) {
        // A server whose address the HTTP layer refuses fails alone, as in any fan-out.
        if (util::Status bad = http::ValidateURL(server.GetAddress() + "/" + poll)) {
            ResultRecord rec;
            rec.Server = server.Name;
            rec.Method = "GET";
            rec.RESTAPIEndpoint = util::RedactURL(server.GetAddress() + "/" + poll);
            rec.Response = bad->message;
            all.AddFailed(std::move(rec));
            continue;
        }
        WaitOutcome waited =
            WaitForVersionOutcome(env, out, err, server, app, version, limitSeconds);
        if (!waited.reached) {
            if (waited.reply) {
                all.AddFailed(*Interface(*waited.reply));
            } else {
                all.AddFailed(
                    ResponseFromErr(util::ValueOrFail(NewRequest("GET", poll, "", server)),
                                    util::Error{waited.error}));
            }
            continue;
        }
        Request sub = util::ValueOrFail(
            NewRequest(activation.HttpMethod, activation.Endpoint, activation.Payload, server));
        util::Result<Response> resp = Call(sub, env, out);
        if (!resp.ok()) {
            all.AddFailed(ResponseFromErr(sub, resp.error()));
        } else if (IsFailedStatus(resp->Http->code)) {
            all.AddFailed(*Interface(*resp));
        } else {
            all.AddCompleted(*Interface(*resp));
        }
    }
    all.Print(out);
}

Request NewFileUploadRequest(const cli::FlagSet& flags, const Env& env, std::ostream& err) {
    const std::string version = util::ValueOrFail(GetRequiredName(flags, NameOf::Version));
    const std::string app = applicationName(flags);
    const std::string archive = util::ValueOrFail(flags.GetString("archive"));
    Request req = util::ValueOrFail(
        NewMarkedRequest(flags, "POST", util::ValueOrFail(endpoints::Version(app, version)),
                         UploadPayload(archive)));
    if (req.IsDryRun) return req;
    // Each request that goes out (one per server in a fan-out) streams the archive afresh, with
    // a progress bar of its own.
    util::Clock* clock = env.clock;
    std::ostream* errStream = &err;
    req.PrepareBody = [archive, clock, errStream](Request& r) -> util::Status {
        return AttachArchive(r, archive, *errStream, *clock, util::StderrBarOutput());
    };
    if (!req.IsAllServers) util::FailOnError(req.PrepareBody(req));
    return req;
}

}  // namespace rest
