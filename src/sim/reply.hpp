// The answer of the emulated server to one request: an HTTP status and a JSON body; and the
// helpers that every handler shares to make one.
#pragma once

#include <functional>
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

// The 405 answer for a path that takes only the methods `allow` lists ("GET, HEAD").
Reply MethodNotAllowed(std::string_view allow);

// The body of a reply as it is sent: compact JSON.
std::string ReplyText(const Reply& reply);

// `use` applied to the JSON document in a request body, or the 400 answer for a body that is
// not JSON.
Reply WithDocument(std::string_view body, const std::function<Reply(const Json&)>& use);

}  // namespace sim
