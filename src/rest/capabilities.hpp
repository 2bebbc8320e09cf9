// The request that asks a server what it supports.
#pragma once

#include "rest/inputs.hpp"
#include "rest/rest.hpp"

namespace rest {

// GET "v1/capabilities" on the target's server (else the default server), marked for its dry run
// and all-servers run.
util::Result<Request> NewCapabilitiesRequest(const Target& target);

}  // namespace rest
