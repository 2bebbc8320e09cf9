/*
 * Builds the version requests for one application: create, read, list, delete, the skeleton fetch
 * and the streamed file upload. Each first rejects an empty application name, then goes through
 * `marked`, so the target's server, dry run and all-servers flags apply. The skeleton request is
 * the exception: it is built with NewRequest alone and is never marked. WaitForVersion waits on a
 * single server. ActivateOnEachServer waits on each server in turn, activates the ones that are
 * ready and prints one aggregate at the end. The upload request attaches the archive at once for a
 * single server, or leaves it to PrepareBody so that each request of a fan-out attaches it for
 * itself.
 */
#include "rest/version.hpp"

#include "i18n/i18n.hpp"
#include "rest/application.hpp"
#include "rest/endpoints.hpp"
#include "rest/files.hpp"
#include "rest/print.hpp"
#include "rest/records.hpp"
#include "rest/upload.hpp"
#include "rest/wait.hpp"
#include "util/printable.hpp"
#include "util/progress_bar.hpp"
#include "util/url.hpp"

namespace rest {

namespace {

// The most bytes shown of a server's name in a line.
constexpr std::size_t kShownServerNameBytes = 512;

// The application a version request is about; an empty name would address no application.
util::Status checkApplication(const std::string& app) {
    // Returns an empty status when the name is non-empty, so callers can test the result with
    // `if`.
    if (app.empty()) return util::Error{EmptyNameText(NameOf::Application)};
    return {};
}

// The request to `endpoint` once its path could be built.
util::Result<Request> marked(const Target& target, const std::string& method,
                             const util::Result<std::string>& endpoint,
                             const std::string& payload) {
    // An endpoint path that could not be built fails here, before any server is looked up.
    if (!endpoint) return endpoint.error();
    return NewMarkedRequest(target, method, *endpoint, payload);
}

}  // namespace

util::Result<SourcedDocument, Failure> VersionBaseDocument(const Target& target,
                                                           const std::string& app,
                                                           const std::optional<std::string>& file,
                                                           const Env& env) {
    // The application check comes first, so an empty name fails before BaseDocument is given the
    // skeleton request builder.
    if (util::Status bad = checkApplication(app)) return Failure(*bad);
    return BaseDocument(target, file, env, NewVersionSkeletonRequest);
}

util::Result<Request> NewVersionCreateRequest(const Target& target, const std::string& app,
                                              const SourcedDocument& base,
                                              const PayloadPatch& patch) {
    if (util::Status bad = checkApplication(app)) return *bad;
    // A patch that cannot be applied ends the call before any server lookup or request is built.
    auto doc = PatchDocument(patchJSON(patch), base);
    if (!doc) return doc.error();
    return marked(target, "POST", endpoints::Versions(app), *doc);
}

util::Result<Request> NewVersionDeleteRequest(const Target& target, const std::string& app,
                                              const NameSource& names, bool all) {
    if (util::Status bad = checkApplication(app)) return *bad;
    // With `all`, a single DELETE goes to the collection endpoint and no version name is read from
    // `names`.
    if (all) return marked(target, "DELETE", endpoints::VersionsAll(app), "");
    auto version = GetRequiredName(names, NameOf::Version);
    if (!version) return version.error();
    return marked(target, "DELETE", endpoints::Version(app, *version), "");
}

util::Result<Request> NewVersionReadRequest(const Target& target, const std::string& app,
                                            const NameSource& names) {
    if (util::Status bad = checkApplication(app)) return *bad;
    auto version = GetRequiredName(names, NameOf::Version);
    if (!version) return version.error();
    return marked(target, "GET", endpoints::Version(app, *version), "");
}

util::Result<Request> NewVersionListRequest(const Target& target, const std::string& app,
                                            const NameSource& names) {
    if (util::Status bad = checkApplication(app)) return *bad;
    // An empty name lists every version of the application; a given name, say "v2", addresses only
    // that version's endpoint.
    auto name = GetName(names);
    if (!name) return name.error();
    return marked(target, "GET",
                  name->empty() ? endpoints::Versions(app) : endpoints::Version(app, *name), "");
}

util::Result<Request> NewVersionSkeletonRequest(const Target& target) {
    // The skeleton request is not marked: it ignores dry run and all-servers and goes to the named
    // server, or the default one when none is named.
    auto server = getServerIfExists(target);
    if (!server) return server.error();
    return NewRequest(RegistryOf(target), "GET", endpoints::VersionSkeleton(), "", *server);
}

util::Result<std::string, Failure> getVersionSkeleton(const Target& target, const Env& env) {
    auto req = NewVersionSkeletonRequest(target);
    if (!req) return Failure(req.error());
    return FetchTemplate(*req, env);
}

WaitOutcome WaitForVersion(const Target& target, const std::string& app, const std::string& version,
                           std::int64_t limitSeconds, const Env& env, std::ostream& out,
                           std::ostream& err) {
    // A dry run counts as reached without contacting a server, and this is checked even before an
    // empty application name is.
    if (target.dryRun) return WaitOutcome{true, {}, std::nullopt};
    if (util::Status bad = checkApplication(app)) return WaitOutcome{false, bad->message, {}};
    auto server = getServerIfExists(target);
    if (!server) return WaitOutcome{false, server.error().message, std::nullopt};
    return WaitForVersionOutcome(env, out, err, *server, app, version, limitSeconds);
}

util::Result<std::vector<ServerActivation>> ActivateOnEachServer(
    const std::vector<config::Server>& servers, const std::string& app, const std::string& version,
    std::int64_t limitSeconds, const Request& activation, const Env& env, std::ostream& out,
    std::ostream& err, const ActivationProgress& progress) {
    auto poll = endpoints::Version(app, version);
    if (!poll) return poll.error();
    std::vector<ServerActivation> states;
    // Every server starts in the default state; `set` reports each change of state to `progress`
    // as it happens.
    for (const config::Server& server : servers) states.push_back({server, {}});
    const auto set = [&](ServerActivation& s, ActivationState state) {
        s.State = state;
        if (progress) progress(s);
    };
    AllServersResponse all;
    for (ServerActivation& state : states) {
        const config::Server& server = state.Server;
        // A server whose address the HTTP layer refuses fails alone, as in any fan-out.
        if (util::Status bad = http::ValidateURL(server.GetAddress() + "/" + *poll)) {
            ResultRecord rec;
            rec.Server = server.Name;
            rec.Method = "GET";
            rec.RESTAPIEndpoint = util::RedactURL(server.GetAddress() + "/" + *poll);
            rec.Response = bad->message;
            all.AddFailed(std::move(rec));
            NameFailedServer(server, *bad, env);
            set(state, ActivationState::NotReady);
            continue;
        }
        WaitOutcome waited =
            WaitForVersionOutcome(env, out, err, server, app, version, limitSeconds);
        if (!waited.reached) {
            // With a reply, the server gave a failed answer, which is recorded as it stands.
            // Without one there is only an error text, so a GET to the poll endpoint is built just
            // to describe that failure.
            if (waited.reply) {
                all.AddFailed(*Interface(*waited.reply));
                NameFailedServer(*waited.reply, env);
            } else {
                auto req = NewRequest(RegistryOf(env), "GET", *poll, "", server);
                if (!req) return req.error();
                all.AddFailed(ResponseFromErr(*req, util::Error{waited.error}));
                NameFailedServer(server, util::Error{waited.error}, env);
            }
            set(state, ActivationState::NotReady);
            continue;
        }
        // The activation is rebuilt for this server from the given request's method, endpoint and
        // payload.
        auto sub = NewRequest(RegistryOf(env), activation.HttpMethod, activation.Endpoint,
                              activation.Payload, server);
        if (!sub) return sub.error();
        set(state, ActivationState::Activating);
        util::Result<Response> resp = Call(*sub, env, out);
        // When no answer was seen, the state is left at Activating rather than set to Refused.
        if (!resp.ok()) {
            all.AddFailed(ResponseFromErr(*sub, resp.error()));
            NameFailedServer(server, resp.error(), env);
        } else if (IsFailedStatus(resp->Http->code)) {
            all.AddFailed(*Interface(*resp));
            NameFailedServer(*resp, env);
            set(state, ActivationState::Refused);
        } else {
            all.AddCompleted(*Interface(*resp));
            set(state, ActivationState::Active);
        }
    }
    // The aggregate is printed once, after every server has been handled.
    all.Print(out);
    return states;
}

util::Result<Request> NewFileUploadRequest(const Target& target, const std::string& app,
                                           const NameSource& names, const std::string& archivePath,
                                           std::shared_ptr<const ArchiveFile> archive,
                                           const Env& env, std::ostream& err) {
    // The version name is checked before the application, so a missing version is the error
    // reported when both are wrong.
    auto version = GetRequiredName(names, NameOf::Version);
    if (!version) return version.error();
    if (util::Status bad = checkApplication(app)) return *bad;
    auto req =
        marked(target, "POST", endpoints::Version(app, *version), UploadPayload(archivePath));
    // A dry run, like an error, returns before the archive is looked at; it shows only the JSON
    // payload.
    if (!req || req->IsDryRun) return req;
    if (!archive || !archive->IsOpen()) return util::Error{"the archive is not open"};
    // Each request that goes out (one per server in a fan-out) streams the one open archive
    // afresh from its start, with a progress bar of its own; in a fan-out a line before the bar
    // names the server it goes to.
    util::Clock* clock = env.clock;
    std::ostream* errStream = &err;
    const bool fanOut = req->IsAllServers;
    // The closure holds the shared archive and raw pointers to the clock and `err`, which must
    // outlive every call. Each call attaches a fresh body with its own progress bar, and all of
    // them read the same open file.
    req->PrepareBody = [archive, clock, errStream, fanOut](Request& r) -> util::Status {
        if (fanOut) {
            *errStream << i18n::T("Uploading to server %s",
                                  util::Printable(r.ServerDetails.Name, kShownServerNameBytes))
                       << "\n";
        }
        return AttachArchive(r, archive, *errStream, *clock, util::StderrBarOutput());
    };
    // A single-server request gets its body now; in a fan-out, FanOut calls PrepareBody once for
    // each server's request.
    if (!req->IsAllServers) {
        if (util::Status bad = req->PrepareBody(*req)) return *bad;
    }
    return req;
}

}  // namespace rest
