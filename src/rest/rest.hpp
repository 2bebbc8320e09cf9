// REST requests to a registered server: building, sending, dry-running and fanning them out,
// and the JSON result records that the commands print.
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
#include "json/json.hpp"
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

// The outcome of Call.
struct Response {
    // The server's answer, or the synthetic answer of a dry run; absent in the value an
    // all-servers call returns.
    std::optional<http::Response> Http;
    // The request this answers (a copy without any body stream); absent like Http.
    std::optional<rest::Request> Req;
    // When true, Print and PrintError never report a failed answer.
    bool ContinueOnError = false;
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

// The record printed for one call. Members are written in this order; "method" always,
// "statusCode" when not 0, the texts when not empty, the optional values when present.
struct ResultRecord {
    std::string Server;                   // "server"
    std::string Method;                   // "method"
    std::string RESTAPIEndpoint;          // "endpoint": the full URL
    int StatusCode = 0;                   // "statusCode"
    std::string Status;                   // "status": the status line as received
    std::optional<std::string> File;      // "file"
    std::optional<json::Value> Response;  // "response": the decoded reply body
    std::optional<json::Value> Request;   // "request": the decoded payload of a dry run
};

// Appends the record, indented as if it stood at nesting level `depth`.
void EncodeRecordTo(std::string& out, const ResultRecord& rec, int depth = 0);
std::string EncodeRecord(const ResultRecord& rec);

// One record of an aggregate. The record of an answer keeps the reply body as the text it came
// as, written under "response" only when the aggregate is printed, the way a single answer's is
// (see Print): it is never decoded into a tree.
struct AggregateEntry {
    AggregateEntry(ResultRecord rec)
        : Record(std::move(rec)) {}  // NOLINT(google-explicit-constructor)
    AggregateEntry(ResultRecord head, std::string body)
        : Record(std::move(head)), Body(std::move(body)) {}

    ResultRecord Record;              // with Body: everything but "response"
    std::optional<std::string> Body;  // a reply body, left out when empty, null or not JSON
};

// The aggregate printed by an all-servers call.
struct AllServersResponse {
    std::vector<AggregateEntry> Completed;  // "completed", left out when empty
    std::vector<AggregateEntry> Failed;     // "failed", left out when empty

    void AddCompleted(AggregateEntry rec) { Completed.push_back(std::move(rec)); }
    void AddFailed(AggregateEntry rec) { Failed.push_back(std::move(rec)); }
    std::string Encode() const;
    // Appends the encoding; with `flush`, hands the text on in blocks as it grows.
    void EncodeTo(std::string& out, const json::Flush& flush) const;
    // Writes the encoding and a line end. Never ends the process.
    void Print(std::ostream& out) const;
};

// A status is failed when it is not 0 (a dry run) and lies outside 200..300 inclusive.
bool IsFailedStatus(int code);

// The HTTP request to `url` with basic authorisation "admin":`accessKey`, the content type
// "application/json" and `payload` as body (none when empty). The error is the URL's rejection.
util::Result<http::Request> PrepareHTTP(const std::string& method, const std::string& url,
                                        const std::string& payload, const std::string& accessKey);

// Builds a request to `server`, or to the default server when absent. Errors: no default server
// is set or registered (also when `server` is given), or the URL is rejected.
util::Result<Request> NewRequest(const std::string& method, const std::string& endpoint,
                                 const std::string& payload,
                                 const std::optional<config::Server>& server = std::nullopt);

// The registered server the target names; absent when it names none. The error names a server
// that is not registered.
util::Result<std::optional<config::Server>> getServerIfExists(const Target& target);

// getServerIfExists, NewRequest, then isDryRunOrAllServers: the request of a command that
// honours a target's server, dry run and all servers.
util::Result<Request> NewMarkedRequest(const Target& target, const std::string& method,
                                       const std::string& endpoint, const std::string& payload);

// Marks a dry run and an all-servers run as the target says.
void isDryRunOrAllServers(const Target& target, Request& req);

// Sends the request, or answers it with code 0 and the payload as body in a dry run. With
// IsAllServers, sends it to every registered server in turn, prints the aggregate on `out` and
// returns an empty Response. A failure without answer is returned as the error.
util::Result<Response> Call(const Request& req, const Env& env, std::ostream& out);

// Writes String(resp) and a line end on `out`. Returns whether the answer failed (its status is
// failed and ContinueOnError is not set), which a command ends the run for with exit status 1.
// Does nothing and returns false for a response without answer.
[[nodiscard]] bool Print(const Response& resp, std::ostream& out);
// Like Print, but prints only a failed answer.
[[nodiscard]] bool PrintError(const Response& resp, std::ostream& out);

// The result record; absent (printed as the empty JSON string) for a response without answer.
// In a dry run the decoded payload goes under "request", with a container-registry password
// (buildOptions.credentials.password) shown as asterisks; otherwise the decoded reply body goes
// under "response". A body that is empty, "null" or not JSON is left out.
std::optional<ResultRecord> Interface(const Response& resp);
// Interface, encoded.
std::string String(const Response& resp);

// The record for a call that failed before any answer: server, method, endpoint and the
// error's text under "response".
ResultRecord ResponseFromErr(const Request& req, const util::Error& err);

// Decodes a body: absent for an empty body or "null"; an error when it is not JSON.
util::Result<std::optional<json::Value>> ReadBody(std::string_view body);

// Writes a JSON document on `out`, tab-indented as the bodies inside records, and a line end; an
// empty text is written as null. Large documents are written in blocks without being decoded
// into a tree. The error is the decoder's, for a text that is not JSON.
util::Status PrintDocument(std::string_view text, std::ostream& out);

// Sends a template request and prints its body with PrintDocument, whatever the status of the
// answer. Errors: a transport failure, or a body that is not JSON ("template from <URL>:
// <error>").
util::Status PrintTemplate(const Request& req, const Env& env, std::ostream& out);

}  // namespace rest
