/*
 * Runs vrx-sim: it parses the options, answers --help and --version, and picks the access key. It
 * then blocks the stop signals and binds and starts an Emulator. Finally it waits for SIGINT or
 * SIGTERM, checking every 200 ms that the server still serves.
 */
#include "sim/program.hpp"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "sim/auth.hpp"
#include "sim/options.hpp"
#include "sim/server.hpp"

#ifndef VRX_VERSION
#define VRX_VERSION "unknown"
#endif

namespace sim {
namespace {

bool IsLoopback(const std::string& host) {
    return host.rfind("127.", 0) == 0 || host == "::1" || host == "localhost";
}

}  // namespace

int RunProgram(const std::vector<std::string>& args) {
    auto parsed = ParseOptions(args);
    if (!parsed) {
        std::cerr << "Error: " << parsed.error().message << "\n\n" << Usage();
        return 2;
    }
    Options opts = std::move(*parsed);
    if (opts.help) {
        std::cout << Usage();
        return 0;
    }
    if (opts.version) {
        std::cout << "vrx-sim " << VRX_VERSION << "\n";
        return 0;
    }

    bool generated = false;
    if (opts.accessKey.empty()) {
        const char* env = std::getenv(kAccessKeyEnv);
        // An empty variable counts as unset.
        if (env && *env) {
            opts.accessKey = env;
        } else {
            auto key = GenerateAccessKey();
            if (!key) {
                std::cerr << "Error: " << key.error().message << "\n";
                return 1;
            }
            opts.accessKey = std::move(*key);
            generated = true;
        }
    }

    // Signals are taken by sigtimedwait below; blocked here, every server thread inherits that.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Ignored so that writing to a client that has gone away fails with an error instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);

    ServerSettings settings;
    settings.accessKey = opts.accessKey;
    settings.step = opts.delay;
    settings.failures = opts.failures;
    settings.lateAnswers = opts.lateAnswers;
    settings.tlsCert = opts.tlsCert;
    settings.tlsKey = opts.tlsKey;
    Emulator emulator(std::move(settings), opts.quiet ? nullptr : &std::cerr);
    // Bound before the lines are printed, so that with --port 0 the URL shows the port actually
    // picked.
    if (auto err = emulator.Bind(opts.address, opts.port)) {
        std::cerr << "Error: " << err->message << "\n";
        return 1;
    }
    if (opts.tlsCert.empty() && !IsLoopback(opts.address)) {
        std::cerr << "Warning: serving plain HTTP on " << opts.address
                  << "; credentials cross the network unencrypted (use --tls-cert and --tls-key)\n";
    }
    if (generated) std::cout << "access key: " << opts.accessKey << "\n";
    // std::endl flushes, so a process reading standard output sees the line at once.
    std::cout << "listening on " << emulator.Url() << std::endl;

    if (auto err = emulator.Start()) {
        std::cerr << "Error: " << err->message << "\n";
        return 1;
    }
    const timespec tick{0, 200 * 1000 * 1000};
    for (;;) {
        // Returns the signal, or -1 when the 200 ms tick passes without one.
        int sig = sigtimedwait(&stopSignals, nullptr, &tick);
        if (sig == SIGINT || sig == SIGTERM) break;
        // EAGAIN is the timeout and EINTR an interruption; any other failure leaves the loop and
        // stops the server as a signal would.
        if (sig < 0 && errno != EAGAIN && errno != EINTR) break;
        if (!emulator.Serving()) {
            std::cerr << "Error: the server stopped unexpectedly\n";
            return 1;
        }
    }
    emulator.Stop();
    if (!opts.quiet) std::cerr << "stopped\n";
    return 0;
}

}  // namespace sim
