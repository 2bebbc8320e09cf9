// The answer of the emulated server to one request: an HTTP status and a JSON body.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace sim {

using Json = nlohmann::json;

struct Reply {
    int status = 200;
    Json body;
};

// An error answer. Its body never has a "status" member: clients read "status" of a version or an
// application as a text and must not mistake an error for a state.
Reply ErrorReply(int status, std::string_view message);

}  // namespace sim
