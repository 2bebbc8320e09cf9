#include "rest/endpoints.hpp"

#include "i18n/i18n.hpp"
#include "util/text.hpp"

namespace rest::endpoints {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// The segments of names that must not be empty: "<base>/" with nothing after it addresses the
// whole collection instead of one of its members. Request constructors refuse empty names with
// their own messages first; this keeps any other way from building such a path.
util::Result<std::string> applicationSegment(std::string_view name) {
    if (name.empty()) return util::Error{i18n::T("the application name cannot be empty")};
    return PathSegment(name);
}

util::Result<std::string> versionSegment(std::string_view name) {
    if (name.empty()) return util::Error{i18n::T("the version name cannot be empty")};
    return PathSegment(name);
}

// `path` + `tail` when the path could be built.
util::Result<std::string> append(util::Result<std::string> path, std::string_view tail) {
    if (path) *path += tail;
    return path;
}

}  // namespace

std::string PathSegment(std::string_view name) {
    if (name == ".") return "%2E";
    if (name == "..") return "%2E%2E";
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            util::AppendHexByte(out, static_cast<unsigned char>(c), true);
        }
    }
    return out;
}

std::string Healthz() { return "v1/healthz"; }
std::string Capabilities() { return "v1/capabilities"; }
std::string ApplicationSkeleton() { return "v1/skeleton/application"; }
std::string VersionSkeleton() { return "v1/skeleton/version"; }
std::string Applications() { return "v1/application"; }
std::string ApplicationsAll() { return "v1/applicationAll"; }
util::Result<std::string> Application(std::string_view name) {
    auto segment = applicationSegment(name);
    if (!segment) return segment;
    return Applications() + "/" + *segment;
}
util::Result<std::string> ApplicationActiveVersion(std::string_view name) {
    return append(Application(name), "/activeVersion");
}
util::Result<std::string> Versions(std::string_view app) {
    return append(Application(app), "/v1/versions");
}
util::Result<std::string> Version(std::string_view app, std::string_view version) {
    auto versions = Versions(app);
    if (!versions) return versions;
    auto segment = versionSegment(version);
    if (!segment) return segment;
    return *versions + "/" + *segment;
}
util::Result<std::string> VersionsAll(std::string_view app) {
    return append(Application(app), "/v1/versionsAll");
}

}  // namespace rest::endpoints
