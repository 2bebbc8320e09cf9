/*
 * Builds the emulator's replies: error bodies with code, error and message members, the 405
 * answer, the compact text of a body, and the decoding of a request's JSON.
 */
#include "sim/reply.hpp"

#include "json/json.hpp"
#include "util/reason_phrase.hpp"

namespace sim {

Reply ErrorReply(int status, std::string_view message) {
    std::string_view reason = util::ReasonPhrase(status);
    // A status without a known reason phrase gets "Unknown".
    return Reply{status, Json{{"code", status},
                              {"error", std::string(reason.empty() ? "Unknown" : reason)},
                              {"message", std::string(message)}}};
}

Reply MethodNotAllowed(std::string_view allow) {
    return ErrorReply(405, "method not allowed; allowed: " + std::string(allow));
}

std::string ReplyText(const Reply& reply) {
    return json::Encode(reply.body, json::EncodeOptions{""});
}

Reply WithDocument(std::string_view body, const std::function<Reply(const Json&)>& use) {
    auto doc = json::Decode(body);
    if (!doc.ok()) return ErrorReply(400, "the body is not JSON: " + doc.error().message);
    // The handler `use` runs only for a body that decodes.
    return use(*doc);
}

}  // namespace sim
