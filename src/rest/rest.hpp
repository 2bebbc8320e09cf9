// REST requests to a registered server: building, sending, dry-running and fanning them out.
// The result records and their printing are in rest/records.hpp and rest/print.hpp.
//
// A request constructor calls getServerIfExists, then NewRequest with its result, then
// isDryRunOrAllServers, and returns the request or the first error. A command then calls Call and
// prints the Response with Print (or PrintError); it decides what an error or a failed answer
// does to the run: nothing here ends it.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "http/http.hpp"
#include "rest/env.hpp"
#include "rest/inputs.hpp"
#include "util/clock.hpp"
#include "util/error.hpp"

namespace rest {

// One REST call, prepared but not yet sent.
struct Request {
    // The prepared HTTP request: method, URL, headers ("Authorization", "Content-Type") and body.
    // A streamed upload replaces its body and content type after NewRequest.
    http::Request Http;
    std::string HttpMethod;  // "GET", "POST", "PUT", "PATCH" or "DELETE"
    std::string Endpoint;    // below the API base, without leading "/", e.g. "v1/application"
    std::string URL;         // GetAddress of the target, "/", Endpoint
    std::string Payload;     // the body text; empty: no body
    bool IsDryRun = false;
    bool IsAllServers = false;
    config::Server ServerDetails;  // the target server
    // Set by requests whose body is streamed (the archive upload): puts a fresh body in place
    // on a request about to be sent. A fan-out calls it for every server's request, so that
    // each server receives the stream and not the payload text.
    std::function<util::Status(Request&)> PrepareBody;
};

// How one request ended on one server, as far as the run can tell.
enum class Outcome {
    Succeeded,  // answered with a success status (a dry run's answer included)
    Failed,     // answered with a failed status, or never sent (nothing reached the server)
    Unknown,    // sent, but no answer was seen: the server may have acted on it
};

// A server and how a request ended there.
struct ServerOutcome {
    config::Server Server;
    Outcome Result = Outcome::Unknown;
};

// The outcome of Call.
struct Response {
    // The server's answer, or the synthetic answer of a dry run; absent in the value an
    // all-servers call returns.
    std::optional<http::Response> Http;
    // The request this answers (a copy without any body stream); absent like Http.
    std::optional<rest::Request> Req;
    // When true, Print and PrintError never report a failed answer.
    bool ContinueOnError = false;
    // In the value a fan-out returns: how the request ended on each server, in the order sent.
    std::vector<ServerOutcome> PerServer;
};

// Why a step that may end at a server's answer did not succeed: an error, which a command passes
// to the fatal check, or a failed answer (`reply`), which a command prints as its result record
// before it ends the run with exit status 1.
struct Failure {
    Failure(util::Error e) : error(std::move(e)) {}  // NOLINT(google-explicit-constructor)
    explicit Failure(Response r) : reply(std::move(r)) {}

    util::Error error;              // without `reply`
    std::optional<Response> reply;  // a failed answer
};

// A status is failed when it is not 0 (a dry run) and lies outside 200..300 inclusive.
bool IsFailedStatus(int code);

// The Authorization header value of every request to a server: basic authorisation as user
// "admin" with the server's access key.
std::string AuthorizationFor(const std::string& accessKey);

// The HTTP request to `url` with the Authorization header of `accessKey`, the content type
// "application/json" and `payload` as body (none when empty). The error is the URL's rejection.
util::Result<http::Request> PrepareHTTP(const std::string& method, const std::string& url,
                                        const std::string& payload, const std::string& accessKey);

// The registry a target's server names are looked up in, or that a run fans out over: the run's
// configuration, or an empty registry when none is set.
const config::Configuration& RegistryOf(const Target& target);
const config::Configuration& RegistryOf(const Env& env);

// Builds a request to `server`, or to the default server of `registry` when absent. Errors: no
// server is given and no default server is set or registered, or the URL is rejected.
util::Result<Request> NewRequest(const config::Configuration& registry, const std::string& method,
                                 const std::string& endpoint, const std::string& payload,
                                 const std::optional<config::Server>& server = std::nullopt);

// The registered server the target names; absent when it names none. The error names a server
// that is not registered.
util::Result<std::optional<config::Server>> getServerIfExists(const Target& target);

// getServerIfExists, NewRequest, then isDryRunOrAllServers: the request of a command that
// honours a target's server, dry run and all servers. An all-servers request needs no default
// server, only a registered one.
util::Result<Request> NewMarkedRequest(const Target& target, const std::string& method,
                                       const std::string& endpoint, const std::string& payload);

// Marks a dry run and an all-servers run as the target says.
void isDryRunOrAllServers(const Target& target, Request& req);

// Sends the request, or answers it with code 0 and the payload as body in a dry run. With
// IsAllServers, sends it to every server registered in the run's configuration in turn, prints the
// aggregate on `out` and returns an empty Response. A failure without answer is returned as the
// error.
util::Result<Response> Call(const Request& req, const Env& env, std::ostream& out);

// Told of each server of a fan-out as it goes: once as its request goes out (`done` false, the
// outcome Unknown), and once it ended (`done` true). A server whose request could not be sent
// is told only how it ended.
using FanOutProgress = std::function<void(const ServerOutcome&, bool done)>;

// The fan-out of an all-servers request over `servers`, in their order: each gets the request
// (its body afresh through PrepareBody), the aggregate of their answers is printed on `out`,
// and the returned Response holds no answer but each server's outcome (PerServer). A server
// whose request cannot be built or prepared fails alone.
Response FanOut(const Request& req, const std::vector<config::Server>& servers, const Env& env,
                std::ostream& out, const FanOutProgress& progress = {});

// The servers on which a fan-out's request succeeded, in their order.
std::vector<config::Server> SucceededOn(const Response& fanOut);

// Whether a fan-out's request did not succeed on some server (failed, or got no answer): its
// aggregate has an entry under "failed".
bool FailedOnAny(const Response& fanOut);

// How a single server's call ended: no answer (an error) is Unknown, a failed status Failed.
Outcome OutcomeOf(const util::Result<Response>& call);

}  // namespace rest
