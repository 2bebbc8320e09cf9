/*
 * Builds the capabilities query as a marked GET request with an empty body.
 */
#include "rest/capabilities.hpp"

#include "rest/endpoints.hpp"

namespace rest {

util::Result<Request> NewCapabilitiesRequest(const Target& target) {
    return NewMarkedRequest(target, "GET", endpoints::Capabilities(), "");
}

}  // namespace rest
