#include "rest/rest.hpp"

#include <algorithm>
#include <utility>

#include "http/status.hpp"
#include "rest/print.hpp"
#include "rest/records.hpp"
#include "util/url.hpp"

namespace rest {

namespace {

constexpr const char* kUser = "admin";

// The longest error text passed on from the HTTP layer. Its texts quote whole URLs, which a long
// name makes as long as the name; a longer text keeps its start (the method and the URL's
// beginning) and its end (the cause).
constexpr std::size_t kMaxErrorBytes = 2048;

util::Error bounded(util::Error err) {
    std::string& text = err.message;
    if (text.size() <= kMaxErrorBytes) return err;
    const auto continuation = [&](std::size_t i) {
        return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    std::size_t head = kMaxErrorBytes / 2;
    while (head > 0 && continuation(head)) --head;
    std::size_t tail = text.size() - kMaxErrorBytes / 2;
    while (tail < text.size() && continuation(tail)) ++tail;
    text = text.substr(0, head) + "..." + text.substr(tail);
    return err;
}

// The request kept in a Response: everything but a body stream, which has been consumed.
Request withoutStream(const Request& req) {
    Request copy = req;
    copy.Http.stream = nullptr;
    return copy;
}

}  // namespace

bool IsFailedStatus(int code) { return code != 0 && !http::IsSuccessStatus(code); }

std::string AuthorizationFor(const std::string& accessKey) {
    return http::BasicAuth(kUser, accessKey);
}

util::Result<http::Request> PrepareHTTP(const std::string& method, const std::string& url,
                                        const std::string& payload, const std::string& accessKey) {
    if (util::Status bad = http::ValidateURL(url)) return *bad;
    http::Request r;
    r.method = method;
    r.url = url;
    r.body = payload;
    r.headers.push_back({"Authorization", AuthorizationFor(accessKey)});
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

namespace {

// `registry`, or an empty one when there is none.
const config::Configuration& orEmpty(const config::Configuration* registry) {
    static const config::Configuration empty;
    return registry ? *registry : empty;
}

}  // namespace

const config::Configuration& RegistryOf(const Target& target) { return orEmpty(target.registry); }

const config::Configuration& RegistryOf(const Env& env) { return orEmpty(env.config); }

util::Result<Request> NewRequest(const config::Configuration& registry, const std::string& method,
                                 const std::string& endpoint, const std::string& payload,
                                 const std::optional<config::Server>& server) {
    // Only a request that goes to the default server needs one.
    util::Result<config::Server> target =
        server ? util::Result<config::Server>(*server) : registry.ReadDefaultServer();
    if (!target) return target.error();
    auto req = requestTo(*target, method, endpoint, payload);
    if (!req) return bounded(req.error());
    return req;
}

util::Result<std::optional<config::Server>> getServerIfExists(const Target& target) {
    if (!target.server) return std::optional<config::Server>{};
    auto server = RegistryOf(target).ReadServer(*target.server);
    if (!server) return server.error();
    return std::optional<config::Server>{std::move(server).value()};
}

void isDryRunOrAllServers(const Target& target, Request& req) {
    req.IsDryRun = target.dryRun;
    req.IsAllServers = target.allServers;
}

namespace {

// The server an all-servers request is built for when no server was named: it only carries the
// method, endpoint and payload to the fan-out, which sends them to every server. The default
// server when it is set and registered, else the first one registered; an empty registry has no
// server to fan out to, and the error is that of the missing default.
util::Result<std::optional<config::Server>> fanOutTemplateServer(
    const config::Configuration& registry) {
    auto byDefault = registry.ReadDefaultServer();
    if (byDefault) return std::optional<config::Server>{std::move(byDefault).value()};
    if (registry.Servers.empty()) return byDefault.error();
    return std::optional<config::Server>{registry.Servers.front()};
}

}  // namespace

util::Result<Request> NewMarkedRequest(const Target& target, const std::string& method,
                                       const std::string& endpoint, const std::string& payload) {
    auto server = getServerIfExists(target);
    if (!server) return server.error();
    if (!*server && target.allServers) server = fanOutTemplateServer(RegistryOf(target));
    if (!server) return server.error();
    auto req = NewRequest(RegistryOf(target), method, endpoint, payload, *server);
    if (req) isDryRunOrAllServers(target, *req);
    return req;
}

Response FanOut(const Request& req, const std::vector<config::Server>& servers, const Env& env,
                std::ostream& out, const FanOutProgress& progress) {
    AllServersResponse all;
    Response result;
    const auto ended = [&](const config::Server& server, Outcome outcome) {
        result.PerServer.push_back({server, outcome});
        if (progress) progress(result.PerServer.back(), true);
    };
    for (const config::Server& server : servers) {
        auto built = requestTo(server, req.HttpMethod, req.Endpoint, req.Payload);
        if (!built) {
            // A server whose address the HTTP layer refuses fails alone, like an unreachable
            // one; the servers before and after it still count.
            ResultRecord rec;
            rec.Server = server.Name;
            rec.Method = req.HttpMethod;
            rec.RESTAPIEndpoint = util::RedactURL(server.GetAddress() + "/" + req.Endpoint);
            rec.Response = bounded(built.error()).message;
            all.AddFailed(std::move(rec));
            NameFailedServer(server, bounded(built.error()), env);
            ended(server, Outcome::Failed);
            continue;
        }
        Request sub = std::move(built).value();
        sub.IsDryRun = req.IsDryRun;
        if (req.PrepareBody && !sub.IsDryRun) {
            if (util::Status bad = req.PrepareBody(sub)) {
                all.AddFailed(ResponseFromErr(sub, *bad));
                NameFailedServer(server, *bad, env);
                ended(server, Outcome::Failed);
                continue;
            }
        }
        if (progress) progress({server, Outcome::Unknown}, false);
        auto resp = Call(sub, env, out);
        ended(server, OutcomeOf(resp));
        if (!resp.ok()) {
            all.AddFailed(ResponseFromErr(sub, resp.error()));
            NameFailedServer(server, resp.error(), env);
            continue;
        }
        if (!resp->Http) continue;  // every answer of a single server has one
        const bool failed = IsFailedStatus(resp->Http->code);
        if (failed) NameFailedServer(*resp, env);
        AggregateEntry entry = EntryOf(std::move(resp).value());
        if (failed) {
            all.AddFailed(std::move(entry));
        } else {
            all.AddCompleted(std::move(entry));
        }
    }
    all.Print(out);
    return result;
}

std::vector<config::Server> SucceededOn(const Response& fanOut) {
    std::vector<config::Server> servers;
    for (const ServerOutcome& s : fanOut.PerServer) {
        if (s.Result == Outcome::Succeeded) servers.push_back(s.Server);
    }
    return servers;
}

bool FailedOnAny(const Response& fanOut) {
    return std::any_of(fanOut.PerServer.begin(), fanOut.PerServer.end(),
                       [](const ServerOutcome& s) { return s.Result != Outcome::Succeeded; });
}

Outcome OutcomeOf(const util::Result<Response>& call) {
    if (!call.ok()) return Outcome::Unknown;
    if (call->Http && IsFailedStatus(call->Http->code)) return Outcome::Failed;
    return Outcome::Succeeded;
}

util::Result<Response> Call(const Request& req, const Env& env, std::ostream& out) {
    if (req.IsAllServers) {
        // A copy: the registry is not expected to change meanwhile, but the loop must not care.
        const std::vector<config::Server> servers = RegistryOf(env).Servers;
        return FanOut(req, servers, env, out);
    }
    if (req.IsDryRun) {
        http::Response synthetic;
        synthetic.code = 0;
        synthetic.body = req.Payload;
        return Response{std::move(synthetic), withoutStream(req), false, {}};
    }
    auto answer = env.client->Send(req.Http);
    if (!answer.ok()) return bounded(answer.error());
    return Response{std::move(answer).value(), withoutStream(req), false, {}};
}

}  // namespace rest
