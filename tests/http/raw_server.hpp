// A minimal HTTP/1.1 server on 127.0.0.1 with byte-level control over the answer, for tests. It
// serves one request per connection and closes it; every request is recorded as received.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testhttp {

struct RawRequest {
    std::string requestLine;  // "GET /x HTTP/1.1"
    std::string method;
    std::string target;  // as written on the request line (absolute form through a proxy)
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // de-chunked
    bool chunked = false;

    // The first header named `name` (case-insensitive), or nullptr.
    const std::string* Header(const std::string& name) const;
};

class RawServer {
  public:
    // Returns the complete answer bytes for a request.
    using Handler = std::function<std::string(const RawRequest&)>;

    // How a connection is served; the defaults read the whole request, send the answer at once,
    // close the writing side and read what the client still sends (up to 1 MiB).
    struct Options {
        // When false the answer goes out right after the request head, before any byte of the
        // body is read (the recorded request has no body); what follows is read and dropped.
        bool readBody = true;
        // Sends the answer in pieces of this many bytes with `pause` after each (0: at once).
        std::size_t piece = 0;
        std::chrono::milliseconds pause{0};
        // When true the connection stays open after the answer until the client closes it.
        bool holdOpen = false;
    };

    explicit RawServer(Handler handler) : RawServer(std::move(handler), Options{}) {}
    RawServer(Handler handler, Options options);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<RawRequest> Requests() const;

    // An answer with the given status line tail ("200 OK"), headers and body; adds
    // Content-Length and "Connection: close".
    static std::string Reply(const std::string& status, const std::string& body,
                             const std::vector<std::string>& headers = {});

  private:
    void run();
    void serve(int fd);

    Handler handler_;
    Options options_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mu_;
    std::vector<RawRequest> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
int UnusedPort();

// A socket that listens on 127.0.0.1 but never accepts: connections complete at the TCP level
// and then hear nothing.
class SilentListener {
  public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace testhttp
