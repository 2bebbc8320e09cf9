// Where the secrets of a configuration file stand in its text: the access keys of the servers
// and their addresses (which may hold a password), so that `config view` can show the file with
// exactly those values masked, however the file spells them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/formats.hpp"

namespace config {

struct SecretPlace {
    enum class Kind { AccessKey, Address };
    Kind kind = Kind::AccessKey;
    bool found = false;      // false: the reader could not tell where the value stands
    std::size_t offset = 0;  // the bytes of the text that spell the value
    std::size_t length = 0;
    std::string text;  // the value as the configuration reads it
};

// The places of the access_key and address values of every server record (the members of the
// servers setting, in any letter case), including values that a YAML merge key brings into a
// record and the record replaces. In the order of the records.
std::vector<SecretPlace> SecretPlaces(const Located& located);

}  // namespace config
