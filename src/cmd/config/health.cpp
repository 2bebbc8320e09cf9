#include "cmd/config/config_cmd.hpp"
#include "http/http.hpp"
#include "i18n/i18n.hpp"
#include "rest/endpoints.hpp"

namespace configcmd {

util::Status TestAddress(http::Client& client, const std::string& base,
                         const std::string& accessKey) {
    http::Request req;
    req.method = "GET";
    req.url = base + "/" + rest::endpoints::Healthz();
    req.SetHeader("Authorization", http::BasicAuth("admin", accessKey));
    auto resp = client.Send(req);
    if (!resp) return resp.error();
    if (resp->code != 200) {
        return util::Error{
            i18n::T("requested server address not available status %s", resp->statusText)};
    }
    return std::nullopt;
}

}  // namespace configcmd
