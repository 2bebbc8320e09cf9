// Failed answers named in one line beside their records (see rest::Env::failureLines).
#include <ostream>
#include <string>

#include "i18n/i18n.hpp"
#include "rest/print.hpp"
#include "util/printable.hpp"
#include "util/url.hpp"

namespace rest {

namespace {

// The most bytes shown of a URL, of a status line and of an error text.
constexpr std::size_t kShownURLBytes = 2048;
constexpr std::size_t kShownStatusBytes = 200;
constexpr std::size_t kShownErrorBytes = 4096;
constexpr std::size_t kShownServerBytes = 512;

// "GET <URL>: <status>" of an answer.
std::string answerText(const Response& resp) {
    std::string method, url;
    if (resp.Req) {
        method = resp.Req->Http.method;
        url = util::Printable(util::RedactURL(resp.Req->URL), kShownURLBytes);
    }
    std::string status = util::Printable(resp.Http->statusText, kShownStatusBytes);
    if (status.empty()) status = std::to_string(resp.Http->code);
    return method + " " + url + ": " + status;
}

void writeLine(const std::string& text, const Env& env) {
    if (env.failureLines == nullptr) return;
    *env.failureLines << "Error: " << text << "\n" << std::flush;
}

std::string serverText(const std::string& name, const std::string& what) {
    return i18n::T("server %s: %s", util::Printable(name, kShownServerBytes), what);
}

}  // namespace

std::string FailureLine(const Response& resp) {
    if (!resp.Http) return "";
    return "Error: " + answerText(resp);
}

void NameFailure(const Response& resp, const Env& env) {
    if (!resp.Http) return;
    writeLine(answerText(resp), env);
}

void NameFailedServer(const Response& resp, const Env& env) {
    if (!resp.Http) return;
    writeLine(serverText(resp.Req ? resp.Req->ServerDetails.Name : "", answerText(resp)), env);
}

void NameFailedServer(const config::Server& server, const util::Error& error, const Env& env) {
    writeLine(serverText(server.Name, util::Printable(error.message, kShownErrorBytes)), env);
}

}  // namespace rest
