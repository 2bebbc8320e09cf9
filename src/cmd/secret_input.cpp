#include "cmd/secret_input.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <iterator>
#include <variant>

#include "i18n/i18n.hpp"

namespace cmdcommon {

using i18n::T;

namespace {

// Turning echo off while a secret is typed on a terminal, and back on at every exit: by the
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

util::Result<std::string> ReadSecretLine(std::istream& in, const SecretTexts& texts) {
    std::string secret;
    char c = 0;
    while (in.get(c) && c != '\n') {
        if (secret.size() == kMaxSecretInput) return util::Error{texts.tooLong};
        secret += c;
    }
    if (!secret.empty() && secret.back() == '\r') secret.pop_back();
    if (secret.empty()) return util::Error{texts.none};
    return secret;
}

util::Result<std::string> ReadSecret(std::istream& in, std::ostream& prompt, bool terminal,
                                     const SecretTexts& texts) {
    if (!terminal) return ReadSecretLine(in, texts);
    auto secret = [&] {
        EchoOff quiet;  // before the prompt, so that nothing typed after it shows
        prompt << texts.prompt << std::flush;
        return ReadSecretLine(in, texts);
    }();
    prompt << "\n" << std::flush;  // the line end typed was not shown
    return secret;
}

util::Status OneFlagReadsInput(const cli::FlagSet& flags, std::span<const std::string_view> names) {
    std::vector<std::string> reading;
    for (std::string_view name : names) {
        const std::string flag(name);
        if (!flags.Changed(flag)) continue;
        auto value = flags.GetString(flag);
        if (value && *value == kFromInput) reading.push_back("--" + flag);
    }
    if (reading.size() < 2) return std::nullopt;
    return util::Error{
        T("only one flag can read standard input, but %s and %s are both given as "
          "\"-\"",
          reading[0], reading[1])};
}

util::Status ReadPasswordInput(PayloadValues& values, std::span<const std::string_view> names,
                               cli::Command& cmd) {
    std::optional<std::string> password;
    for (std::string_view name : names) {
        auto it = values.find(std::string(name));
        if (it == values.end()) continue;
        const std::string* text = std::get_if<std::string>(&it->second);
        if (text == nullptr || *text != kFromInput) continue;
        if (!password) {
            const SecretTexts texts{T("Password: "), T("no password was read from standard input"),
                                    T("the password on standard input is longer than %s bytes",
                                      std::to_string(kMaxSecretInput))};
            auto read = ReadSecret(cmd.In(), cmd.Err(), cmd.Terminals().in, texts);
            if (!read) return read.error();
            password = std::move(read).value();
        }
        it->second = *password;
    }
    return std::nullopt;
}

}  // namespace cmdcommon
