// The emulator's routing table: which handler answers a method on a path, and what a 405 allows.
#include "sim/routes.hpp"

#include <gtest/gtest.h>

namespace {

using sim::PathParams;

// Splits on '/' and then decodes each segment, so %2F gives a '/' inside one segment instead of
// splitting it. An empty path gives one empty segment, and %zz, a cut-short %2 or a lone % make
// the whole result empty.
TEST(SimRoutes, PathSegmentsArePercentDecoded) {
    const struct {
        const char* path;
        std::optional<std::vector<std::string>> segments;
    } cases[] = {
        {"v1/application/a%2Fb", std::vector<std::string>{"v1", "application", "a/b"}},
        {"%41%62%20c", std::vector<std::string>{"Ab c"}},
        {"", std::vector<std::string>{""}},
        {"a//b/", std::vector<std::string>{"a", "", "b", ""}},
        {"a/%zz", std::nullopt},
        {"a/%2", std::nullopt},
        {"%", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(sim::PathSegments(c.path), c.segments) << c.path;
}

// Each case sets exactly one of document or stream; in this table only the archive upload is a
// stream handler. HEAD reaches the same handler as GET, and params hold the application and then
// the version name, an empty name included.
TEST(SimRoutes, MethodAndPathPickTheHandler) {
    const std::string app = "v1/application/demo";
    const std::string versions = app + "/v1/versions";
    const struct {
        const char* method;
        std::string path;
        sim::DocumentHandler document;
        sim::StreamHandler stream;
        PathParams params;
    } cases[] = {
        {"GET", "v1/healthz", sim::GetHealth, nullptr, {}},
        {"HEAD", "v1/healthz", sim::GetHealth, nullptr, {}},
        {"GET", "v1/capabilities", sim::GetCapabilities, nullptr, {}},
        {"GET", "v1/skeleton/application", sim::GetApplicationTemplate, nullptr, {}},
        {"GET", "v1/skeleton/version", sim::GetVersionTemplate, nullptr, {}},
        {"GET", "v1/application", sim::ListApplications, nullptr, {}},
        {"POST", "v1/application", sim::CreateApplication, nullptr, {}},
        {"PUT", "v1/application", sim::ReplaceApplication, nullptr, {}},
        {"DELETE", "v1/applicationAll", sim::DeleteAllApplications, nullptr, {}},
        {"GET", app, sim::GetApplication, nullptr, {"demo"}},
        {"GET", "v1/application/", sim::GetApplication, nullptr, {""}},
        {"PATCH", app, sim::PatchApplication, nullptr, {"demo"}},
        {"DELETE", app, sim::DeleteApplication, nullptr, {"demo"}},
        {"GET", app + "/activeVersion", sim::GetActiveVersion, nullptr, {"demo"}},
        {"GET", versions, sim::ListVersions, nullptr, {"demo"}},
        {"POST", versions, sim::CreateVersion, nullptr, {"demo"}},
        {"DELETE", app + "/v1/versionsAll", sim::DeleteAllVersions, nullptr, {"demo"}},
        {"GET", versions + "/v2", sim::GetVersion, nullptr, {"demo", "v2"}},
        {"HEAD", versions + "/v2", sim::GetVersion, nullptr, {"demo", "v2"}},
        {"DELETE", versions + "/v2", sim::DeleteVersion, nullptr, {"demo", "v2"}},
        {"POST", versions + "/v2", nullptr, sim::UploadArchive, {"demo", "v2"}},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.method) + " " + c.path;
        // Dereferenced without a check because every path in this table decodes.
        auto match = sim::FindRoute(sim::Routes(), c.method, *sim::PathSegments(c.path));
        // endpoint is set only when the method matches; the route alone is set for a known path
        // with another method.
        ASSERT_TRUE(match.endpoint) << label;
        EXPECT_EQ(match.endpoint->document, c.document) << label;
        EXPECT_EQ(match.endpoint->stream, c.stream) << label;
        EXPECT_EQ(match.params, c.params) << label;
    }
}

// A known path with another method is a 405 whose Allow header lists what the path takes.
TEST(SimRoutes, OtherMethodsOfAKnownPathAreListed) {
    // Each expected list keeps one fixed order, GET, HEAD, POST, PUT, PATCH, DELETE, and in these
    // cases HEAD appears wherever GET does.
    const struct {
        const char* method;
        const char* path;
        const char* allow;
    } cases[] = {
        {"PUT", "v1/healthz", "GET, HEAD"},
        {"OPTIONS", "v1/capabilities", "GET, HEAD"},
        {"POST", "v1/skeleton/version", "GET, HEAD"},
        {"DELETE", "v1/application", "GET, HEAD, POST, PUT"},
        {"GET", "v1/applicationAll", "DELETE"},
        {"POST", "v1/application/demo", "GET, HEAD, PATCH, DELETE"},
        {"PUT", "v1/application/demo/activeVersion", "GET, HEAD"},
        {"PUT", "v1/application/demo/v1/versions", "GET, HEAD, POST"},
        {"GET", "v1/application/demo/v1/versionsAll", "DELETE"},
        {"PATCH", "v1/application/demo/v1/versions/v2", "GET, HEAD, POST, DELETE"},
    };
    for (const auto& c : cases) {
        auto match = sim::FindRoute(sim::Routes(), c.method, *sim::PathSegments(c.path));
        ASSERT_TRUE(match.route) << c.method << " " << c.path;
        // The route is found but no endpoint, which is what separates a 405 from a 404.
        EXPECT_EQ(match.endpoint, nullptr) << c.method << " " << c.path;
        EXPECT_EQ(sim::AllowedMethods(*match.route), c.allow) << c.method << " " << c.path;
    }
}

TEST(SimRoutes, UnknownPathsHaveNoRoute) {
    // Literal segments match exactly, so a trailing slash, an extra segment, another version
    // prefix or "applicationall" in lower case all miss.
    for (const char* path : {"", "v1", "v2/healthz", "v1/healthz/", "v1/healthz/x", "v1/skeleton",
                             "v1/skeleton/x", "v1/application/a/b", "v1/application/a/v2/versions",
                             "v1/application/a/v1/versions/v/x", "v1/applicationall"}) {
        auto match = sim::FindRoute(sim::Routes(), "GET", *sim::PathSegments(path));
        EXPECT_EQ(match.route, nullptr) << path;
        // A miss reports no captured parameters, even when a segment would have matched a
        // parameter.
        EXPECT_TRUE(match.params.empty()) << path;
    }
}

}  // namespace
