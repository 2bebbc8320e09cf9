// Applications: the list, one by name, its active version's endpoints, and deletion.
#include "json/json.hpp"
#include "sim/handlers/handlers.hpp"

namespace sim {
namespace {

// `use` applied to the force flag of a delete: its body is true or false, no body counting as
// false; the 400 answer for any other body.
Reply WithForce(std::string_view body, const std::function<Reply(bool)>& use) {
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return use(false);
    auto flag = json::Decode(body);
    if (!flag.ok() || !flag->is_boolean()) {
        return ErrorReply(400, "the body of a delete must be true or false (force)");
    }
    return use(flag->get<bool>());
}

}  // namespace

Reply ListApplications(const Context& c, const PathParams&, std::string_view) {
    return c.store.ListApplications();
}

Reply CreateApplication(const Context& c, const PathParams&, std::string_view body) {
    return WithDocument(body, [&](const Json& doc) { return c.store.CreateApplication(doc); });
}

// The application to replace is the one the document names.
Reply ReplaceApplication(const Context& c, const PathParams&, std::string_view body) {
    return WithDocument(body, [&](const Json& doc) { return c.store.ReplaceApplication(doc); });
}

Reply DeleteAllApplications(const Context& c, const PathParams&, std::string_view body) {
    return WithForce(body, [&](bool force) { return c.store.DeleteAllApplications(force); });
}

Reply GetApplication(const Context& c, const PathParams& p, std::string_view) {
    return c.store.GetApplication(p[0]);
}

// The body is a JSON Patch of "replace" operations.
Reply PatchApplication(const Context& c, const PathParams& p, std::string_view body) {
    return WithDocument(body,
                        [&](const Json& patch) { return c.store.PatchApplication(p[0], patch); });
}

Reply DeleteApplication(const Context& c, const PathParams& p, std::string_view body) {
    return WithForce(body, [&](bool force) { return c.store.DeleteApplication(p[0], force); });
}

Reply GetActiveVersion(const Context& c, const PathParams& p, std::string_view) {
    return c.store.ActiveVersionInfo(p[0]);
}

}  // namespace sim
