#include "sim/server.hpp"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "sim/auth.hpp"
#include "sim/connection.hpp"
#include "sim/handlers/handlers.hpp"
#include "sim/reply.hpp"
#include "sim/routes.hpp"
#include "sim/store.hpp"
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

// The text with control characters shown as "?", safe to write on a terminal.
std::string Printable(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return out;
}

void Send(httplib::Response& res, const Reply& reply) {
    res.status = reply.status;
    res.set_content(ReplyText(reply), "application/json");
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

void SendAnswer(httplib::Response& res, const Answer& answer) {
    if (answer.closeConnection) res.set_header("Connection", "close");
    Send(res, answer.reply);
}

// Reads the JSON document of a request whole (at most kMaxDocumentBytes) into `document`; the
// answer that refuses the body otherwise.
std::optional<Answer> ReadDocument(const httplib::Request& req, const BodyStream& body,
                                   std::string& document) {
    if (!body.read) {
        document = req.body;
        return std::nullopt;
    }
    const Answer unreadable{ErrorReply(400, "the request body could not be read"), true};
    if (req.is_multipart_form_data()) {
        if (!Drain(body)) return unreadable;
        return Answer{ErrorReply(400, "expected a JSON body, not a multipart form")};
    }
    bool tooLarge = false;
    const bool ok = body.read([&](const char* data, std::size_t n) {
        if (tooLarge || document.size() + n > kMaxDocumentBytes) {
            tooLarge = true;
            document.clear();
        } else {
            document.append(data, n);
        }
        return true;
    });
    if (!ok) return unreadable;
    if (tooLarge) {
        return Answer{ErrorReply(
            413, "a document may hold at most " + std::to_string(kMaxDocumentBytes) + " bytes")};
    }
    return std::nullopt;
}

}  // namespace

struct Emulator::Impl {
    Impl(ServerSettings s, std::ostream* logTo)
        : settings(std::move(s)),
          log(logTo),
          creds(settings.accessKey),
          faults(settings.failures),
          late(settings.lateAnswers),
          store(settings.step) {}

    void Configure();
    void Handle(const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader* reader);
    void LogRequest(const httplib::Request& req, const httplib::Response& res);
    // Waits until `delay` has passed or the emulator stops.
    void HoldBack(std::chrono::milliseconds delay);

    ServerSettings settings;
    std::ostream* log;
    std::mutex logMu;
    Credentials creds;
    FaultInjector faults;
    FaultInjector late;
    std::mutex stopMu;
    std::condition_variable stopCv;
    bool stopping = false;  // under stopMu: answers held back go out at once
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
    BodyStream body{req.get_header_value("Content-Type"), nullptr};
    if (reader) {
        body.read = [&req, reader](const BodyPiece& piece) { return ReadRaw(req, *reader, piece); };
    }
    if (!creds.Accepts(req.get_header_value("Authorization"))) {
        Drain(body);
        SendUnauthorized(res);
        return;
    }
    std::string_view path = RawPath(req);
    bool underApi = path.substr(0, kApiBase.size()) == kApiBase;
    std::string_view rel =
        underApi ? path.substr(kApiBase.size()) : path.substr(path.empty() ? 0 : 1);
    // An answer before the route is looked up; the body is read and dropped.
    auto refuse = [&](const Reply& reply) {
        Drain(body);
        Send(res, reply);
    };
    // A late answer is held back once the request has been read whole and answered, whichever
    // way Handle returns.
    struct HeldBack {
        Impl& impl;
        std::optional<FaultRule> rule;
        ~HeldBack() {
            if (rule) impl.HoldBack(rule->late);
        }
    } heldBack{*this, late.Find(req.method, rel)};
    if (auto status = faults.Match(req.method, rel)) {
        return refuse(
            ErrorReply(*status, "injected failure for " + req.method + " " + std::string(path)));
    }
    if (!underApi) return refuse(ErrorReply(404, "no such endpoint; the API lives below /api/"));
    const std::optional<std::vector<std::string>> segments = PathSegments(rel);
    if (!segments) return refuse(ErrorReply(400, "broken percent-encoding in the path"));

    const RouteMatch match = FindRoute(Routes(), req.method, *segments);
    const Context context{store, settings.step};
    if (match.endpoint && match.endpoint->stream) {
        return SendAnswer(res, match.endpoint->stream(context, match.params, body));
    }

    // Any other body is a JSON document, read whole before the path and method are answered.
    std::string document;
    if (auto refusal = ReadDocument(req, body, document)) return SendAnswer(res, *refusal);
    if (!match.route) {
        Send(res, ErrorReply(404, "no such endpoint"));
        return;
    }
    if (!match.endpoint) {
        const std::string allow = AllowedMethods(*match.route);
        res.set_header("Allow", allow);
        Send(res, MethodNotAllowed(allow));
        return;
    }
    Send(res, match.endpoint->document(context, match.params, document));
}

void Emulator::Impl::HoldBack(std::chrono::milliseconds delay) {
    std::unique_lock lock(stopMu);
    stopCv.wait_for(lock, delay, [this] { return stopping; });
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
    {
        std::lock_guard lock(impl_->stopMu);
        impl_->stopping = false;
    }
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
    {
        std::lock_guard lock(impl_->stopMu);
        impl_->stopping = true;
    }
    impl_->stopCv.notify_all();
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
