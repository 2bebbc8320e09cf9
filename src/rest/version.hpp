// The requests about versions of an application, the version template, the readiness wait and
// the archive upload.
//
// Constructors take the application (used as typed; an empty one is an error) and the version's
// NameSource (GetName: the file's "name" member, else the given name lower-cased). They honour
// the target's server, dry run and all-servers run (the template request excepted) and return a
// usable Request or the first error. The versions endpoint of an application is
// "v1/application/<app>/v1/versions".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "rest/files.hpp"
#include "rest/inputs.hpp"
#include "rest/payload.hpp"
#include "rest/rest.hpp"
#include "rest/wait.hpp"

namespace rest {

class ArchiveFile;

// The version wait's limit in seconds when a command is given none.
inline constexpr std::int64_t kDefaultVersionWaitSeconds = 600;

// The document a version create patches (BaseDocument with the version template); an empty
// application is an error before anything is sent.
util::Result<SourcedDocument, Failure> VersionBaseDocument(const Target& target,
                                                           const std::string& app,
                                                           const std::optional<std::string>& file,
                                                           const Env& env);

// POST to the versions endpoint of `app` with `base` patched with `patch`. Sends nothing.
util::Result<Request> NewVersionCreateRequest(const Target& target, const std::string& app,
                                              const SourcedDocument& base,
                                              const PayloadPatch& patch);

// DELETE ".../v1/versionsAll" when `all`, else ".../v1/versions/<name>".
// Delete, read and upload name one version, and every request names its application: an empty
// name (an empty name given, a file without one) is an error before anything is sent.
util::Result<Request> NewVersionDeleteRequest(const Target& target, const std::string& app,
                                              const NameSource& names, bool all);
// GET ".../v1/versions/<name>".
util::Result<Request> NewVersionReadRequest(const Target& target, const std::string& app,
                                            const NameSource& names);
// GET ".../v1/versions", or ".../v1/versions/<name>" when the name is not empty.
util::Result<Request> NewVersionListRequest(const Target& target, const std::string& app,
                                            const NameSource& names);
// GET "v1/skeleton/version" on the target's server (else the default server); never a dry run,
// never fanned out.
util::Result<Request> NewVersionSkeletonRequest(const Target& target);
// The version template, fetched for real whatever the target says about dry runs and all
// servers.
util::Result<std::string, Failure> getVersionSkeleton(const Target& target, const Env& env);

// Waits until version `version` of application `app` is built on the target's server (see
// WaitForVersionOutcome): reached at once in a dry run; `limitSeconds` 0 means no limit. Status
// lines go to `out`, warnings about failed polls to `err`.
WaitOutcome WaitForVersion(const Target& target, const std::string& app, const std::string& version,
                           std::int64_t limitSeconds, const Env& env, std::ostream& out,
                           std::ostream& err);

// How the activation of a version stands on one server of an all-servers run.
enum class ActivationState {
    Waiting,     // the wait for the version to be ready goes on
    NotReady,    // the wait ended without a ready version: nothing was activated
    Activating,  // the activation was sent and no answer was seen (yet): it may have acted
    Active,      // the version was made the active version
    Refused,     // the activation was answered with a failed status
};

struct ServerActivation {
    config::Server Server;
    ActivationState State = ActivationState::Waiting;
};

// Told each change of a server's activation state, as it happens.
using ActivationProgress = std::function<void(const ServerActivation&)>;

// The activation of version `version` of application `app` on `servers` (an all-servers run, not
// a dry run; the servers where the version was created): for each in turn, waits there until
// the version is ready (up to `limitSeconds`, 0: no limit), and only then sends `activation` (a
// request built for all servers) to that server. Prints the aggregate on `out`: each
// activation's record under "completed" or "failed", and under "failed" each wait that ended
// without a ready version (the answer that ended it, or the poll request with the reason under
// "response"). A server's failure does not end the loop. Returns where each server ended; the
// error is one of building the requests themselves.
util::Result<std::vector<ServerActivation>> ActivateOnEachServer(
    const std::vector<config::Server>& servers, const std::string& app, const std::string& version,
    std::int64_t limitSeconds, const Request& activation, const Env& env, std::ostream& out,
    std::ostream& err, const ActivationProgress& progress = {});

// POST of the archive at `archivePath` to ".../v1/versions/<name>". Its payload (what a dry run
// shows) is {"file":"<path>"}; a real upload streams a multipart form from `archive`, the file the
// command opened (OpenArchive), and draws a progress bar on `err`; in an all-servers run each
// server receives the stream of that file from its start, after a line on `err` that names the
// server ("Uploading to server NAME"). A dry run needs no open archive; any other run without one
// is an error.
util::Result<Request> NewFileUploadRequest(const Target& target, const std::string& app,
                                           const NameSource& names, const std::string& archivePath,
                                           std::shared_ptr<const ArchiveFile> archive,
                                           const Env& env, std::ostream& err);

}  // namespace rest
