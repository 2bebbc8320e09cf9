#include "sim/reply.hpp"

#include "util/reason_phrase.hpp"

namespace sim {

Reply ErrorReply(int status, std::string_view message) {
    std::string_view reason = util::ReasonPhrase(status);
    return Reply{status, Json{{"code", status},
                              {"error", std::string(reason.empty() ? "Unknown" : reason)},
                              {"message", std::string(message)}}};
}

}  // namespace sim
