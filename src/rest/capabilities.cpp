#include "rest/capabilities.hpp"

#include "rest/endpoints.hpp"

namespace rest {

Request NewCapabilitiesRequest(const cli::FlagSet& flags) {
    std::optional<config::Server> server = getServerIfExists(flags);
    Request req = NewRequest("GET", endpoints::Capabilities(), "", server);
    isDryRunOrAllServers(flags, req);
    return req;
}

}  // namespace rest
