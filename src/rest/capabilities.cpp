#include "rest/capabilities.hpp"

#include "rest/endpoints.hpp"

namespace rest {

util::Result<Request> NewCapabilitiesRequest(const cli::FlagSet& flags) {
    return NewMarkedRequest(flags, "GET", endpoints::Capabilities(), "");
}

}  // namespace rest
