// Turning merged settings into the fields of a configuration, and server records into settings.
#pragma once

#include <vector>

#include "config/config.hpp"
#include "config/tree.hpp"
#include "util/error.hpp"

namespace config {

// Fills DefaultServer, Servers and Language from the merged settings. Keys match in any letter
// case; a number or boolean where text is expected becomes its text, null the empty text.
util::Status DecodeSettings(const Tree& settings, Configuration& cfg);

// The servers setting for a list changed by this run: records with their fields in the order
// name, address, access key; named Name, Address, Access_Key with `capitalised` (JSON files),
// else name, address, access_key.
Tree EncodeServers(const std::vector<Server>& servers, bool capitalised);

}  // namespace config
