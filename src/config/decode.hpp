// Turning merged settings into the fields of a configuration, and server records into settings.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "config/tree.hpp"
#include "util/error.hpp"

namespace config {

// Fills DefaultServer, Servers and Language from the merged settings. Keys match in any letter
// case; a number or boolean where text is expected becomes its text, null the empty text. The
// errors read "decoding configuration: <what>", or "decoding configuration: <file>: <what>" when
// the settings come from the file `file`.
util::Status DecodeSettings(const Tree& settings, Configuration& cfg, const std::string& file = "");

// A key of a server record that no field is read from (a misspelt "adress", say): such a key
// is kept in the file but has no effect.
struct UnknownKey {
    std::size_t record = 0;  // the record's place in the server list, from 0
    std::string server;      // the record's name, when it has one
    std::string key;         // as the file spells it
    std::string nearest;     // the known key it most likely misspells; empty when none is near
};

// The unknown keys of the server records of the merged settings, record by record, each
// record's in ascending byte order. Keys match in any letter case, as DecodeSettings reads them.
std::vector<UnknownKey> UnknownServerKeys(const Tree& settings);

// The servers setting for a list changed by this run: records with their fields in the order
// name, address, access key; named Name, Address, Access_Key with `capitalised` (JSON files),
// else name, address, access_key.
Tree EncodeServers(const std::vector<Server>& servers, bool capitalised);

}  // namespace config
