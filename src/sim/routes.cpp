/*
 * Maps a request path below /api/ to a handler. PathSegments splits the path at "/" and decodes
 * each piece. FindRoute then tries the routes in table order, with Matches comparing segment by
 * segment. The first route whose pattern fits wins, whether or not it takes the method, and
 * AllowedMethods lists a route's methods for the 405 answer.
 */
#include "sim/routes.hpp"

#include "sim/percent.hpp"

namespace sim {
namespace {

// "{}" counts as a parameter too.
bool IsParameter(std::string_view segment) {
    return segment.size() >= 2 && segment.front() == '{' && segment.back() == '}';
}

// Whether `segments` fit the pattern; the values of its parameters go to `params`.
bool Matches(std::string_view pattern, const std::vector<std::string>& segments,
             PathParams& params) {
    params.clear();
    std::size_t begin = 0;
    for (const std::string& segment : segments) {
        // The pattern ran out before the segments did.
        if (begin > pattern.size()) return false;
        std::size_t end = pattern.find('/', begin);
        if (end == std::string_view::npos) end = pattern.size();
        std::string_view want = pattern.substr(begin, end - begin);
        if (IsParameter(want)) {
            params.push_back(segment);
        } else if (want != segment) {
            return false;
        }
        begin = end + 1;
    }
    // After the last pattern segment, begin is size + 1: "v1/healthz" against ["v1", "healthz"]
    // ends with begin 11 and matches, but against ["v1"] it ends at 3 and fails.
    return begin == pattern.size() + 1;
}

}  // namespace

const std::vector<Route>& Routes() {
    static const std::vector<Route> routes = {
        {"v1/healthz", {{"GET", GetHealth}}},
        {"v1/capabilities", {{"GET", GetCapabilities}}},
        {"v1/skeleton/application", {{"GET", GetApplicationTemplate}}},
        {"v1/skeleton/version", {{"GET", GetVersionTemplate}}},
        {"v1/application",
         {{"GET", ListApplications}, {"POST", CreateApplication}, {"PUT", ReplaceApplication}}},
        {"v1/applicationAll", {{"DELETE", DeleteAllApplications}}},
        {"v1/application/{app}",
         {{"GET", GetApplication}, {"PATCH", PatchApplication}, {"DELETE", DeleteApplication}}},
        {"v1/application/{app}/activeVersion", {{"GET", GetActiveVersion}}},
        {"v1/application/{app}/v1/versions", {{"GET", ListVersions}, {"POST", CreateVersion}}},
        {"v1/application/{app}/v1/versionsAll", {{"DELETE", DeleteAllVersions}}},
        {"v1/application/{app}/v1/versions/{version}",
         {{"GET", GetVersion}, {"POST", UploadArchive}, {"DELETE", DeleteVersion}}},
    };
    return routes;
}

std::optional<std::vector<std::string>> PathSegments(std::string_view path) {
    std::vector<std::string> segments;
    std::size_t begin = 0;
    // i runs one past the end, so a trailing "/" yields an empty last segment: "v1/application/"
    // matches "v1/application/{app}" with app "".
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        bool broken = false;
        // The path is split before decoding, so a "%2F" stays inside its segment as "/".
        segments.push_back(PercentDecode(path.substr(begin, i - begin), &broken));
        if (broken) return std::nullopt;
        begin = i + 1;
    }
    return segments;
}

RouteMatch FindRoute(const std::vector<Route>& routes, std::string_view method,
                     const std::vector<std::string>& segments) {
    if (method == "HEAD") method = "GET";
    RouteMatch match;
    for (const Route& route : routes) {
        if (!Matches(route.pattern, segments, match.params)) continue;
        match.route = &route;
        for (const Endpoint& endpoint : route.endpoints) {
            if (endpoint.method == method) match.endpoint = &endpoint;
        }
        // The first route fitting the path ends the search, even when its endpoint stays nullptr.
        return match;
    }
    // Matches may have pushed parameters before failing.
    match.params.clear();
    return match;
}

std::string AllowedMethods(const Route& route) {
    std::string allow;
    for (const Endpoint& endpoint : route.endpoints) {
        if (!allow.empty()) allow += ", ";
        allow += endpoint.method;
        // HEAD follows GET, so GET and POST give "GET, HEAD, POST".
        if (endpoint.method == "GET") allow += ", HEAD";
    }
    return allow;
}

}  // namespace sim
