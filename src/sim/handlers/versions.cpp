// Versions of an application: the list, one by name, and deletion. Their archives arrive through
// upload.cpp.
#include "sim/handlers/handlers.hpp"

namespace sim {

Reply ListVersions(const Context& c, const PathParams& p, std::string_view) {
    return c.store.ListVersions(p[0]);
}

Reply CreateVersion(const Context& c, const PathParams& p, std::string_view body) {
    return WithDocument(body, [&](const Json& doc) { return c.store.CreateVersion(p[0], doc); });
}

Reply DeleteAllVersions(const Context& c, const PathParams& p, std::string_view) {
    return c.store.DeleteAllVersions(p[0]);
}

Reply GetVersion(const Context& c, const PathParams& p, std::string_view) {
    return c.store.GetVersion(p[0], p[1]);
}

Reply DeleteVersion(const Context& c, const PathParams& p, std::string_view) {
    return c.store.DeleteVersion(p[0], p[1]);
}

}  // namespace sim
