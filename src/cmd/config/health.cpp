#include <chrono>

#include "cmd/config/config_cmd.hpp"
#include "http/http.hpp"
#include "i18n/i18n.hpp"
#include "rest/endpoints.hpp"
#include "rest/rest.hpp"
#include "util/printable.hpp"
#include "util/quote.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace configcmd {

namespace {
// The health check reads only the status of its answer: the body is never looked at, so a long
// one is refused early, and the whole check is bounded in time as a poll is.
constexpr std::size_t kMaxHealthBodyBytes = std::size_t{1} << 20;
constexpr std::chrono::seconds kHealthTimeout{30};
}  // namespace

std::string ServerText(std::string_view text) { return util::Printable(text, kMaxServerText); }

util::Status TestAddress(http::Client& client, const std::string& base,
                         const std::string& accessKey) {
    http::Request req;
    req.method = "GET";
    req.url = base + "/" + rest::endpoints::Healthz();
    req.SetHeader("Authorization", rest::AuthorizationFor(accessKey));
    req.maxBodyBytes = kMaxHealthBodyBytes;
    req.timeout = kHealthTimeout;
    auto resp = client.Send(req);
    // What the server (or a server it redirects to) sent goes out only as printable text.
    if (!resp) return util::Error{ServerText(resp.error().message)};
    if (resp->code != 200) {
        std::string text = i18n::T("requested server address not available status %s",
                                   ServerText(resp->statusText));
        if (resp->code == 401 || resp->code == 403) {
            text += " " + i18n::T("(the server refused the access key)");
        }
        return util::Error{text};
    }
    return std::nullopt;
}

}  // namespace configcmd
