// The HTTP client of the tool. This module is the only code that talks to the network library,
// libcurl, which it opens at run time when the first URL is checked or the first request is sent
// (a library that cannot be opened fails that call with an error naming it).
//
// Every call of Send uses a fresh transfer handle over a process-wide pool of connections, DNS
// answers and TLS sessions. Redirects are followed here (not by the library) so that the rules
// below hold exactly:
//   - at most 10 redirects are followed; the eleventh is the error "stopped after 10 redirects";
//   - 301, 302 and 303 repeat the request as GET without body (HEAD stays HEAD);
//   - 307 and 308 repeat method and body;
//   - a request with a streamed body is never redirected: the redirect answer itself is returned
//     (the body cannot be sent twice, and the answer must be the one to that body);
//   - "Authorization" goes along only while every new host is the first host or a subdomain of
//     it, and no redirect has led from https to plain http; once dropped it stays dropped;
//   - only http and https URLs are ever requested.
// Proxies come from http_proxy/HTTP_PROXY, https_proxy/HTTPS_PROXY and no_proxy/NO_PROXY (the
// lower-case spelling wins when both are set); hosts of the own machine (internal::IsOwnHost)
// are always reached directly. TLS peers are always verified; SSL_CERT_FILE and SSL_CERT_DIR
// replace the trust store file and add certificate folders.
//
// Time limits of every request (a call as a whole has none of its own unless the caller sets
// Request::timeout, as a poll does; it then covers every redirect step of the call):
//   - a connection attempt gives up after 30 s, a TLS handshake after 10 s;
//   - while the request and its body are sent, and while the answer is received, no byte may
//     stand still for kStallTimeout (60 s): "the transfer stalled: ...";
//   - once the whole request is out, the server has kAnswerTimeout (10 minutes) to begin its
//     answer (it may scan or unpack an upload first; TCP keep-alive meanwhile notices a peer that
//     is gone). Past it the error says that no answer came, adds for a request other than GET
//     and HEAD that the server may have acted on it, and is marked util::Error::unanswered.
// The phases are told apart by what libcurl still wants to do: it waits for its socket to take
// more while part of the request is unsent; the answer has begun with its final status line.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace http {

struct Header {
    std::string name;
    std::string value;
    bool operator==(const Header&) const = default;
};

// Headers in the order they are sent or were received.
using Headers = std::vector<Header>;

// A transfer in which no byte is sent or received for this long, while the request goes out or
// while the answer comes in, fails with the error
// "the transfer stalled: nothing was sent or received for 60 seconds".
inline constexpr std::chrono::milliseconds kStallTimeout{60000};

// How long the server may take to begin its answer once the whole request was sent. Past it the
// request fails with "no answer came within 10 minutes after the whole request was sent" (for a
// request other than GET and HEAD followed by "; the server may have acted on it, so check
// before sending it again"), an error marked `unanswered`.
inline constexpr std::chrono::milliseconds kAnswerTimeout{600000};

// A streamed request body. Each call fills up to `size` bytes of `buf` and returns how many it
// wrote; 0 means the end of the body; an error aborts the request with that error as its cause.
// The call may block until data is available. It must not throw (an exception is caught and
// treated as an error).
using BodySource = std::function<util::Result<std::size_t>(char* buf, std::size_t size)>;

// The largest reply body accepted, counted after decompression. A longer body (a compressed
// "bomb", an endless stream) fails the request with "reply body exceeds the limit of 512 MiB"
// instead of exhausting memory.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{512} << 20;

struct Request {
    std::string method;  // "GET", "POST", ...
    std::string url;
    Headers headers;
    // The body when `stream` is empty: sent with its length; empty means no body.
    std::string body;
    // When set, the body is read from here in chunks and sent without a declared length
    // (chunked on HTTP/1.1); it can be sent only once.
    BodySource stream;
    // The longest the whole call may take, connections and redirects included; zero means no
    // limit. Passing it fails the request with a time-out text.
    std::chrono::milliseconds timeout{0};
    // The largest reply body accepted (decompressed); kMaxBodyBytes unless a test lowers it.
    std::size_t maxBodyBytes = kMaxBodyBytes;
    // How long a transfer may go without moving a byte while the request is sent or the answer
    // received; kStallTimeout unless a test lowers it; zero means no limit.
    std::chrono::milliseconds stallTimeout = kStallTimeout;
    // How long the server may take to begin its answer once the whole request is out;
    // kAnswerTimeout unless a test lowers it; zero means no limit.
    std::chrono::milliseconds answerTimeout = kAnswerTimeout;

    // Replaces every header named `name` (compared without regard to case) by one with `value`,
    // at the place of the first, or appends it.
    void SetHeader(const std::string& name, const std::string& value);
    // The value of the first header named `name`, or nullptr.
    const std::string* GetHeader(std::string_view name) const;
    void DelHeader(std::string_view name);
};

struct Response {
    int code = 0;
    // The status line after the HTTP version, as received ("200 OK", "404 Not Found"). An
    // HTTP/1.x line without reason phrase gives only the code ("200"); HTTP/2 and later carry no
    // reason phrase, so the code's standard phrase is added ("200 OK"; just the code when the
    // code has none).
    std::string statusText;
    std::string body;  // decompressed
    Headers headers;   // of the final answer

    // The value of the first header named `name` (compared without regard to case), or nullptr.
    const std::string* GetHeader(std::string_view name) const;
};

// Sends the request and returns the final answer, whatever its status. A failure without answer
// (URL, connection, name resolution, TLS, proxy, redirects, body source, a stall, no answer in
// time, a reply body longer than the request's maxBodyBytes) is an error; so is a successful answer
// (200 to 300) to a streamed request that arrives before the whole body was sent ("the server
// answered "200 OK" before the whole request body was sent"): the server cannot have seen the body.
// The error's text is: the method with only its first letter in upper case, a blank, the URL in
// double quotes, a colon, a blank and the cause, e.g.
//   Get "http://127.0.0.1:1/api/v1/healthz": Failed to connect to 127.0.0.1 port 1 ...
util::Result<Response> Send(const Request& req);

// Sends requests. The program uses DefaultClient() (the network library, through Send above);
// tests of the layers above hand in a client of their own that answers without a network.
class Client {
  public:
    virtual ~Client() = default;
    // One request and its final answer, or the failure without answer (as Send describes it).
    virtual util::Result<Response> Send(const Request& req) = 0;
};

// The client that talks to the network.
Client& DefaultClient();

// Checks that `url` is a well-formed absolute URL; the error reads `parse "<url>": <reason>`.
util::Status ValidateURL(const std::string& url);

// The value of an "Authorization" header for HTTP basic authentication (RFC 7617).
std::string BasicAuth(std::string_view user, std::string_view password);

// "Get" for "GET": first letter upper-case, the rest lower-case.
std::string MethodWord(std::string_view method);

}  // namespace http
