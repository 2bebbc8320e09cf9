#include "rest/records.hpp"

#include <utility>

#include "http/status.hpp"
#include "rest/files.hpp"
#include "rest/print.hpp"
#include "util/text.hpp"
#include "util/url.hpp"

namespace rest {

namespace {

std::string tabs(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), '\t'); }

// The dry-run view of a payload hides a container-registry password, one asterisk per
// character.
void maskPassword(json::Value& body) {
    if (!body.is_object()) return;
    auto build = body.find("buildOptions");
    if (build == body.end() || !build->is_object()) return;
    auto creds = build->find("credentials");
    if (creds == build->end() || !creds->is_object()) return;
    auto pw = creds->find("password");
    if (pw == creds->end() || !pw->is_string()) return;
    const std::string& text = pw->get_ref<const std::string&>();
    if (text.empty()) return;
    *pw = std::string(util::CharCount(text), '*');
}

}  // namespace

namespace {

// Writes the record; with `body`, that document stands under "response" in place of
// rec.Response (nothing when it is null), written through the quick path and handed to `flush`
// in blocks.
void encodeRecord(std::string& out, const ResultRecord& rec, int depth,
                  const json::Document* body = nullptr, const json::Flush& flush = nullptr) {
    json::ObjectWriter w(out, depth);
    if (!rec.Server.empty()) w.Member("server", rec.Server);
    w.Member("method", rec.Method);
    if (!rec.RESTAPIEndpoint.empty()) w.Member("endpoint", rec.RESTAPIEndpoint);
    if (rec.StatusCode != 0) w.MemberRaw("statusCode", std::to_string(rec.StatusCode));
    if (!rec.Status.empty()) w.Member("status", rec.Status);
    if (rec.File) w.Member("file", *rec.File);
    if (body != nullptr) {
        if (!body->IsNull()) {
            w.BeginMember("response");
            body->EncodeTo(out, w.depth() + 1, {}, flush);
        }
    } else if (rec.Response) {
        w.Member("response", *rec.Response);
    }
    if (rec.Request) w.Member("request", *rec.Request);
    w.End();
}

// The record of an answer without the decoded body.
ResultRecord recordHead(const Response& resp) {
    ResultRecord rec;
    if (resp.Req) {
        rec.Server = resp.Req->ServerDetails.Name;
        rec.Method = resp.Req->Http.method;
        rec.RESTAPIEndpoint = util::RedactURL(resp.Req->URL);
    }
    rec.StatusCode = resp.Http->code;
    rec.Status = resp.Http->statusText;
    return rec;
}

// Appends the record `head` with the reply body `body` under "response": through the quick path
// when it takes the body (no Value is built), else decoded (nothing when it is null or not JSON).
void encodeAnswer(std::string& out, const ResultRecord& head, std::string_view body, int depth,
                  const json::Flush& flush) {
    if (std::optional<json::Document> doc = json::Document::Read(body)) {
        encodeRecord(out, head, depth, &*doc, flush);
        return;
    }
    ResultRecord rec = head;
    auto value = ReadBody(body);
    if (value.ok() && *value) rec.Response = std::move(**value);
    encodeRecord(out, rec, depth);
}

// Appends String(resp), indented as if it stood at nesting level `depth`. A reply body goes
// through encodeAnswer; a dry run's payload through Interface (its password is masked).
void encodeResponse(std::string& out, const Response& resp, int depth, const json::Flush& flush) {
    if (!resp.Http) {
        out += json::Quote("");
        return;
    }
    if (resp.Req && resp.Req->IsDryRun) {
        encodeRecord(out, *Interface(resp), depth);
        return;
    }
    encodeAnswer(out, recordHead(resp), resp.Http->body, depth, flush);
}

// Writes a non-empty list of aggregate entries as an array at nesting level `depth`.
void encodeList(std::string& out, const std::vector<AggregateEntry>& list, int depth,
                const json::Flush& flush) {
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        out += '\n';
        out += tabs(depth + 1);
        const AggregateEntry& entry = list[i];
        if (entry.Body) {
            encodeAnswer(out, entry.Record, *entry.Body, depth + 1, flush);
        } else {
            encodeRecord(out, entry.Record, depth + 1);
        }
    }
    out += '\n';
    out += tabs(depth);
    out += ']';
}

// Hands each block of text to `out` and empties it.
json::Flush writeTo(std::ostream& out) {
    return [&out](std::string& block) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        block.clear();
    };
}

}  // namespace

// The aggregate's entry for an answer of a single server.
AggregateEntry EntryOf(Response resp) {
    if (resp.Req && resp.Req->IsDryRun) return *Interface(resp);
    ResultRecord head = recordHead(resp);
    return AggregateEntry(std::move(head), std::move(resp.Http->body));
}

void EncodeRecordTo(std::string& out, const ResultRecord& rec, int depth) {
    encodeRecord(out, rec, depth);
}

std::string EncodeRecord(const ResultRecord& rec) {
    std::string out;
    EncodeRecordTo(out, rec, 0);
    return out;
}

void AllServersResponse::EncodeTo(std::string& out, const json::Flush& flush) const {
    json::ObjectWriter w(out, 0);
    if (!Completed.empty()) {
        w.BeginMember("completed");
        encodeList(out, Completed, w.depth() + 1, flush);
    }
    if (!Failed.empty()) {
        w.BeginMember("failed");
        encodeList(out, Failed, w.depth() + 1, flush);
    }
    w.End();
}

std::string AllServersResponse::Encode() const {
    std::string out;
    EncodeTo(out, nullptr);
    return out;
}

void AllServersResponse::Print(std::ostream& out) const {
    std::string text;
    EncodeTo(text, writeTo(out));
    text += '\n';
    writeTo(out)(text);
}

util::Result<std::optional<json::Value>> ReadBody(std::string_view body) {
    if (body.empty()) return std::optional<json::Value>{};
    auto v = json::Decode(body);
    if (!v.ok()) return v.error();
    if (v->is_null()) return std::optional<json::Value>{};
    return std::optional<json::Value>{std::move(v).value()};
}

std::optional<ResultRecord> Interface(const Response& resp) {
    if (!resp.Http) return std::nullopt;
    ResultRecord rec = recordHead(resp);
    auto body = ReadBody(resp.Http->body);
    if (body.ok() && *body) {
        if (resp.Req && resp.Req->IsDryRun) {
            maskPassword(**body);
            rec.Request = std::move(**body);
        } else {
            rec.Response = std::move(**body);
        }
    }
    return rec;
}

std::string String(const Response& resp) {
    std::string out;
    encodeResponse(out, resp, 0, nullptr);
    return out;
}

namespace {

// Writes String(resp) and a line end, in blocks as the text grows.
void writeRecord(const Response& resp, std::ostream& out) {
    std::string text;
    encodeResponse(text, resp, 0, writeTo(out));
    text += '\n';
    writeTo(out)(text);
}

}  // namespace

bool Print(const Response& resp, std::ostream& out) {
    // A fan-out printed its aggregate as it ended; what is left is whether a server failed.
    if (!resp.Http) return !resp.ContinueOnError && FailedOnAny(resp);
    writeRecord(resp, out);
    return !resp.ContinueOnError && IsFailedStatus(resp.Http->code);
}

bool PrintError(const Response& resp, std::ostream& out) {
    if (resp.ContinueOnError) return false;
    if (!resp.Http) return FailedOnAny(resp);
    if (!IsFailedStatus(resp.Http->code)) return false;
    writeRecord(resp, out);
    return true;
}

util::Status PrintDocument(std::string_view text, std::ostream& out) {
    std::string buffer;
    if (std::optional<json::Document> doc = json::Document::Read(text)) {
        doc->EncodeTo(buffer, 0, {}, writeTo(out));
    } else {
        auto body = ReadBody(text);
        if (!body) return body.error();
        json::EncodeTo(buffer, *body ? **body : json::Value(nullptr), 0);
    }
    buffer += '\n';
    writeTo(out)(buffer);
    return {};
}

util::Status PrintTemplate(const Request& req, const Env& env, std::ostream& out) {
    auto resp = Call(req, env, out);
    if (!resp) return resp.error();
    // The body is printed whatever the status; a refused template is named all the same.
    if (resp->Http && !http::IsDocumentStatus(resp->Http->code)) NameFailure(*resp, env);
    const std::string_view body = resp->Http ? std::string_view(resp->Http->body) : "";
    if (util::Status bad = PrintDocument(body, out)) {
        return util::Error{TemplateOrigin(req.URL) + ": " + bad->message};
    }
    return {};
}

ResultRecord ResponseFromErr(const Request& req, const util::Error& err) {
    ResultRecord rec;
    rec.Server = req.ServerDetails.Name;
    rec.Method = req.Http.method;
    rec.RESTAPIEndpoint = util::RedactURL(req.URL);
    rec.Response = err.message;
    return rec;
}

}  // namespace rest
