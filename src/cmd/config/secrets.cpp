// Keeping secrets out of what the config commands print and read: passwords in addresses, and
// access keys given on standard input instead of the command line.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <istream>
#include <iterator>
#include <ostream>
#include <string>

#include "cmd/config/config_cmd.hpp"
#include "i18n/i18n.hpp"
#include "util/url.hpp"
#include "util/utf8.hpp"

namespace configcmd {

using i18n::T;

std::string RedactAddress(std::string_view address) { return util::RedactURL(address); }

bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const util::Rune r = util::DecodeRune(s, i);
        if (!r.valid) return false;
        i += r.size;
    }
    return true;
}

namespace {

// Turning echo off while a key is typed on a terminal, and back on at every exit: by the
// guard's destructor on return and unwinding, by a signal handler when a signal ends the run
// (Ctrl-C). The handler can reach only static storage; it is set while a guard lives.
constexpr int kRestoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct termios echoSaved;
struct sigaction previousActions[std::size(kRestoredSignals)];
volatile sig_atomic_t echoOff = 0;

// Async-signal-safe: puts the terminal back, the signal's earlier action in place, and sends
// the signal again, so that it ends the run as it would have.
extern "C" void RestoreEchoAndReraise(int sig) {
    if (echoOff) ::tcsetattr(STDIN_FILENO, TCSANOW, &echoSaved);
    echoOff = 0;
    for (std::size_t i = 0; i < std::size(kRestoredSignals); ++i) {
        if (kRestoredSignals[i] == sig) ::sigaction(sig, &previousActions[i], nullptr);
    }
    ::raise(sig);
}

class EchoOff {
  public:
    EchoOff() {
        struct termios quiet;
        if (::tcgetattr(STDIN_FILENO, &echoSaved) != 0) return;
        quiet = echoSaved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        struct sigaction action {};
        action.sa_handler = RestoreEchoAndReraise;
        ::sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kRestoredSignals); ++i) {
            ::sigaction(kRestoredSignals[i], &action, &previousActions[i]);
        }
        echoOff = 1;
        if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) echoOff = 0;
        active_ = true;
    }
    ~EchoOff() {
        if (!active_) return;
        if (echoOff) ::tcsetattr(STDIN_FILENO, TCSANOW, &echoSaved);
        echoOff = 0;
        for (std::size_t i = 0; i < std::size(kRestoredSignals); ++i) {
            ::sigaction(kRestoredSignals[i], &previousActions[i], nullptr);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    bool active_ = false;
};

}  // namespace

util::Result<std::string> ReadAccessKeyFrom(std::istream& in, std::ostream& prompt, bool terminal) {
    if (!terminal) return ReadAccessKey(in);
    auto key = [&] {
        EchoOff quiet;  // before the prompt, so that nothing typed after it shows
        prompt << T("Access key: ") << std::flush;
        return ReadAccessKey(in);
    }();
    prompt << "\n" << std::flush;  // the line end typed was not shown
    return key;
}

util::Result<std::string> ReadAccessKey(std::istream& in) {
    std::string key;
    char c = 0;
    while (in.get(c) && c != '\n') {
        if (key.size() == kMaxAccessKeyInput) {
            return util::Error{T("the access key on standard input is longer than %s bytes",
                                 std::to_string(kMaxAccessKeyInput))};
        }
        key += c;
    }
    if (!key.empty() && key.back() == '\r') key.pop_back();
    if (key.empty()) return util::Error{T("no access key was read from standard input")};
    return key;
}

}  // namespace configcmd
