// The emulated deployment server: its REST interface below "/api/" over HTTP or HTTPS.
#pragma once

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim/connection.hpp"
#include "sim/faults.hpp"
#include "util/error.hpp"

namespace sim {

struct ServerSettings {
    std::string accessKey;                 // password of user "admin"; must not be empty
    std::chrono::milliseconds step{3000};  // duration of one lifecycle step
    std::vector<FaultRule> failures;       // injected failures, first match wins
    std::vector<FaultRule> lateAnswers;    // answers held back (FaultRule::late), first match wins
    std::string tlsCert;                   // PEM files; both empty for plain HTTP
    std::string tlsKey;
    ConnectionLimits connections;  // time limits and the most open connections
};

class Emulator {
  public:
    // `log` receives one line per request (method, path, status, duration); nullptr for none.
    // It must outlive the emulator. The access key never reaches it.
    Emulator(ServerSettings settings, std::ostream* log);
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // Binds to host:port (port 0: a free one) and starts listening; connections wait until
    // Start. Fails when the address cannot be bound or the TLS files cannot be loaded.
    util::Status Bind(const std::string& host, int port);
    // Serves on background threads; returns once requests are being answered.
    util::Status Start();
    // Whether it still serves (false after Stop, or when serving ended by itself).
    bool Serving() const;
    // Stops serving and waits for the threads. Safe to call more than once.
    void Stop();

    int Port() const;
    // "http://127.0.0.1:PORT" (or https, and a bracketed IPv6 host).
    std::string Url() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
