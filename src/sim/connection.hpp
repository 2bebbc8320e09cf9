// The emulator's handling of connections: each accepted connection gets a thread of its own
// (up to a limit; more are refused at once), a deadline for every request head, a short idle
// time before a kept-alive connection is closed, and optionally TLS. Requests themselves are
// parsed, routed and answered by the HTTP library's server.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "util/error.hpp"

namespace sim {

struct ConnectionLimits {
    // A whole request head (request line and headers) must arrive within this, counted from the
    // connection's acceptance for its first request and from the first byte for later ones.
    std::chrono::milliseconds headTimeout{5000};
    // A kept-alive connection with no next request for this long is closed.
    std::chrono::milliseconds idleTimeout{2000};
    // Each wait while reading a body or writing an answer.
    std::chrono::milliseconds ioTimeout{10000};
    // Open connections at most; the next ones are answered 503 and closed at once.
    std::size_t maxConnections = 512;
};

class ConnectionServer : public httplib::Server {
  public:
    explicit ConnectionServer(ConnectionLimits limits);
    ~ConnectionServer() override;

    // Serves HTTPS with the PEM certificate (chain) and private key from these files.
    util::Status UseTls(const std::string& certFile, const std::string& keyFile);

  private:
    bool process_and_close_socket(socket_t sock) override;
    void Serve(socket_t sock);

    ConnectionLimits limits_;
    SSL_CTX* tls_ = nullptr;
};

}  // namespace sim
