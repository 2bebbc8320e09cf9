// The paths of the server's REST API, below its API base and without a leading "/". Every name
// fills exactly one path segment (see PathSegment). An empty application or version name is
// refused ("the application name cannot be empty"), as the path would address the whole
// collection.
#pragma once

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace rest::endpoints {

// `name` percent-encoded as one path segment: letters, digits, "-", ".", "_" and "~" stay, every
// other byte becomes %XX (upper-case hex), so "/", "?", "#", "%" and blanks cannot change the
// path or query. A name that is exactly "." or ".." is encoded whole ("%2E", "%2E%2E") so that
// it cannot address a parent path.
std::string PathSegment(std::string_view name);

std::string Healthz();              // "v1/healthz"
std::string Capabilities();         // "v1/capabilities"
std::string ApplicationSkeleton();  // "v1/skeleton/application"
std::string VersionSkeleton();      // "v1/skeleton/version"
std::string Applications();         // "v1/application"
std::string ApplicationsAll();      // "v1/applicationAll"

// The paths below one application or version; the error refuses an empty name.
util::Result<std::string> Application(std::string_view name);  // "v1/application/<name>"
util::Result<std::string> ApplicationActiveVersion(std::string_view name);  // ".../activeVersion"
// The versions of an application: "v1/application/<app>/v1/versions".
util::Result<std::string> Versions(std::string_view app);
util::Result<std::string> Version(std::string_view app,
                                  std::string_view version);  // Versions + "/<ver>"
util::Result<std::string> VersionsAll(std::string_view app);  // ".../<app>/v1/versionsAll"

}  // namespace rest::endpoints
