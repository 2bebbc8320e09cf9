// The server itself: whether it answers, and what it supports.
#include "sim/handlers/handlers.hpp"
#include "sim/templates.hpp"

namespace sim {

Reply GetHealth(const Context&, const PathParams&, std::string_view) {
    return Reply{200, Json{{"status", "ok"}}};
}

Reply GetCapabilities(const Context& c, const PathParams&, std::string_view) {
    return Reply{200, Capabilities(c.step)};
}

}  // namespace sim
