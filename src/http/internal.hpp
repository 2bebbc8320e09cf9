// Pieces of the HTTP client that are plain functions of their inputs, kept apart from the
// transfer code so that they can be checked on their own.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace http::internal {

// Reads an environment variable; nullptr when unset.
using EnvLookup = std::function<const char*(const char*)>;

struct ProxyChoice {
    std::string proxy;    // empty: connect directly
    std::string noProxy;  // hosts that bypass the proxy (comma-separated), empty: none
};

// This machine's name as the system gives it (gethostname); empty when it cannot be read.
std::string OwnHostName();

// The proxy for a URL of `scheme` ("http" or "https") and `host` from the environment:
// http_proxy or HTTP_PROXY, https_proxy or HTTPS_PROXY, no_proxy or NO_PROXY; the lower-case
// spelling wins when both are set, an empty value counts as unset. Inside a CGI script
// (REQUEST_METHOD set) HTTP_PROXY may come from a client's "Proxy:" header, so there only
// http_proxy is used. A host of the own machine (IsOwnHost, with `ownHostName`) never goes
// through a proxy.
ProxyChoice ProxyFromEnv(std::string_view scheme, std::string_view host, const EnvLookup& env,
                         const std::string& ownHostName = OwnHostName());

// True for names and addresses of the own machine: "localhost" and names below it (RFC 6761),
// 127.0.0.0/8, ::1 and ::ffff:127.0.0.0/104; case and a final dot do not matter, an IPv6
// address may stand in brackets.
bool IsLoopbackHost(std::string_view host);

// True for every host that a connection reaches on the own machine: a loopback host, the
// unspecified addresses (0.0.0.0, ::, ::ffff:0.0.0.0), which connect to the own machine, and
// `ownHostName`, this machine's name, compared without letter case and a final dot. Nothing is
// looked up: a name is the own machine's only when it is spelled so.
bool IsOwnHost(std::string_view host, std::string_view ownHostName);

// True when host `sub` is `parent` or a subdomain of it (case-insensitive). IP addresses have
// no subdomains.
bool IsDomainOrSubdomain(std::string_view sub, std::string_view parent);

// `url` with the password of its user information replaced by "***".
std::string RedactURL(std::string_view url);

// How a redirect answer is followed.
struct RedirectStep {
    bool follow = false;
    std::string method;  // the method of the next request
    bool keepBody = false;
};

// The step for answer `code` to a request with `method`; `streamed` tells whether its body came
// from a stream: such a request is never redirected (its body cannot be sent again, and its
// answer must be its own).
RedirectStep PlanRedirect(int code, std::string_view method, bool streamed);

// The status text of a status line such as "HTTP/1.1 404 Not Found\r\n": "404 Not Found". For
// HTTP/2 and later, whose lines carry no reason phrase, the code's standard phrase is added.
std::string StatusTextOf(std::string_view statusLine);

}  // namespace http::internal
