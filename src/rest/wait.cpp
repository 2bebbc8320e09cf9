#include "rest/wait.hpp"

#include <algorithm>
#include <sstream>

#include "i18n/i18n.hpp"
#include "json/json.hpp"
#include "rest/endpoints.hpp"
#include "util/printable.hpp"
#include "util/text.hpp"

namespace rest {

using i18n::T;

namespace {

// The most bytes of the reason for a failed poll shown in its warning (a transport error holds
// the URL and the network layer's cause).
constexpr std::size_t kShownReasonBytes = 1024;

// Whether a wait of `limitSeconds` (not 0) that has lasted `elapsed` is over. The limit is
// compared in whole seconds, so that no limit overflows the clock's count: one beyond what the
// clock can count is never reached, a negative one has been reached from the start.
constexpr std::int64_t kCountable =
    std::chrono::duration_cast<std::chrono::seconds>(util::Clock::Duration::max()).count();

bool pastDeadline(util::Clock::Duration elapsed, std::int64_t limitSeconds) {
    if (limitSeconds < 0) return true;
    if (limitSeconds > kCountable) return false;
    return elapsed >= std::chrono::seconds(limitSeconds);
}

void warnPollFailed(std::ostream& err, std::string_view reason) {
    err << T("Warning: poll failed, trying again: %s", util::Printable(reason, kShownReasonBytes))
        << "\n";
}

}  // namespace

util::Result<std::string> DecodeStatus(std::string_view body) {
    auto value = json::Decode(body);
    if (!value) return value.error();
    if (value->is_null()) return std::string();
    if (!value->is_object()) {
        return util::Error{"cannot decode a JSON " + std::string(value->type_name()) +
                           " into a status record"};
    }
    const json::Value* status = json::MemberFold(*value, "status");
    if (status == nullptr || status->is_null()) return std::string();
    if (!status->is_string()) {
        return util::Error{"cannot decode a JSON " + std::string(status->type_name()) +
                           " into the text member \"status\""};
    }
    return status->get<std::string>();
}

std::string ShownStatus(std::string_view status) {
    return util::Printable(status, kShownStatusBytes);
}

bool IsFinalPollStatus(int code) { return code == 401 || code == 403 || code == 410; }

bool IsTransientPollStatus(int code) { return code == 429 || (code >= 500 && code <= 599); }

std::chrono::milliseconds PollTimeout(std::chrono::nanoseconds elapsed, std::int64_t limitSeconds) {
    using std::chrono::milliseconds;
    constexpr milliseconds kMax = kPollTimeout, kMin = kMinPollTimeout;
    // No limit, or one the clock cannot count (see pastDeadline): the deadline never comes.
    if (limitSeconds == 0 || limitSeconds > kCountable) return kMax;
    if (limitSeconds < 0) return kMin;
    const util::Clock::Duration limit = std::chrono::seconds(limitSeconds);
    const auto left = std::chrono::duration_cast<milliseconds>(limit - elapsed);
    return std::clamp(left, kMin, kMax);
}

WaitOutcome PollUntil(const Env& env, std::ostream& err, std::int64_t limitSeconds,
                      const std::string& timedOutText,
                      const std::function<util::Result<Request>()>& next, const BodyCheck& check) {
    const util::Clock::TimePoint start = env.clock->Now();
    for (;;) {
        if (limitSeconds != 0 && pastDeadline(env.clock->Now() - start, limitSeconds)) {
            return WaitOutcome{false, timedOutText, std::nullopt};
        }
        util::Result<Request> built = next();
        if (!built) return WaitOutcome{false, built.error().message, std::nullopt};
        Request req = std::move(built).value();
        req.Http.timeout = PollTimeout(env.clock->Now() - start, limitSeconds);
        req.Http.maxBodyBytes = kMaxPollBodyBytes;
        std::ostringstream unused;  // a single request prints nothing of its own
        util::Result<Response> resp = Call(req, env, unused);
        if (!resp.ok()) {
            warnPollFailed(err, resp.error().message);
        } else if (resp->Http && IsFinalPollStatus(resp->Http->code)) {
            return WaitOutcome{false, {}, std::move(resp).value()};
        } else if (resp->Http && IsTransientPollStatus(resp->Http->code)) {
            const http::Response& h = *resp->Http;
            warnPollFailed(err, h.statusText.empty() ? std::to_string(h.code) : h.statusText);
        } else {
            util::Result<bool> reached = check(resp->Http ? resp->Http->body : std::string());
            if (!reached.ok()) return WaitOutcome{false, reached.error().message, std::nullopt};
            if (*reached) return WaitOutcome{true, {}, std::nullopt};
        }
        // A poll that ran into the deadline (one that got no answer in its time, above all) ends
        // the wait now: the pause would only carry it further past its limit.
        if (limitSeconds != 0 && pastDeadline(env.clock->Now() - start, limitSeconds)) {
            return WaitOutcome{false, timedOutText, std::nullopt};
        }
        env.clock->Sleep(kPollInterval);
    }
}

WaitOutcome WaitForVersionOutcome(const Env& env, std::ostream& out, std::ostream& err,
                                  const std::optional<config::Server>& server,
                                  const std::string& app, const std::string& version,
                                  std::int64_t limitSeconds) {
    const util::Result<std::string> endpoint = endpoints::Version(app, version);
    if (!endpoint) return WaitOutcome{false, endpoint.error().message, std::nullopt};
    return PollUntil(
        env, err, limitSeconds, T("timed out waiting for version"),
        [&] { return NewRequest(RegistryOf(env), "GET", *endpoint, "", server); },
        [&](const std::string& body) -> util::Result<bool> {
            util::Result<std::string> status = DecodeStatus(body);
            if (!status.ok()) {
                return util::Error{T("poll of version %s of application %s: %s",
                                     util::Printable(version, kShownStatusBytes),
                                     util::Printable(app, kShownStatusBytes),
                                     status.error().message)};
            }
            if (*status == "Ready") return true;
            if (status->find("Failed") != std::string::npos) {
                return util::Error{
                    T("waiting for version failed with status: %s", ShownStatus(*status))};
            }
            out << T("\tStatus: %s...", ShownStatus(*status)) << "\n";
            return false;
        });
}

}  // namespace rest
