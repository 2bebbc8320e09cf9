#include "http/internal.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>

#include "http/http.hpp"
#include "util/reason_phrase.hpp"
#include "util/text.hpp"
#include "util/url.hpp"

namespace http::internal {

namespace {

std::string lower(std::string_view s) { return util::AsciiLower(s); }

std::string firstSet(const EnvLookup& env, const char* a, const char* b) {
    for (const char* name : {a, b}) {
        if (name == nullptr) continue;
        const char* v = env(name);
        if (v != nullptr && *v != '\0') return v;
    }
    return {};
}

bool isIPv4(const std::string& host) {
    in_addr addr{};
    return inet_pton(AF_INET, host.c_str(), &addr) == 1;
}

// Whether an IPv4 address (in network byte order) lies in 127.0.0.0/8.
bool isLoopbackV4(const in_addr& addr) { return ntohl(addr.s_addr) >> 24 == 127; }

// A host name or address as it is compared: lower case, without a final dot or the brackets of
// an IPv6 address.
std::string comparable(std::string_view hostIn) {
    std::string host = lower(hostIn);
    if (!host.empty() && host.back() == '.') host.pop_back();
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return host;
}

// 0.0.0.0, :: and ::ffff:0.0.0.0: a connection to "no address" reaches the own machine.
bool isUnspecified(const std::string& host) {
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return v4.s_addr == 0;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_UNSPECIFIED(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 0 && v6.s6_addr[13] == 0 &&
           v6.s6_addr[14] == 0 && v6.s6_addr[15] == 0;
}

}  // namespace

bool IsLoopbackHost(std::string_view hostIn) {
    std::string host = comparable(hostIn);
    if (host == "localhost" || host.ends_with(".localhost")) return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return isLoopbackV4(v4);
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    // ::ffff:127.0.0.1 is 127.0.0.1 reached over IPv6.
    if (IN6_IS_ADDR_V4MAPPED(&v6)) return v6.s6_addr[12] == 127;
    return false;
}

bool IsOwnHost(std::string_view hostIn, std::string_view ownHostName) {
    if (IsLoopbackHost(hostIn)) return true;
    const std::string host = comparable(hostIn);
    if (isUnspecified(host)) return true;
    const std::string own = comparable(ownHostName);
    return !own.empty() && host == own;
}

std::string OwnHostName() {
    // Host names have at most 255 bytes; the last byte stays the terminator.
    char name[257] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    // A name that fills the buffer may have been cut (some systems cut without saying so): a
    // cut name would match another host.
    if (std::strlen(name) >= sizeof name - 1) return {};
    return name;
}

ProxyChoice ProxyFromEnv(std::string_view scheme, std::string_view host, const EnvLookup& env,
                         const std::string& ownHostName) {
    ProxyChoice c;
    // The own machine is always reached directly: a proxy would be handed the request, the
    // credentials with it, for a server that never leaves the host.
    if (IsOwnHost(host, ownHostName)) return c;
    if (scheme == "https") {
        c.proxy = firstSet(env, "https_proxy", "HTTPS_PROXY");
    } else if (scheme == "http") {
        const char* cgi = env("REQUEST_METHOD");
        bool inCgi = cgi != nullptr && *cgi != '\0';
        c.proxy = firstSet(env, "http_proxy", inCgi ? nullptr : "HTTP_PROXY");
    }
    if (!c.proxy.empty()) c.noProxy = firstSet(env, "no_proxy", "NO_PROXY");
    return c;
}

bool IsDomainOrSubdomain(std::string_view subIn, std::string_view parentIn) {
    std::string sub = lower(subIn), parent = lower(parentIn);
    // A fully qualified name with its root dot names the same host.
    if (!sub.empty() && sub.back() == '.') sub.pop_back();
    if (!parent.empty() && parent.back() == '.') parent.pop_back();
    if (sub == parent) return true;
    if (parent.empty()) return false;
    // IPv6 literals (with ':' or a zone '%') and IPv4 addresses are not domains.
    if (sub.find_first_of(":%[]") != std::string::npos) return false;
    if (parent.find_first_of(":%[]") != std::string::npos || isIPv4(parent)) return false;
    return sub.size() > parent.size() + 1 && sub.ends_with(parent) &&
           sub[sub.size() - parent.size() - 1] == '.';
}

std::string RedactURL(std::string_view url) { return util::RedactURL(url); }

RedirectStep PlanRedirect(int code, std::string_view method, bool streamed) {
    RedirectStep s;
    switch (code) {
        case 301:
        case 302:
        case 303:
            // A streamed body is read once, and the answer must be to the request that carried
            // it: a later GET's answer would say nothing about whether the body arrived.
            s.follow = !streamed;
            s.method = method == "HEAD" ? "HEAD" : "GET";
            s.keepBody = false;
            break;
        case 307:
        case 308:
            // The body has to go again, which a consumed stream cannot.
            s.follow = !streamed;
            s.method = std::string(method);
            s.keepBody = true;
            break;
        default:
            break;
    }
    return s;
}

std::string StatusTextOf(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    std::size_t sp = line.find(' ');
    std::string_view version = line.substr(0, sp);
    std::string_view rest = sp == std::string_view::npos ? std::string_view{} : line.substr(sp);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (version.starts_with("HTTP/1") || version.starts_with("HTTP/0")) {
        // "HTTP/1.1 200 " has an empty reason phrase: the status is the code alone.
        std::size_t codeEnd = rest.find(' ');
        if (codeEnd != std::string_view::npos &&
            rest.find_first_not_of(' ', codeEnd) == rest.npos) {
            return std::string(rest.substr(0, codeEnd));
        }
        return std::string(rest);
    }
    // Later versions send only the code (libcurl writes it as "HTTP/2 200 ").
    std::string_view code = rest.substr(0, rest.find(' '));
    int n = 0;
    for (char c : code) {
        if (c < '0' || c > '9') return std::string(code);
        n = n * 10 + (c - '0');
    }
    std::string_view reason = util::ReasonPhrase(n);
    std::string text(code);
    if (!reason.empty()) text.append(" ").append(reason);
    return text;
}

}  // namespace http::internal
