#include "rest/rest.hpp"

#include <utility>

#include "util/text.hpp"
#include "util/url.hpp"

namespace rest {

namespace {

constexpr const char* kUser = "admin";

std::string tabs(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), '\t'); }

// Writes a non-empty list of records as an array at nesting level `depth`.
void encodeList(std::string& out, const std::vector<ResultRecord>& list, int depth) {
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        out += '\n';
        out += tabs(depth + 1);
        EncodeRecordTo(out, list[i], depth + 1);
    }
    out += '\n';
    out += tabs(depth);
    out += ']';
}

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

// The request kept in a Response: everything but a body stream, which has been consumed.
Request withoutStream(const Request& req) {
    Request copy = req;
    copy.Http.stream = nullptr;
    return copy;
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

// Appends String(resp). A reply body that is only printed goes through the quick path when it
// takes the body (no Value is built); otherwise, and for dry runs, through Interface.
void encodeResponse(std::string& out, const Response& resp, const json::Flush& flush) {
    if (!resp.Http) {
        out += json::Quote("");
        return;
    }
    if (!(resp.Req && resp.Req->IsDryRun)) {
        if (std::optional<json::Document> body = json::Document::Read(resp.Http->body)) {
            encodeRecord(out, recordHead(resp), 0, &*body, flush);
            return;
        }
    }
    encodeRecord(out, *Interface(resp), 0);
}

}  // namespace

void EncodeRecordTo(std::string& out, const ResultRecord& rec, int depth) {
    encodeRecord(out, rec, depth);
}

std::string EncodeRecord(const ResultRecord& rec) {
    std::string out;
    EncodeRecordTo(out, rec, 0);
    return out;
}

std::string AllServersResponse::Encode() const {
    std::string out;
    json::ObjectWriter w(out, 0);
    if (!Completed.empty()) {
        w.BeginMember("completed");
        encodeList(out, Completed, w.depth() + 1);
    }
    if (!Failed.empty()) {
        w.BeginMember("failed");
        encodeList(out, Failed, w.depth() + 1);
    }
    w.End();
    return out;
}

void AllServersResponse::Print(std::ostream& out) const { out << Encode() << '\n'; }

bool IsFailedStatus(int code) { return code != 0 && (code < 200 || code > 300); }

util::Result<http::Request> PrepareHTTP(const std::string& method, const std::string& url,
                                        const std::string& payload, const std::string& accessKey) {
    if (util::Status bad = http::ValidateURL(url)) return *bad;
    http::Request r;
    r.method = method;
    r.url = url;
    r.body = payload;
    r.headers.push_back({"Authorization", http::BasicAuth(kUser, accessKey)});
    r.headers.push_back({"Content-Type", "application/json"});
    return r;
}

namespace {

// The request to `target`; the error is the HTTP layer's rejection of the URL.
util::Result<Request> requestTo(const config::Server& target, const std::string& method,
                                const std::string& endpoint, const std::string& payload) {
    Request req;
    req.HttpMethod = method;
    req.Endpoint = endpoint;
    req.URL = target.GetAddress() + "/" + endpoint;
    req.Payload = payload;
    auto prepared = PrepareHTTP(method, req.URL, payload, target.Access_Key);
    if (!prepared) return prepared.error();
    req.Http = std::move(prepared).value();
    req.ServerDetails = target;
    return req;
}

}  // namespace

Request NewRequest(const std::string& method, const std::string& endpoint,
                   const std::string& payload, const std::optional<config::Server>& server) {
    // The default server must be set and registered even when another target is given.
    config::Server target = util::ValueOrFail(config::Current().ReadDefaultServer());
    if (server) target = *server;
    return util::ValueOrFail(requestTo(target, method, endpoint, payload));
}

std::optional<config::Server> getServerIfExists(const cli::FlagSet& flags) {
    if (!flags.Changed("server")) return std::nullopt;
    std::string name = util::ValueOrFail(flags.GetString("server"));
    return util::ValueOrFail(config::Current().ReadServer(name));
}

void isDryRunOrAllServers(const cli::FlagSet& flags, Request& req) {
    req.IsDryRun = flags.Changed("dry-run");
    auto all = flags.GetBool("all-servers");
    req.IsAllServers = all.ok() && *all;
}

Request NewMarkedRequest(const cli::FlagSet& flags, const std::string& method,
                         const std::string& endpoint, const std::string& payload) {
    std::optional<config::Server> server = getServerIfExists(flags);
    Request req = NewRequest(method, endpoint, payload, server);
    isDryRunOrAllServers(flags, req);
    return req;
}

util::Result<Response> Call(const Request& req, const Env& env, std::ostream& out) {
    if (req.IsAllServers) {
        AllServersResponse all;
        // A copy: the registry is not expected to change meanwhile, but the loop must not care.
        const std::vector<config::Server> servers = config::Current().Servers;
        for (const config::Server& server : servers) {
            auto built = requestTo(server, req.HttpMethod, req.Endpoint, req.Payload);
            if (!built) {
                // A server whose address the HTTP layer refuses fails alone, like an unreachable
                // one; the servers before and after it still count.
                ResultRecord rec;
                rec.Server = server.Name;
                rec.Method = req.HttpMethod;
                rec.RESTAPIEndpoint = util::RedactURL(server.GetAddress() + "/" + req.Endpoint);
                rec.Response = built.error().message;
                all.AddFailed(std::move(rec));
                continue;
            }
            Request sub = std::move(built).value();
            sub.IsDryRun = req.IsDryRun;
            if (req.PrepareBody && !sub.IsDryRun) {
                if (util::Status bad = req.PrepareBody(sub)) {
                    all.AddFailed(ResponseFromErr(sub, *bad));
                    continue;
                }
            }
            auto resp = Call(sub, env, out);
            if (!resp.ok()) {
                all.AddFailed(ResponseFromErr(sub, resp.error()));
                continue;
            }
            std::optional<ResultRecord> rec = Interface(*resp);
            if (!rec) continue;  // every answer of a single server has a record
            if (IsFailedStatus(resp->Http->code)) {
                all.AddFailed(std::move(*rec));
            } else {
                all.AddCompleted(std::move(*rec));
            }
        }
        all.Print(out);
        return Response{};
    }
    if (req.IsDryRun) {
        http::Response synthetic;
        synthetic.code = 0;
        synthetic.body = req.Payload;
        return Response{std::move(synthetic), withoutStream(req), false};
    }
    auto answer = env.client->Send(req.Http);
    if (!answer.ok()) return answer.error();
    return Response{std::move(answer).value(), withoutStream(req), false};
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
    encodeResponse(out, resp, nullptr);
    return out;
}

namespace {

// Writes String(resp) and a line end, in blocks as the text grows.
void writeRecord(const Response& resp, std::ostream& out) {
    std::string text;
    encodeResponse(text, resp, [&out](std::string& block) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        block.clear();
    });
    text += '\n';
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

void Print(const Response& resp, std::ostream& out) {
    if (!resp.Http) return;
    writeRecord(resp, out);
    if (!resp.ContinueOnError && IsFailedStatus(resp.Http->code)) util::Exit(1);
}

void PrintError(const Response& resp, std::ostream& out) {
    if (!resp.Http || resp.ContinueOnError) return;
    if (!IsFailedStatus(resp.Http->code)) return;
    writeRecord(resp, out);
    util::Exit(1);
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
