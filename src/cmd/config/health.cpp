#include "cmd/config/config_cmd.hpp"
#include "http/http.hpp"
#include "i18n/i18n.hpp"
#include "rest/endpoints.hpp"
#include "util/quote.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace configcmd {

std::string ServerText(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    for (std::size_t chars = 0; i < text.size() && chars < kMaxServerText; ++chars) {
        const util::Rune r = util::DecodeRune(text, i);
        if (r.valid && util::IsPrint(r.value)) {
            out.append(text.substr(i, r.size));
        } else if (!r.valid || r.value < 0x80) {
            out += "\\x";  // an ASCII control character or a byte that is not UTF-8
            util::AppendHexByte(out, static_cast<unsigned char>(text[i]));
        } else {
            // Other controls and format characters (such as changes of writing direction).
            const bool wide = r.value > 0xFFFF;
            out += wide ? "\\U" : "\\u";
            for (int shift = wide ? 28 : 12; shift >= 0; shift -= 4) {
                out += util::HexChar(static_cast<unsigned>(r.value >> shift) & 0xF);
            }
        }
        i += r.size;
    }
    if (i < text.size()) out += "...";
    return out;
}

util::Status TestAddress(http::Client& client, const std::string& base,
                         const std::string& accessKey) {
    http::Request req;
    req.method = "GET";
    req.url = base + "/" + rest::endpoints::Healthz();
    req.SetHeader("Authorization", http::BasicAuth("admin", accessKey));
    auto resp = client.Send(req);
    // What the server (or a server it redirects to) sent goes out only as printable text.
    if (!resp) return util::Error{ServerText(resp.error().message)};
    if (resp->code != 200) {
        return util::Error{i18n::T("requested server address not available status %s",
                                   ServerText(resp->statusText))};
    }
    return std::nullopt;
}

}  // namespace configcmd
