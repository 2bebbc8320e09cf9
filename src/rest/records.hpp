// The JSON result records of calls: one record per answer (or per failure without answer), and
// the aggregate of an all-servers call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "rest/rest.hpp"
#include "util/error.hpp"

namespace rest {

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

// The aggregate's entry for an answer of a single server.
AggregateEntry EntryOf(Response resp);

// The result record; absent (printed as the empty JSON string) for a response without answer.
// In a dry run the decoded payload goes under "request", with a container-registry password
// (buildOptions.credentials.password) shown as asterisks; otherwise the decoded reply body goes
// under "response". A body that is empty, "null" or not JSON is left out.
std::optional<ResultRecord> Interface(const Response& resp);
// The record for a call that failed before any answer: server, method, endpoint and the
// error's text under "response".
ResultRecord ResponseFromErr(const Request& req, const util::Error& err);

// Decodes a body: absent for an empty body or "null"; an error when it is not JSON.
util::Result<std::optional<json::Value>> ReadBody(std::string_view body);

}  // namespace rest
