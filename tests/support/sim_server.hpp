// Test support: the local server emulator (vrx-sim) started as a child process on a free
// loopback port, for tests that need a server to talk to.
//
// A test executable that uses it must be built after vrx-sim: call vrx_use_sim(<test>) in its
// CMakeLists.txt.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "process.hpp"

namespace testsupport {

struct SimOptions {
    // Extra command-line options, for example {"--delay", "0.2"} or
    // {"--fail", "POST:v1/application:500:1"}. They come after the defaults and so override
    // them.
    std::vector<std::string> args;
    // Each lifecycle step, in seconds (default: every build and deployment finishes at once).
    std::string delay = "0";
    // Request log on the test's standard error.
    bool log = false;
};

class SimServer {
  public:
    // Starts the emulator with a fresh random access key (handed over through the environment)
    // and waits for its address line; throws std::runtime_error when it does not come up.
    explicit SimServer(SimOptions opts = {});
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // "http://127.0.0.1:PORT": the address to register (the API lies below Url() + "/api").
    const std::string& Url() const { return url_; }
    // The access key of user "admin".
    const std::string& Key() const { return key_; }
    int Port() const { return port_; }
    // Stops it with SIGTERM; returns its exit status.
    int Stop();

  private:
    std::string key_;
    std::string url_;
    int port_ = 0;
    std::unique_ptr<Background> proc_;
};

}  // namespace testsupport
