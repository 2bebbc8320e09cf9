#include "sim/server.hpp"

#include <httplib.h>
#include <openssl/evp.h>

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "sim/auth.hpp"
#include "sim/connection.hpp"
#include "sim/multipart.hpp"
#include "sim/reply.hpp"
#include "sim/store.hpp"
#include "sim/templates.hpp"
#include "util/text.hpp"

namespace sim {
namespace {

constexpr std::string_view kApiBase = "/api/";

// When the request now being handled on this thread arrived; read by the request log. The
// server library handles each request from start to finish on one thread.
thread_local std::optional<Clock::time_point> tRequestStart;

// The request path as sent, without the query.
std::string_view RawPath(const httplib::Request& req) {
    std::string_view target = req.target;
    return target.substr(0, target.find('?'));
}

// Decodes the %XX escapes of one path segment; nullopt for a broken escape.
std::optional<std::string> PercentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = util::HexDigit(s[i + 1]), lo = util::HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// The text with control characters shown as "?", safe to write on a terminal.
std::string Printable(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return out;
}

bool Matches(const std::vector<std::string>& segs, std::initializer_list<std::string_view> pat) {
    if (segs.size() != pat.size()) return false;
    std::size_t i = 0;
    for (std::string_view p : pat) {
        if (p != "{}" && segs[i] != p) return false;
        ++i;
    }
    return true;
}

void Send(httplib::Response& res, const Reply& reply) {
    res.status = reply.status;
    res.set_content(json::Encode(reply.body, json::EncodeOptions{""}), "application/json");
}

void SendUnauthorized(httplib::Response& res) {
    res.set_header("WWW-Authenticate", "Basic realm=\"vrx-sim\", charset=\"UTF-8\"");
    Send(res, ErrorReply(401, "missing or wrong credentials"));
}

// Reads the request body as it arrives (de-chunked), handing each piece to `receiver`. A form
// body is read raw as well: the HTTP library would otherwise run it through its own form parser,
// which keeps whatever follows the closing delimiter in memory, however much that is. The
// library picks that parser by the request's content type at the moment the body is read, so the
// type is set aside meanwhile; the request is the library's own object, which it hands to the
// handlers as const.
bool ReadRaw(const httplib::Request& req, const httplib::ContentReader& reader,
             const httplib::ContentReceiver& receiver) {
    if (!req.is_multipart_form_data()) return reader(receiver);
    auto& headers = const_cast<httplib::Request&>(req).headers;
    std::vector<std::pair<std::string, std::string>> types;
    for (auto it = headers.begin(); it != headers.end();) {
        if (util::EqualFoldAscii(it->first, "Content-Type")) {
            types.emplace_back(it->first, it->second);
            it = headers.erase(it);
        } else {
            ++it;
        }
    }
    const bool ok = reader(receiver);
    for (auto& [name, value] : types) headers.emplace(std::move(name), std::move(value));
    return ok;
}

// Reads and drops whatever body the request still has, so that the connection stays in step.
bool Drain(const httplib::Request& req, const httplib::ContentReader* reader) {
    if (!reader) return true;
    return ReadRaw(req, *reader, [](const char*, std::size_t) { return true; });
}

std::string Hex(const unsigned char* data, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) util::AppendHexByte(out, data[i]);
    return out;
}

struct DigestCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

Reply MethodNotAllowed(std::string_view allow, std::string& allowOut) {
    allowOut = allow;
    return ErrorReply(405, "method not allowed; allowed: " + std::string(allow));
}

}  // namespace

struct Emulator::Impl {
    Impl(ServerSettings s, std::ostream* logTo)
        : settings(std::move(s)),
          log(logTo),
          creds(settings.accessKey),
          faults(settings.failures),
          store(settings.step) {}

    void Configure();
    void Handle(const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader* reader);
    Reply Route(const std::string& method, const std::vector<std::string>& segs,
                const std::string& body, std::string& allow);
    void Upload(const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader* reader, const std::string& app,
                const std::string& version);
    void LogRequest(const httplib::Request& req, const httplib::Response& res);

    ServerSettings settings;
    std::ostream* log;
    std::mutex logMu;
    Credentials creds;
    FaultInjector faults;
    Store store;
    std::unique_ptr<ConnectionServer> server;
    std::string host;
    int port = 0;
    std::thread thread;
    std::atomic<bool> done{false};
};

void Emulator::Impl::Configure() {
    auto plain = [this](const httplib::Request& req, httplib::Response& res) {
        Handle(req, res, nullptr);
    };
    auto withBody = [this](const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader) { Handle(req, res, &reader); };
    const std::string any = ".*";
    server->Get(any, plain);
    server->Post(any, withBody).Post(any, plain);
    server->Put(any, withBody).Put(any, plain);
    server->Patch(any, withBody).Patch(any, plain);
    server->Delete(any, withBody).Delete(any, plain);
    server->Options(any, plain);

    server->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        tRequestStart = Clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // A client that waits for "100 Continue" learns of wrong credentials before sending a body.
    server->set_expect_100_continue_handler(
        [this](const httplib::Request& req, httplib::Response& res) {
            tRequestStart = Clock::now();
            if (creds.Accepts(req.get_header_value("Authorization"))) return 100;
            SendUnauthorized(res);
            // This early answer goes out without the library's length header; without one the
            // client would wait for the connection to close. The unsent body ends the connection.
            res.set_header("Content-Length", std::to_string(res.body.size()));
            res.set_header("Connection", "close");
            return 401;
        });
    server->set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            Send(res, ErrorReply(500, "internal error"));
        });
    server->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        LogRequest(req, res);
    });
    // SO_REUSEADDR only: with SO_REUSEPORT, the library's default, a second emulator could bind
    // the same port and the two would split the requests between their separate states.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

void Emulator::Impl::LogRequest(const httplib::Request& req, const httplib::Response& res) {
    auto start = std::exchange(tRequestStart, std::nullopt);
    if (!log) return;
    double ms =
        start ? std::chrono::duration<double, std::milli>(Clock::now() - *start).count() : 0.0;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1fms", ms);
    std::string line = Printable(req.method.empty() ? "-" : req.method) + " " +
                       Printable(RawPath(req)) + " " + std::to_string(res.status) + " " + duration +
                       "\n";
    std::lock_guard lock(logMu);
    *log << line << std::flush;
}

void Emulator::Impl::Handle(const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader* reader) {
    if (!creds.Accepts(req.get_header_value("Authorization"))) {
        Drain(req, reader);
        SendUnauthorized(res);
        return;
    }
    std::string_view path = RawPath(req);
    bool underApi = path.substr(0, kApiBase.size()) == kApiBase;
    std::string_view rel =
        underApi ? path.substr(kApiBase.size()) : path.substr(path.empty() ? 0 : 1);
    if (auto status = faults.Match(req.method, rel)) {
        Drain(req, reader);
        Send(res,
             ErrorReply(*status, "injected failure for " + req.method + " " + std::string(path)));
        return;
    }
    if (!underApi) {
        Drain(req, reader);
        Send(res, ErrorReply(404, "no such endpoint; the API lives below /api/"));
        return;
    }

    std::vector<std::string> segs;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= rel.size(); ++i) {
        if (i < rel.size() && rel[i] != '/') continue;
        auto seg = PercentDecode(rel.substr(begin, i - begin));
        if (!seg) {
            Drain(req, reader);
            Send(res, ErrorReply(400, "broken percent-encoding in the path"));
            return;
        }
        segs.push_back(std::move(*seg));
        begin = i + 1;
    }

    if (req.method == "POST" &&
        Matches(segs, {"v1", "application", "{}", "v1", "versions", "{}"})) {
        Upload(req, res, reader, segs[2], segs[5]);
        return;
    }

    std::string body;
    if (reader) {
        bool tooLarge = false;
        bool ok;
        if (req.is_multipart_form_data()) {
            ok = Drain(req, reader);
            if (ok) {
                Send(res, ErrorReply(400, "expected a JSON body, not a multipart form"));
                return;
            }
        } else {
            ok = (*reader)([&](const char* data, std::size_t n) {
                if (tooLarge || body.size() + n > kMaxDocumentBytes) {
                    tooLarge = true;
                    body.clear();
                } else {
                    body.append(data, n);
                }
                return true;
            });
        }
        if (!ok) {
            res.set_header("Connection", "close");
            Send(res, ErrorReply(400, "the request body could not be read"));
            return;
        }
        if (tooLarge) {
            Send(res, ErrorReply(413, "a document may hold at most " +
                                          std::to_string(kMaxDocumentBytes) + " bytes"));
            return;
        }
    } else {
        body = req.body;
    }

    std::string allow;
    Reply reply = Route(req.method == "HEAD" ? "GET" : req.method, segs, body, allow);
    if (!allow.empty()) res.set_header("Allow", allow);
    Send(res, reply);
}

Reply Emulator::Impl::Route(const std::string& m, const std::vector<std::string>& s,
                            const std::string& body, std::string& allow) {
    // The decoded request body, or the error answer for a body that is not JSON.
    auto decoded = [&]() -> util::Result<json::Value> {
        auto v = json::Decode(body);
        if (!v.ok()) return util::Error{"the body is not JSON: " + v.error().message};
        return v;
    };
    // DELETE of an application carries true (force) or false; no body counts as false.
    auto forceFlag = [&]() -> std::optional<bool> {
        if (body.find_first_not_of(" \t\r\n") == std::string::npos) return false;
        auto v = json::Decode(body);
        if (!v.ok() || !v->is_boolean()) return std::nullopt;
        return v->get<bool>();
    };
    const Reply badForce = ErrorReply(400, "the body of a delete must be true or false (force)");

    if (Matches(s, {"v1", "healthz"})) {
        if (m != "GET") return MethodNotAllowed("GET, HEAD", allow);
        return Reply{200, Json{{"status", "ok"}}};
    }
    if (Matches(s, {"v1", "capabilities"})) {
        if (m != "GET") return MethodNotAllowed("GET, HEAD", allow);
        return Reply{200, Capabilities(settings.step)};
    }
    if (Matches(s, {"v1", "skeleton", "application"})) {
        if (m != "GET") return MethodNotAllowed("GET, HEAD", allow);
        return Reply{200, ApplicationTemplate()};
    }
    if (Matches(s, {"v1", "skeleton", "version"})) {
        if (m != "GET") return MethodNotAllowed("GET, HEAD", allow);
        return Reply{200, VersionTemplate()};
    }
    if (Matches(s, {"v1", "application"})) {
        if (m == "GET") return store.ListApplications();
        if (m == "POST" || m == "PUT") {
            auto doc = decoded();
            if (!doc) return ErrorReply(400, doc.error().message);
            return m == "POST" ? store.CreateApplication(*doc) : store.ReplaceApplication(*doc);
        }
        return MethodNotAllowed("GET, HEAD, POST, PUT", allow);
    }
    if (Matches(s, {"v1", "applicationAll"})) {
        if (m != "DELETE") return MethodNotAllowed("DELETE", allow);
        auto force = forceFlag();
        if (!force) return badForce;
        return store.DeleteAllApplications(*force);
    }
    if (Matches(s, {"v1", "application", "{}"})) {
        if (m == "GET") return store.GetApplication(s[2]);
        if (m == "PATCH") {
            auto patch = decoded();
            if (!patch) return ErrorReply(400, patch.error().message);
            return store.PatchApplication(s[2], *patch);
        }
        if (m == "DELETE") {
            auto force = forceFlag();
            if (!force) return badForce;
            return store.DeleteApplication(s[2], *force);
        }
        return MethodNotAllowed("GET, HEAD, PATCH, DELETE", allow);
    }
    if (Matches(s, {"v1", "application", "{}", "activeVersion"})) {
        if (m != "GET") return MethodNotAllowed("GET, HEAD", allow);
        return store.ActiveVersionInfo(s[2]);
    }
    if (Matches(s, {"v1", "application", "{}", "v1", "versions"})) {
        if (m == "GET") return store.ListVersions(s[2]);
        if (m == "POST") {
            auto doc = decoded();
            if (!doc) return ErrorReply(400, doc.error().message);
            return store.CreateVersion(s[2], *doc);
        }
        return MethodNotAllowed("GET, HEAD, POST", allow);
    }
    if (Matches(s, {"v1", "application", "{}", "v1", "versionsAll"})) {
        if (m != "DELETE") return MethodNotAllowed("DELETE", allow);
        return store.DeleteAllVersions(s[2]);
    }
    if (Matches(s, {"v1", "application", "{}", "v1", "versions", "{}"})) {
        if (m == "GET") return store.GetVersion(s[2], s[5]);
        if (m == "DELETE") return store.DeleteVersion(s[2], s[5]);
        return MethodNotAllowed("GET, HEAD, POST, DELETE", allow);
    }
    return ErrorReply(404, "no such endpoint");
}

void Emulator::Impl::Upload(const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader* reader, const std::string& app,
                            const std::string& version) {
    const Reply notMultipart =
        ErrorReply(400, "expected a multipart/form-data body with a \"file\" part");
    const std::optional<std::string> boundary = FormBoundary(req.get_header_value("Content-Type"));
    if (!reader || !boundary) {
        Drain(req, reader);
        Send(res, notMultipart);
        return;
    }
    if (auto refusal = store.CheckUpload(app, version)) {
        if (!Drain(req, reader)) res.set_header("Connection", "close");
        Send(res, *refusal);
        return;
    }

    // The archive streams through: only its size and digest are kept.
    std::unique_ptr<EVP_MD_CTX, DigestCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        Drain(req, reader);
        Send(res, ErrorReply(500, "cannot compute digests"));
        return;
    }
    int fileParts = 0;
    bool inFile = false;
    bool digestOk = true;
    ArchiveInfo archive;
    MultipartReader form(
        *boundary,
        [&](const PartNames& part) {
            inFile = part.name == "file" && ++fileParts == 1;
            if (inFile) archive.fileName = part.fileName;
            return true;
        },
        [&](const char* data, std::size_t n) {
            if (inFile) {
                digestOk = digestOk && EVP_DigestUpdate(ctx.get(), data, n) == 1;
                archive.size += n;
            }
            return true;
        });
    bool formOk = true;
    const bool read = ReadRaw(req, *reader, [&](const char* data, std::size_t n) {
        // A malformed form is still read to its end, so that the connection stays in step.
        formOk = formOk && form.Feed(data, n);
        return true;
    });
    if (!read || !formOk || !form.Complete()) {
        // A body that could not be read to its end cannot be told apart from a next request.
        if (!read) res.set_header("Connection", "close");
        Send(res, ErrorReply(400, "malformed multipart/form-data body"));
        return;
    }
    if (fileParts == 0) {
        Send(res, ErrorReply(400, "the form has no \"file\" part"));
        return;
    }
    if (fileParts > 1) {
        Send(res, ErrorReply(400, "the form has more than one \"file\" part"));
        return;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!digestOk || EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) {
        Send(res, ErrorReply(500, "cannot compute digests"));
        return;
    }
    archive.sha256 = Hex(digest, len);
    Send(res, store.FinishUpload(app, version, archive));
}

Emulator::Emulator(ServerSettings settings, std::ostream* log)
    : impl_(std::make_unique<Impl>(std::move(settings), log)) {}

Emulator::~Emulator() { Stop(); }

util::Status Emulator::Bind(const std::string& host, int port) {
    auto& s = impl_->settings;
    if (s.accessKey.empty()) return util::Error{"the access key is empty"};
    if (impl_->server) return util::Error{"the emulator is bound already"};
    impl_->server = std::make_unique<ConnectionServer>(s.connections);
    if (!s.tlsCert.empty() || !s.tlsKey.empty()) {
        if (auto err = impl_->server->UseTls(s.tlsCert, s.tlsKey)) {
            impl_->server.reset();
            return err;
        }
    }
    impl_->Configure();
    impl_->host = host;
    if (port == 0) {
        impl_->port = impl_->server->bind_to_any_port(host);
        if (impl_->port <= 0) return util::Error{"cannot listen on " + host + " (any port)"};
    } else {
        if (!impl_->server->bind_to_port(host, port)) {
            return util::Error{"cannot listen on " + host + " port " + std::to_string(port)};
        }
        impl_->port = port;
    }
    return std::nullopt;
}

util::Status Emulator::Start() {
    if (!impl_->server || impl_->port <= 0) return util::Error{"the emulator is not bound"};
    if (impl_->thread.joinable()) return util::Error{"the emulator serves already"};
    impl_->done = false;
    impl_->thread = std::thread([impl = impl_.get()] {
        impl->server->listen_after_bind();
        impl->done = true;
    });
    while (!impl_->server->is_running() && !impl_->done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (impl_->done) {
        impl_->thread.join();
        return util::Error{"the emulator stopped at once"};
    }
    return std::nullopt;
}

bool Emulator::Serving() const { return impl_->thread.joinable() && !impl_->done; }

void Emulator::Stop() {
    if (!impl_->thread.joinable()) return;
    impl_->server->stop();
    impl_->thread.join();
}

int Emulator::Port() const { return impl_->port; }

std::string Emulator::Url() const {
    const bool tls = !impl_->settings.tlsCert.empty();
    const std::string& h = impl_->host;
    std::string host = h.find(':') != std::string::npos ? "[" + h + "]" : h;
    return std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(impl_->port);
}

}  // namespace sim
