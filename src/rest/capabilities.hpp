// The request that asks a server what it supports.
#pragma once

#include "cli/flags.hpp"
#include "rest/rest.hpp"

namespace rest {

// GET "v1/capabilities" on the --server target (else the default server), marked for --dry-run
// and --all-servers.
util::Result<Request> NewCapabilitiesRequest(const cli::FlagSet& flags);

}  // namespace rest
