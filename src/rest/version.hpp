// The requests about versions of an application, the version template, the readiness wait and
// the archive upload.
//
// Constructors read the running command's flag set: the application from --application (used as
// typed), the version name from GetName (the file named by --filepath, else --name lower-cased).
// They honour --server, --dry-run and --all-servers (the template request excepted) and end the
// run through util::Fail on any failure, so that they return only a usable Request. The versions
// endpoint of an application is "v1/application/<app>/v1/versions".
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "cli/flags.hpp"
#include "rest/payload.hpp"
#include "rest/rest.hpp"

namespace rest {

// POST to the versions endpoint with the version template of the target server (or the file
// named by --filepath) patched with the given payload flags of the version table.
Request NewVersionCreateRequest(cli::FlagSet& flags, const FixedValues& fixed,
                                const LeftOutNames& leftOut, const Env& env, std::ostream& out);

// DELETE ".../v1/versionsAll" when --delete-all is true, else ".../v1/versions/<name>".
// Delete, read and upload name one version, and every request names its application: an empty
// name (an empty flag, a --filepath file without one) ends the run before anything is sent.
Request NewVersionDeleteRequest(const cli::FlagSet& flags);
// GET ".../v1/versions/<name>".
Request NewVersionReadRequest(const cli::FlagSet& flags);
// GET ".../v1/versions", or ".../v1/versions/<name>" when the name is not empty.
Request NewVersionListRequest(const cli::FlagSet& flags);
// GET "v1/skeleton/version" on the --server target (else the default server); never a dry run,
// never fanned out.
Request NewVersionSkeletonRequest(const cli::FlagSet& flags);
// The version template, fetched for real whatever --dry-run and --all-servers say.
util::Result<std::string> getVersionSkeleton(const cli::FlagSet& flags, const Env& env,
                                             std::ostream& out);

// The version wait's limit in seconds: --timeout when given on the command line, else 600.
std::int64_t VersionWaitLimit(const cli::FlagSet& flags);

// Waits until the version is built on the --server target (see WaitForVersionReady): at once
// under --dry-run; the limit is VersionWaitLimit (0: no limit). Status lines go to `out`,
// warnings about failed polls to `err`.
void WaitForVersion(const cli::FlagSet& flags, const Env& env, std::ostream& out,
                    std::ostream& err);

// The activation of version `version` of application `app` on every server (--all-servers, not
// a dry run): for each registered server in turn, waits there until the version is ready (up to
// `limitSeconds`, 0: no limit), and only then sends `activation` (a request built for all
// servers) to that server. Prints the aggregate on `out`: each activation's record under
// "completed" or "failed", and under "failed" each wait that ended without a ready version (the
// answer that ended it, or the poll request with the reason under "response"). A server's
// failure never ends the run.
void ActivateOnEachServer(const std::string& app, const std::string& version,
                          std::int64_t limitSeconds, const Request& activation, const Env& env,
                          std::ostream& out, std::ostream& err);

// POST of the archive named by --archive to ".../v1/versions/<name>". Its payload (what a dry
// run shows and a fan-out sends) is {"file":"<path>"}; a real upload streams a multipart form
// from the file and draws a progress bar on `err`. A missing archive ends the run.
Request NewFileUploadRequest(const cli::FlagSet& flags, const Env& env, std::ostream& err);

}  // namespace rest
