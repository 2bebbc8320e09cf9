#include "rest/wait.hpp"

#include <sstream>

#include "i18n/i18n.hpp"
#include "rest/endpoints.hpp"
#include "util/text.hpp"

namespace rest {

using i18n::T;

const json::Value* MemberFold(const json::Value& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto exact = object.find(std::string(name));
    if (exact != object.end()) return &*exact;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (util::EqualFoldAscii(it.key(), name)) return &it.value();
    }
    return nullptr;
}

util::Result<std::string> DecodeStatus(std::string_view body) {
    auto value = json::Decode(body);
    if (!value) return value.error();
    if (value->is_null()) return std::string();
    if (!value->is_object()) {
        return util::Error{"cannot decode a JSON " + std::string(value->type_name()) +
                           " into a status record"};
    }
    const json::Value* status = MemberFold(*value, "status");
    if (status == nullptr || status->is_null()) return std::string();
    if (!status->is_string()) {
        return util::Error{"cannot decode a JSON " + std::string(status->type_name()) +
                           " into the text member \"status\""};
    }
    return status->get<std::string>();
}

void PollUntil(const Env& env, std::int64_t limitSeconds, const std::string& timedOutText,
               const std::function<bool()>& poll) {
    const util::Clock::TimePoint start = env.clock->Now();
    const auto limit = std::chrono::seconds(limitSeconds);
    for (;;) {
        if (limitSeconds != 0 && env.clock->Now() - start >= limit) util::Fail(timedOutText);
        if (poll()) return;
        env.clock->Sleep(kPollInterval);
    }
}

std::string PollBody(const Env& env, Request req) {
    req.Http.timeout = kPollTimeout;
    std::ostringstream unused;  // a single request prints nothing of its own
    Response resp = util::ValueOrFail(Call(req, env, unused));
    return resp.Http ? resp.Http->body : std::string();
}

void WaitForVersionReady(const Env& env, std::ostream& out,
                         const std::optional<config::Server>& server, const std::string& app,
                         const std::string& version, std::int64_t limitSeconds) {
    const std::string endpoint = endpoints::Version(app, version);
    PollUntil(env, limitSeconds, T("timed out waiting for version"), [&] {
        std::string status =
            util::ValueOrFail(DecodeStatus(PollBody(env, NewRequest("GET", endpoint, "", server))));
        if (status == "Ready") return true;
        if (status.find("Failed") != std::string::npos) {
            util::Fail(T("waiting for version failed with status: %s", status));
        }
        out << T("\tStatus: %s...", status) << "\n";
        return false;
    });
}

}  // namespace rest
