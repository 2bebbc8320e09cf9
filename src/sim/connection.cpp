#include "sim/connection.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sim/reply.hpp"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

// Set on the accepting thread while it hands over a connection that finds every worker busy.
thread_local bool tRefuse = false;

// Waits longer than this are cut into slices, so that a stopping server is noticed soon.
constexpr auto kStopCheck = std::chrono::milliseconds(100);

// One thread per open connection, started when no thread is free, up to a limit. A connection
// beyond the limit is handed back at once on the accepting thread, with tRefuse set, so that it
// is refused without waiting for a free thread.
class ConnectionThreads : public httplib::TaskQueue {
  public:
    explicit ConnectionThreads(std::size_t max) : max_(std::max<std::size_t>(1, max)) {}
    ~ConnectionThreads() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(mu_);
        if (busy_ >= max_ || stopping_) {
            lock.unlock();
            tRefuse = true;
            fn();
            tRefuse = false;
            return;
        }
        ++busy_;
        jobs_.push_back(std::move(fn));
        // Threads are kept once started; there are as many as connections were open at once.
        if (threads_.size() < busy_) {
            threads_.emplace_back([this] { Work(); });
        } else {
            cv_.notify_one();
        }
    }

    void shutdown() override {
        {
            std::lock_guard lock(mu_);
            if (stopping_ && threads_.empty()) return;
            stopping_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
        threads_.clear();
    }

  private:
    void Work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mu_);
                cv_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
                if (jobs_.empty()) return;
                fn = std::move(jobs_.front());
                jobs_.pop_front();
            }
            fn();
            std::lock_guard lock(mu_);
            --busy_;
        }
    }

    const std::size_t max_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t busy_ = 0;  // connections queued or being served
    bool stopping_ = false;
};

// What a TLS call that failed with `sslError` waits for: POLLIN or POLLOUT, or 0 when it cannot
// go on.
short EventsFor(int sslError) {
    if (sslError == SSL_ERROR_WANT_READ) return POLLIN;
    if (sslError == SSL_ERROR_WANT_WRITE) return POLLOUT;
    return 0;
}

void AddressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                  : getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ip.clear();
    port = 0;
    if (rc != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    }
    ip = text;
}

// One connection, plain or TLS, on a non-blocking socket. Every wait has a deadline: the head
// deadline while a request head is being read, else the I/O time limit from the wait's start.
class ConnectionStream : public httplib::Stream {
  public:
    ConnectionStream(int fd, SSL* ssl, const std::atomic<socket_t>& listening,
                     std::chrono::milliseconds ioTimeout)
        : fd_(fd), ssl_(ssl), listening_(listening), ioTimeout_(ioTimeout) {}

    bool is_readable() const override {
        return off_ < len_ || (ssl_ && SSL_pending(ssl_) > 0) || Wait(POLLIN, ReadDeadline());
    }
    bool is_writable() const override { return Wait(POLLOUT, Clock::now() + ioTimeout_); }

    ssize_t read(char* ptr, size_t size) override {
        if (off_ < len_) return Take(ptr, size);
        // Large reads (bodies) go straight to the caller's buffer; small ones (the head is
        // read byte by byte) are served from a buffer of our own.
        if (size >= sizeof buf_) return Receive(ptr, size);
        ssize_t n = Receive(buf_, sizeof buf_);
        if (n <= 0) return n;
        off_ = 0;
        len_ = static_cast<std::size_t>(n);
        return Take(ptr, size);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (size == 0) return 0;
        const auto deadline = Clock::now() + ioTimeout_;
        for (;;) {
            if (ssl_) {
                ERR_clear_error();
                int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
                if (n > 0) return n;
                short events = EventsFor(SSL_get_error(ssl_, n));
                if (events == 0 || !Wait(events, deadline)) return -1;
                continue;
            }
            ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !Wait(POLLOUT, deadline)) return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(fd_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(fd_, false, ip, port);
    }
    socket_t socket() const override { return fd_; }

    // Reads from now until EndHead belong to a request head, which must be complete by then.
    void StartHead(Clock::time_point deadline) { headDeadline_ = deadline; }
    void EndHead() { headDeadline_.reset(); }
    bool HeadTimedOut() const { return headTimedOut_; }

    // Waits until a next request begins; false when none comes within `limit`, the peer closed
    // the connection or the server stops.
    bool AwaitRequest(std::chrono::milliseconds limit) const {
        if (off_ < len_ || (ssl_ && SSL_pending(ssl_) > 0)) return true;
        return Wait(POLLIN, Clock::now() + limit);
    }

    // Waits until the socket is ready for `events`; false at the deadline or when the server
    // stops. Errors and a closed peer count as ready: the next call reports them.
    bool Wait(short events, Clock::time_point deadline) const {
        for (;;) {
            if (listening_ == INVALID_SOCKET) return false;
            auto now = Clock::now();
            if (now >= deadline) return false;
            auto slice = std::min<Clock::duration>(deadline - now, kStopCheck);
            int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count());
            pollfd p{fd_, events, 0};
            int rc = ::poll(&p, 1, ms);
            if (rc > 0) return true;
            if (rc < 0 && errno != EINTR) return false;
        }
    }

  private:
    Clock::time_point ReadDeadline() const {
        return headDeadline_ ? *headDeadline_ : Clock::now() + ioTimeout_;
    }

    ssize_t Take(char* ptr, size_t size) {
        size_t n = std::min(size, len_ - off_);
        std::memcpy(ptr, buf_ + off_, n);
        off_ += n;
        return static_cast<ssize_t>(n);
    }

    // Reads what is there (at least one byte), 0 at the end of the stream, -1 on an error or
    // when the deadline passes.
    ssize_t Receive(char* ptr, size_t size) {
        const auto deadline = ReadDeadline();
        for (;;) {
            short events = POLLIN;
            if (ssl_) {
                ERR_clear_error();
                int n = SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
                if (n > 0) return n;
                int err = SSL_get_error(ssl_, n);
                if (err == SSL_ERROR_ZERO_RETURN) return 0;
                events = EventsFor(err);
                if (events == 0) return -1;
            } else {
                ssize_t n = ::recv(fd_, ptr, size, 0);
                if (n >= 0) return n;
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
            }
            if (!Wait(events, deadline)) {
                if (headDeadline_ && Clock::now() >= *headDeadline_) headTimedOut_ = true;
                return -1;
            }
        }
    }

    int fd_;
    SSL* ssl_;
    const std::atomic<socket_t>& listening_;
    std::chrono::milliseconds ioTimeout_;
    std::optional<Clock::time_point> headDeadline_;
    bool headTimedOut_ = false;
    char buf_[16384];
    std::size_t off_ = 0, len_ = 0;
};

// Completes the TLS handshake by the deadline.
bool Handshake(SSL* ssl, const ConnectionStream& stream, Clock::time_point deadline) {
    for (;;) {
        ERR_clear_error();
        int rc = SSL_accept(ssl);
        if (rc == 1) return true;
        short events = EventsFor(SSL_get_error(ssl, rc));
        if (events == 0 || !stream.Wait(events, deadline)) return false;
    }
}

// The answer to a connection beyond the limit, sent without waiting (plain HTTP only).
void Refuse(int fd, bool tls) {
    if (!tls) {
        std::string body =
            ReplyText(ErrorReply(503, "too many open connections; try again shortly"));
        std::string answer =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
            std::to_string(body.size()) + "\r\nRetry-After: 1\r\nConnection: close\r\n\r\n" + body;
        [[maybe_unused]] ssize_t n =
            ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

}  // namespace

ConnectionServer::ConnectionServer(ConnectionLimits limits) : limits_(limits) {
    new_task_queue = [max = limits_.maxConnections] { return new ConnectionThreads(max); };
    // The library announces these in its Keep-Alive header and uses the count below.
    set_keep_alive_timeout(
        std::max<time_t>(1, std::chrono::ceil<std::chrono::seconds>(limits_.idleTimeout).count()));
    // A local server has no reason to end busy connections after a few requests.
    set_keep_alive_max_count(1000000);
}

ConnectionServer::~ConnectionServer() {
    if (tls_) SSL_CTX_free(tls_);
}

util::Status ConnectionServer::UseTls(const std::string& certFile, const std::string& keyFile) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    bool ok = ctx && SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1 &&
              SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) == 1 &&
              SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
              SSL_CTX_check_private_key(ctx) == 1;
    ERR_clear_error();
    if (!ok) {
        SSL_CTX_free(ctx);
        return util::Error{"cannot load the TLS certificate \"" + certFile + "\" and key \"" +
                           keyFile + "\""};
    }
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (tls_) SSL_CTX_free(tls_);
    tls_ = ctx;
    return std::nullopt;
}

bool ConnectionServer::process_and_close_socket(socket_t sock) {
    if (tRefuse) {
        Refuse(sock, tls_ != nullptr);
        return false;
    }
    Serve(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}

void ConnectionServer::Serve(socket_t sock) {
    const auto accepted = Clock::now();
    // Small answers go out at once: without this every answer after the first on a kept-alive
    // connection would wait for the client's delayed acknowledgement.
    int yes = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    int flags = fcntl(sock, F_GETFL, 0);
    if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) != 0) return;

    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(nullptr, &SSL_free);
    if (tls_) {
        ssl.reset(SSL_new(tls_));
        if (!ssl || SSL_set_fd(ssl.get(), sock) != 1) return;
    }
    ConnectionStream stream(sock, ssl.get(), svr_sock_, limits_.ioTimeout);
    if (ssl && !Handshake(ssl.get(), stream, accepted + limits_.headTimeout)) return;

    for (std::size_t served = 0; served < keep_alive_max_count_; ++served) {
        if (served == 0) {
            stream.StartHead(accepted + limits_.headTimeout);
        } else {
            if (!stream.AwaitRequest(limits_.idleTimeout)) break;
            stream.StartHead(Clock::now() + limits_.headTimeout);
        }
        bool closed = false;
        bool ok = process_request(stream, served + 1 == keep_alive_max_count_, closed,
                                  [&](httplib::Request&) { stream.EndHead(); });
        if (!ok || closed || stream.HeadTimedOut() || svr_sock_ == INVALID_SOCKET) break;
    }
    if (ssl) {
        ERR_clear_error();
        SSL_shutdown(ssl.get());
        ERR_clear_error();
    }
}

}  // namespace sim
