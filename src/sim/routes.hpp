// The emulator's routing table: which handler answers a method on a path below "/api/".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/handlers/handlers.hpp"

namespace sim {

// One method of a route, answered by exactly one of the two handlers.
struct Endpoint {
    Endpoint(std::string_view m, DocumentHandler h) : method(m), document(h) {}
    Endpoint(std::string_view m, StreamHandler h) : method(m), stream(h) {}

    std::string_view method;  // "GET" answers HEAD as well
    DocumentHandler document = nullptr;
    StreamHandler stream = nullptr;
};

struct Route {
    // Segments separated by "/"; a segment "{name}" stands for any one segment (also an empty
    // one), which the handler gets as a parameter.
    std::string_view pattern;
    std::vector<Endpoint> endpoints;
};

// The routes of the server's REST interface.
const std::vector<Route>& Routes();

// The segments of a path below "/api/", each with its percent-encoding undone; nullopt for a
// broken escape. "" is one empty segment.
std::optional<std::vector<std::string>> PathSegments(std::string_view path);

struct RouteMatch {
    const Route* route = nullptr;        // nullptr: no route has this path
    const Endpoint* endpoint = nullptr;  // nullptr: the route takes no such method
    PathParams params;
};

// The route and endpoint for a request. HEAD is looked up as GET.
RouteMatch FindRoute(const std::vector<Route>& routes, std::string_view method,
                     const std::vector<std::string>& segments);

// The methods a route takes, as the Allow header lists them: "GET, HEAD, POST".
std::string AllowedMethods(const Route& route);

}  // namespace sim
