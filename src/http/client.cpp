// The transfer code: the only place that calls libcurl.
#include <sys/select.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "http/curl_api.hpp"
#include "http/http.hpp"
#include "http/internal.hpp"
#include "http/status.hpp"
#include "util/huge_pages.hpp"
#include "util/quote.hpp"
#include "util/text.hpp"

namespace http {

namespace {

constexpr long kConnectTimeoutSec = 30;
constexpr long kKeepAliveSec = 30;
constexpr long kIdleConnectionSec = 90;
constexpr long kMaxIdleConnections = 100;
constexpr std::chrono::seconds kHandshakeTimeout{10};
constexpr int kPollMs = 250;
constexpr int kMaxRedirects = 10;

// libcurl's functions; only called once Send or ValidateURL has opened the library.
const internal::CurlApi& lib() { return *internal::OpenCurl().value(); }

bool equalsNoCase(std::string_view a, std::string_view b) { return util::EqualFoldAscii(a, b); }

// ---- The process-wide connection pool -------------------------------------------------------

// libcurl's global state and the share object that pools connections, DNS answers and TLS
// sessions for all transfers. Created on first use and kept for the life of the process.
class Pool {
  public:
    static Pool& Get() {
        static Pool* pool = new Pool();  // never destroyed: transfers may run until exit
        return *pool;
    }
    CURLSH* share() const { return share_; }

  private:
    Pool() {
        lib().global_init(CURL_GLOBAL_DEFAULT);
        share_ = lib().share_init();
        if (share_ == nullptr) return;
        lib().share_setopt(share_, CURLSHOPT_LOCKFUNC, &Pool::lock);
        lib().share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Pool::unlock);
        lib().share_setopt(share_, CURLSHOPT_USERDATA, this);
        lib().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        lib().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        lib().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) noexcept {
        try {
            static_cast<Pool*>(user)->mutexes_.at(static_cast<std::size_t>(data)).lock();
        } catch (...) {
        }
    }
    static void unlock(CURL*, curl_lock_data data, void* user) noexcept {
        try {
            static_cast<Pool*>(user)->mutexes_.at(static_cast<std::size_t>(data)).unlock();
        } catch (...) {
        }
    }

    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

// ---- URLs -----------------------------------------------------------------------------------

struct CurlUrlDeleter {
    void operator()(CURLU* u) const { lib().url_cleanup(u); }
};
using UrlPtr = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlStrDeleter {
    void operator()(char* p) const { lib().free(p); }
};

std::optional<std::string> urlPart(CURLU* u, CURLUPart part) {
    char* raw = nullptr;
    if (lib().url_get(u, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
    std::unique_ptr<char, CurlStrDeleter> owned(raw);
    return std::string(raw);
}

struct ParsedUrl {
    std::string scheme;  // lower case
    std::string host;
};

// Parses an absolute URL; the error is the parser's reason.
util::Result<ParsedUrl> parseUrl(const std::string& url) {
    UrlPtr u(lib().url());
    if (!u) return util::Error{"out of memory"};
    CURLUcode rc = lib().url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) return util::Error{lib().url_strerror(rc)};
    ParsedUrl p;
    p.scheme = urlPart(u.get(), CURLUPART_SCHEME).value_or("");
    p.host = urlPart(u.get(), CURLUPART_HOST).value_or("");
    if (p.host.size() >= 2 && p.host.front() == '[' && p.host.back() == ']') {
        p.host = p.host.substr(1, p.host.size() - 2);
    }
    return p;
}

// Resolves a Location value against the URL it answered.
util::Result<std::string> resolveLocation(const std::string& base, const std::string& location) {
    UrlPtr u(lib().url());
    if (!u) return util::Error{"out of memory"};
    CURLUcode rc = lib().url_set(u.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (rc == CURLUE_OK) {
        rc = lib().url_set(u.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME);
    }
    if (rc != CURLUE_OK) {
        return util::Error{"failed to parse Location header " + util::Quote(location) + ": " +
                           lib().url_strerror(rc)};
    }
    auto full = urlPart(u.get(), CURLUPART_URL);
    if (!full) return util::Error{"failed to parse Location header " + util::Quote(location)};
    return *full;
}

// ---- One transfer ---------------------------------------------------------------------------

// One request as it goes over the wire (the first, or one that follows a redirect).
struct Hop {
    std::string method;
    std::string url;
    Headers headers;
    const std::string* body = nullptr;    // when sending a body from memory
    const BodySource* stream = nullptr;   // when streaming the body
    long timeoutMs = 0;                   // limit of one exchange; 0: none
    std::size_t maxBody = kMaxBodyBytes;  // longest reply body accepted
    std::chrono::milliseconds stall{0};   // longest time without a byte moving; 0: none
    std::chrono::milliseconds answer{0};  // longest wait for the answer once all is sent; 0: none
};

struct Transfer {
    using Clock = std::chrono::steady_clock;

    CURL* easy = nullptr;
    std::string method;
    bool hasBody = false;  // a body from memory goes along
    const BodySource* stream = nullptr;
    std::size_t maxBody = kMaxBodyBytes;
    Response resp;
    std::optional<std::string> callbackError;  // why a callback stopped the transfer
    bool unanswered = false;                   // ended waiting for the answer to the whole
    bool requestStarted = false;               // connected, TLS and proxy tunnel done
    bool streamEnded = false;                  // the body source reported its end
    bool answerStarted = false;                // the final answer's status line has arrived
    std::optional<Clock::time_point> handshakeStarted;
    // When a byte last moved: read from the body source, sent, or received.
    Clock::time_point lastProgress = Clock::now();
    curl_off_t bytesSent = 0;  // of the request body, as last seen
    char errbuf[CURL_ERROR_SIZE] = {};

    void progressed() { lastProgress = Clock::now(); }
};

// "512 MiB" for a whole number of MiB, else the number of bytes.
std::string sizeText(std::size_t bytes) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// The declared length of an uncompressed reply body, when it fits the limit; 0 otherwise.
std::size_t expectedBodySize(const Response& resp, std::size_t limit) {
    const std::string* encoding = resp.GetHeader("Content-Encoding");
    if (encoding != nullptr && !encoding->empty() && !equalsNoCase(*encoding, "identity")) return 0;
    const std::string* length = resp.GetHeader("Content-Length");
    if (length == nullptr) return 0;
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
    if (ec != std::errc() || end != length->data() + length->size() || n > limit) return 0;
    return n;
}

std::size_t onWrite(char* data, std::size_t size, std::size_t n, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    try {
        std::string& body = t->resp.body;
        const std::size_t len = size * n;
        if (len > t->maxBody - body.size()) {
            t->callbackError = "reply body exceeds the limit of " + sizeText(t->maxBody);
            return 0;
        }
        // One allocation for a body of declared length instead of repeated doubling.
        if (body.empty() && body.capacity() < len + 1) {
            body.reserve(std::max(len, expectedBodySize(t->resp, t->maxBody)));
            util::AdviseHugePages(body.data(), body.capacity());
        }
        body.append(data, len);
        t->progressed();
        return len;
    } catch (...) {
        t->callbackError = "out of memory reading the response body";
        return 0;
    }
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    try {
        t->progressed();
        std::string_view line(data, size * n);
        if (line.starts_with("HTTP/")) {
            // A new answer begins (an interim 1xx answer is followed by the final one).
            t->resp.statusText = internal::StatusTextOf(line);
            t->resp.headers.clear();
            t->answerStarted = t->answerStarted || !t->resp.statusText.starts_with('1');
        } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t') &&
                   !t->resp.headers.empty()) {
            // A folded continuation of the previous header.
            std::string_view more = trim(line);
            if (!more.empty()) t->resp.headers.back().value.append(" ").append(more);
        } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            t->resp.headers.push_back({std::string(trim(line.substr(0, colon))),
                                       std::string(trim(line.substr(colon + 1)))});
        }
        return size * n;
    } catch (...) {
        t->callbackError = "out of memory reading the response headers";
        return 0;
    }
}

std::size_t onRead(char* buf, std::size_t size, std::size_t n, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    try {
        util::Result<std::size_t> r = (*t->stream)(buf, size * n);
        if (!r.ok()) {
            t->callbackError = r.error().message;
            return CURL_READFUNC_ABORT;
        }
        if (*r > size * n) {
            t->callbackError = "body source returned more bytes than asked for";
            return CURL_READFUNC_ABORT;
        }
        if (*r == 0) t->streamEnded = true;
        t->progressed();
        return *r;
    } catch (const std::exception& e) {
        t->callbackError = e.what();
    } catch (...) {
        t->callbackError = "reading the request body failed";
    }
    return CURL_READFUNC_ABORT;
}

// Called once the connection is ready (connected, TLS and any proxy tunnel established), right
// before the request goes out.
int onPrereq(void* user, char*, char*, int, int) noexcept {
    static_cast<Transfer*>(user)->requestStarted = true;
    return CURL_PREREQFUNC_OK;
}

// Called right before a TLS handshake begins on a new connection.
CURLcode onTlsSetup(CURL*, void*, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    if (!t->handshakeStarted) t->handshakeStarted = std::chrono::steady_clock::now();
    return CURLE_OK;
}

struct MultiDeleter {
    void operator()(CURLM* m) const { lib().multi_cleanup(m); }
};

// "60 seconds" for whole seconds, "10 minutes" for whole minutes beyond one, else the
// milliseconds ("250 ms").
std::string durationText(std::chrono::milliseconds d) {
    if (d.count() % 60000 == 0 && d.count() > 60000) {
        return std::to_string(d.count() / 60000) + " minutes";
    }
    if (d.count() % 1000 == 0) {
        const long long s = d.count() / 1000;
        return std::to_string(s) + (s == 1 ? " second" : " seconds");
    }
    return std::to_string(d.count()) + " ms";
}

// Whether libcurl still has part of the request to send: it then waits for its socket to take
// more. Once the request has gone out whole, it waits only to read. When this cannot be told,
// the answer is yes, which keeps the shorter limit.
bool wantsToSend(CURLM* multi) {
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    int maxFd = -1;
    if (lib().multi_fdset(multi, &readable, &writable, &failed, &maxFd) != CURLM_OK) return true;
    if (maxFd < 0) return true;
    for (int fd = 0; fd <= maxFd && fd < FD_SETSIZE; ++fd) {
        if (FD_ISSET(fd, &writable)) return true;
    }
    return false;
}

// Why the transfer must end for want of movement, if it must: the limits of a silence depend on
// its phase (see http.hpp). While the request is sent and while the answer is received, no byte
// may stand still for `limits.stall`; between the two (the whole request is out, no answer has
// come) the server may take `limits.answer` to answer. Bytes taken from the body source and
// received are noted by the callbacks; bytes of the body that went out are read here.
std::optional<util::Error> silence(CURLM* multi, CURL* e, Transfer& t, const Hop& limits) {
    curl_off_t sent = 0;
    if (lib().easy_getinfo(e, CURLINFO_SIZE_UPLOAD_T, &sent) == CURLE_OK && sent != t.bytesSent) {
        t.bytesSent = sent;
        t.progressed();
    }
    const auto idle = Transfer::Clock::now() - t.lastProgress;
    const std::chrono::milliseconds none{0};
    if ((limits.stall == none || idle < limits.stall) &&
        (limits.answer == none || idle < limits.answer)) {
        return std::nullopt;  // below both limits: no need to tell the phase
    }
    const bool awaitingAnswer = t.requestStarted && !t.answerStarted && !wantsToSend(multi);
    if (awaitingAnswer) {
        if (limits.answer == none || idle < limits.answer) return std::nullopt;
        std::string text = "no answer came within " + durationText(limits.answer) + " after the " +
                           (t.stream != nullptr || t.hasBody ? "whole " : "") + "request was sent";
        // A request that changes things may have done so; one that only reads has not.
        if (t.method != "GET" && t.method != "HEAD") {
            text += "; the server may have acted on it, so check before sending it again";
        }
        return util::Error{text, true};
    }
    if (limits.stall == none || idle < limits.stall) return std::nullopt;
    return util::Error{"the transfer stalled: nothing was sent or received for " +
                       durationText(limits.stall)};
}

// Runs the transfer to its end. libcurl bounds the TLS handshake only as part of the whole
// connect phase, so the loop watches it and gives up after kHandshakeTimeout; it also ends a
// transfer that stands still for longer than its phase allows (silence): a peer that went
// silent, or that stopped reading the body, which neither TCP nor libcurl would notice on a
// connection that stays up.
CURLcode run(CURL* e, Transfer& t, const Hop& limits) {
    std::unique_ptr<CURLM, MultiDeleter> multi(lib().multi_init());
    if (!multi || lib().multi_add_handle(multi.get(), e) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_OK;
    for (bool done = false; !done;) {
        int running = 0;
        CURLMcode mc = lib().multi_perform(multi.get(), &running);
        int queued = 0;
        while (CURLMsg* msg = lib().multi_info_read(multi.get(), &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) {
                result = msg->data.result;
                done = true;
            }
        }
        if (done) break;
        if (mc == CURLM_OK && running == 0) {
            // Cannot happen without a completion message; treat it as a failed transfer.
            result = CURLE_RECV_ERROR;
            break;
        }
        if (mc == CURLM_OK && t.handshakeStarted && !t.requestStarted &&
            std::chrono::steady_clock::now() - *t.handshakeStarted > kHandshakeTimeout) {
            t.callbackError = "TLS handshake timeout";
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        if (mc == CURLM_OK) {
            if (std::optional<util::Error> still = silence(multi.get(), e, t, limits)) {
                t.callbackError = still->message;
                t.unanswered = still->unanswered;
                result = CURLE_OPERATION_TIMEDOUT;
                break;
            }
        }
        if (mc == CURLM_OK) mc = lib().multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr);
        if (mc != CURLM_OK) {
            t.callbackError = lib().multi_strerror(mc);
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    lib().multi_remove_handle(multi.get(), e);
    return result;
}

struct EasyDeleter {
    void operator()(CURL* e) const { lib().easy_cleanup(e); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { lib().slist_free_all(l); }
};

bool validHeaderText(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// A method is a token: letters, digits and a few marks, no blanks or line breaks.
bool validMethod(std::string_view m) {
    if (m.empty()) return false;
    for (char c : m) {
        bool ok = std::isalnum(static_cast<unsigned char>(c)) ||
                  std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

// Sends one request without following redirects. The error is the bare cause.
util::Result<Response> perform(const Hop& hop, const ParsedUrl& url) {
    if (url.scheme != "http" && url.scheme != "https") {
        return util::Error{"unsupported protocol scheme " + util::Quote(url.scheme)};
    }
    if (!validMethod(hop.method)) return util::Error{"invalid method " + util::Quote(hop.method)};
    // Declared before the handle, so that they outlive it: it keeps pointers into both.
    Transfer t;
    std::unique_ptr<curl_slist, SlistDeleter> list;

    Pool& pool = Pool::Get();
    std::unique_ptr<CURL, EasyDeleter> easy(lib().easy_init());
    if (!easy || pool.share() == nullptr) return util::Error{"cannot start an HTTP transfer"};
    CURL* e = easy.get();
    t.easy = e;
    t.method = hop.method;
    t.hasBody = hop.body != nullptr && !hop.body->empty();
    t.stream = hop.stream;
    t.maxBody = hop.maxBody;

    // Headers: the caller's, minus what libcurl would add of its own accord.
    auto add = [&](const std::string& line) -> bool {
        curl_slist* next = lib().slist_append(list.get(), line.c_str());
        if (next == nullptr) return false;
        (void)list.release();
        list.reset(next);
        return true;
    };
    bool hasAccept = false, hasContentType = false;
    for (const Header& h : hop.headers) {
        if (h.name.empty() || !validHeaderText(h.name) || h.name.find(':') != std::string::npos) {
            return util::Error{"invalid header field name " + util::Quote(h.name)};
        }
        if (!validHeaderText(h.value)) {
            return util::Error{"invalid header field value for " + util::Quote(h.name)};
        }
        hasAccept = hasAccept || equalsNoCase(h.name, "Accept");
        hasContentType = hasContentType || equalsNoCase(h.name, "Content-Type");
        // "Name;" is libcurl's way to send a header with an empty value.
        if (!add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value)) {
            return util::Error{"out of memory"};
        }
    }
    bool ok =
        add("Expect:") && (hasAccept || add("Accept:")) && (hasContentType || add("Content-Type:"));
    if (!ok) return util::Error{"out of memory"};

    internal::ProxyChoice proxy = internal::ProxyFromEnv(
        url.scheme, url.host,
        [](const char* name) { return static_cast<const char*>(std::getenv(name)); });
    const char* caFile = std::getenv("SSL_CERT_FILE");
    const char* caDir = std::getenv("SSL_CERT_DIR");

    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption opt, auto value) {
        if (rc == CURLE_OK) rc = lib().easy_setopt(e, opt, value);
    };
    set(CURLOPT_URL, hop.url.c_str());
    set(CURLOPT_SHARE, pool.share());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_ERRORBUFFER, t.errbuf);
    set(CURLOPT_HTTPHEADER, list.get());
    set(CURLOPT_ACCEPT_ENCODING, "gzip");
    set(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSec);
    if (hop.timeoutMs > 0) set(CURLOPT_TIMEOUT_MS, hop.timeoutMs);
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    set(CURLOPT_TCP_KEEPIDLE, kKeepAliveSec);
    set(CURLOPT_TCP_KEEPINTVL, kKeepAliveSec);
    set(CURLOPT_MAXAGE_CONN, kIdleConnectionSec);
    set(CURLOPT_MAXCONNECTS, kMaxIdleConnections);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    if (caFile != nullptr && *caFile != '\0') {
        set(CURLOPT_CAINFO, caFile);
        set(CURLOPT_PROXY_CAINFO, caFile);
    }
    if (caDir != nullptr && *caDir != '\0') {
        set(CURLOPT_CAPATH, caDir);
        set(CURLOPT_PROXY_CAPATH, caDir);
    }
    // Always set both, so that libcurl never consults the environment on its own.
    set(CURLOPT_PROXY, proxy.proxy.c_str());
    set(CURLOPT_NOPROXY, proxy.noProxy.c_str());
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_WRITEFUNCTION, &onWrite);
    set(CURLOPT_WRITEDATA, &t);
    set(CURLOPT_HEADERFUNCTION, &onHeader);
    set(CURLOPT_HEADERDATA, &t);
    set(CURLOPT_PREREQFUNCTION, &onPrereq);
    set(CURLOPT_PREREQDATA, &t);
    // Only some TLS back ends offer this hook; without it the connect timeout alone bounds the
    // handshake.
    if (lib().easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &onTlsSetup) == CURLE_OK) {
        lib().easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t);
    }

    // Method and body.
    const std::string& m = hop.method;
    bool sendsEmptyLength = m == "POST" || m == "PUT" || m == "PATCH";
    if (hop.stream != nullptr) {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_READFUNCTION, &onRead);
        set(CURLOPT_READDATA, &t);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
        if (m != "POST") set(CURLOPT_CUSTOMREQUEST, m.c_str());
    } else if ((hop.body != nullptr && !hop.body->empty()) || sendsEmptyLength) {
        static const char kEmpty[] = "";
        const char* data = hop.body != nullptr ? hop.body->data() : kEmpty;
        curl_off_t len = hop.body != nullptr ? static_cast<curl_off_t>(hop.body->size()) : 0;
        set(CURLOPT_POSTFIELDSIZE_LARGE, len);
        set(CURLOPT_POSTFIELDS, data);
        if (m != "POST") set(CURLOPT_CUSTOMREQUEST, m.c_str());
    } else if (m == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (m == "GET") {
        set(CURLOPT_HTTPGET, 1L);
    } else {
        set(CURLOPT_CUSTOMREQUEST, m.c_str());
    }
    if (rc != CURLE_OK) return util::Error{lib().easy_strerror(rc)};

    rc = run(e, t, hop);
    if (rc != CURLE_OK) {
        if (t.callbackError) return util::Error{*t.callbackError, t.unanswered};
        if (t.errbuf[0] != '\0') return util::Error{t.errbuf};
        return util::Error{lib().easy_strerror(rc)};
    }
    long code = 0;
    lib().easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
    t.resp.code = static_cast<int>(code);
    // libcurl ends a transfer without error when the server answers before the body is sent and
    // then closes the connection (it stops sending on an error status, and on any status that
    // comes with "Connection: close"). A failed status speaks for itself; a successful one would
    // claim an upload that never arrived.
    if (hop.stream != nullptr && !t.streamEnded && IsSuccessStatus(t.resp.code)) {
        return util::Error{"the server answered " + util::Quote(t.resp.statusText) +
                           " before the whole request body was sent"};
    }
    return std::move(t.resp);
}

util::Error transportError(const std::string& method, const std::string& url,
                           const std::string& cause, bool unanswered = false) {
    return util::Error{
        MethodWord(method) + " " + util::Quote(internal::RedactURL(url)) + ": " + cause,
        unanswered};
}

}  // namespace

void Request::SetHeader(const std::string& name, const std::string& value) {
    bool placed = false;
    for (auto it = headers.begin(); it != headers.end();) {
        if (equalsNoCase(it->name, name)) {
            if (!placed) {
                *it = Header{name, value};
                placed = true;
                ++it;
            } else {
                it = headers.erase(it);
            }
        } else {
            ++it;
        }
    }
    if (!placed) headers.push_back({name, value});
}

const std::string* Request::GetHeader(std::string_view name) const {
    for (const Header& h : headers) {
        if (equalsNoCase(h.name, name)) return &h.value;
    }
    return nullptr;
}

void Request::DelHeader(std::string_view name) {
    std::erase_if(headers, [&](const Header& h) { return equalsNoCase(h.name, name); });
}

const std::string* Response::GetHeader(std::string_view name) const {
    for (const Header& h : headers) {
        if (equalsNoCase(h.name, name)) return &h.value;
    }
    return nullptr;
}

util::Status ValidateURL(const std::string& url) {
    if (auto opened = internal::OpenCurl(); !opened.ok()) {
        return util::Error{"parse " + util::Quote(internal::RedactURL(url)) + ": " +
                           opened.error().message};
    }
    auto p = parseUrl(url);
    if (!p.ok()) {
        return util::Error{"parse " + util::Quote(internal::RedactURL(url)) + ": " +
                           p.error().message};
    }
    return std::nullopt;
}

util::Result<Response> Send(const Request& req) {
    const std::string method = req.method.empty() ? "GET" : req.method;
    if (auto opened = internal::OpenCurl(); !opened.ok()) {
        return transportError(method, req.url, opened.error().message);
    }
    auto first = parseUrl(req.url);
    if (!first.ok()) return transportError(method, req.url, first.error().message);

    Hop hop{method,           req.url,          req.headers,
            nullptr,          nullptr,          static_cast<long>(req.timeout.count()),
            req.maxBodyBytes, req.stallTimeout, req.answerTimeout};
    if (req.stream) {
        hop.stream = &req.stream;
    } else {
        hop.body = &req.body;
    }
    ParsedUrl url = *first;
    // Whether "Authorization" may still go along; once dropped it stays dropped.
    bool sendAuth = true;
    // The time limit holds for the call as a whole: each redirect step gets what is left of it.
    const auto started = std::chrono::steady_clock::now();
    for (int redirects = 0;;) {
        if (req.timeout.count() > 0) {
            const auto left = req.timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - started);
            if (left.count() <= 0) {
                return transportError(
                    method, hop.url,
                    "timed out after " + std::to_string(req.timeout.count()) + " milliseconds");
            }
            hop.timeoutMs = static_cast<long>(left.count());
        }
        auto r = perform(hop, url);
        if (!r.ok()) {
            return transportError(method, hop.url, r.error().message, r.error().unanswered);
        }
        Response& resp = *r;

        internal::RedirectStep step =
            internal::PlanRedirect(resp.code, hop.method, hop.stream != nullptr);
        const std::string* location = resp.GetHeader("Location");
        if (!step.follow || location == nullptr || location->empty()) return std::move(resp);

        auto next = resolveLocation(hop.url, *location);
        if (!next.ok()) return transportError(method, hop.url, next.error().message);
        if (++redirects > kMaxRedirects) {
            return transportError(method, *next,
                                  "stopped after " + std::to_string(kMaxRedirects) + " redirects");
        }
        auto parsed = parseUrl(*next);
        if (!parsed.ok()) return transportError(method, *next, parsed.error().message);

        hop.method = step.method;
        hop.url = *next;
        if (!step.keepBody) {
            hop.body = nullptr;
            hop.stream = nullptr;
        }
        // Credentials go only to the first host and its subdomains, and never in clear text
        // after a redirect away from https.
        const bool leavesTls = url.scheme == "https" && parsed->scheme != "https";
        sendAuth =
            sendAuth && !leavesTls && internal::IsDomainOrSubdomain(parsed->host, first->host);
        url = *parsed;
        if (!sendAuth) {
            std::erase_if(hop.headers,
                          [](const Header& h) { return equalsNoCase(h.name, "Authorization"); });
        }
    }
}

namespace {

class NetworkClient : public Client {
  public:
    util::Result<Response> Send(const Request& req) override { return http::Send(req); }
};

}  // namespace

Client& DefaultClient() {
    static NetworkClient client;
    return client;
}

}  // namespace http
