/*
 * Starts the emulator as a Background child on port 0, passing a random key through the
 * environment. It then reads its output until the "listening on " line and takes the URL and port
 * from it.
 */
#include "sim_server.hpp"

#include <signal.h>

#include <random>
#include <stdexcept>

#ifndef VRX_SIM_PATH
#error "VRX_SIM_PATH must name the vrx-sim executable"
#endif

namespace testsupport {
namespace {

std::string RandomKey() {
    std::random_device rd;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    // 40 hexadecimal characters from std::random_device.
    for (int i = 0; i < 40; ++i) key += kHex[rd() % 16];
    return key;
}

}  // namespace

SimServer::SimServer(SimOptions opts) : key_(RandomKey()) {
    std::vector<std::string> argv = {VRX_SIM_PATH, "--address", "127.0.0.1", "--port",
                                     "0",          "--delay",   opts.delay};
    if (!opts.log) argv.push_back("--quiet");
    argv.insert(argv.end(), opts.args.begin(), opts.args.end());
    ProcOptions popts;
    popts.env["VRX_SIM_ACCESS_KEY"] = key_;
    proc_ = std::make_unique<Background>(argv, popts);

    const std::string prefix = "listening on ";
    for (;;) {
        // Other lines are skipped; an empty read (after 15 seconds, or at end of output) means the
        // emulator did not start.
        std::string line = proc_->ReadLine(15000);
        if (line.empty()) throw std::runtime_error("vrx-sim did not start (" VRX_SIM_PATH ")");
        if (line.rfind(prefix, 0) != 0) continue;
        url_ = line.substr(prefix.size());
        auto colon = url_.rfind(':');
        port_ = colon == std::string::npos ? 0 : std::stoi(url_.substr(colon + 1));
        break;
    }
}

SimServer::~SimServer() = default;

int SimServer::Stop() { return proc_->Stop(SIGTERM); }

}  // namespace testsupport
