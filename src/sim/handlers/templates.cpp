// The templates a client starts a new application or version document from.
#include "sim/templates.hpp"

#include "sim/handlers/handlers.hpp"

namespace sim {

Reply GetApplicationTemplate(const Context&, const PathParams&, std::string_view) {
    return Reply{200, ApplicationTemplate()};
}

Reply GetVersionTemplate(const Context&, const PathParams&, std::string_view) {
    return Reply{200, VersionTemplate()};
}

}  // namespace sim
