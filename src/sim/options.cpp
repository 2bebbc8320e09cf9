/*
 * Turns the arguments of vrx-sim into an Options value and supplies its help text. ParseOptions
 * walks the arguments once. The three flags set booleans, and every other argument must be one of
 * the valued options. Each value is checked by a helper (ParsePort, ParseDelay or a rule parser)
 * before it is stored. The first bad argument ends the parse with an error, and the certificate
 * and key pair is checked only after the loop.
 */
#include "sim/options.hpp"

#include <charconv>
#include <cmath>
#include <optional>

namespace sim {
namespace {

// One day in seconds, the upper bound of --delay.
constexpr double kMaxDelaySeconds = 24 * 60 * 60;

// The whole string must be a decimal number from 0 to 65535: "8080x" fails the end check, "-1"
// parses but fails the range, and "+1" does not parse.
std::optional<int> ParsePort(const std::string& s) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < 0 || v > 65535) {
        return std::nullopt;
    }
    return v;
}

std::optional<std::chrono::milliseconds> ParseDelay(const std::string& s) {
    double v = 0;
    // The fixed format takes no exponent, so "1e3" stops at the "e" and fails the end check.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) ||
        v < 0 || v > kMaxDelaySeconds) {
        return std::nullopt;
    }
    // Rounded to whole milliseconds: "2.5" gives 2500 ms, and "0.0004" gives 0 ms.
    return std::chrono::milliseconds(static_cast<long long>(std::llround(v * 1000)));
}

}  // namespace

// Every check returns at once, so no argument after the first error is looked at.
util::Result<Options> ParseOptions(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Flags take no value; "--help=1" is split below into "--help" and "1" and so is reported
        // as an unknown option.
        if (arg == "-h" || arg == "--help") {
            o.help = true;
            continue;
        }
        if (arg == "--version") {
            o.version = true;
            continue;
        }
        if (arg == "--quiet" || arg == "-q") {
            o.quiet = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Only an argument starting with "--" is split, and only at its first "=":
        // "--access-key=a=b" gives the value "a=b", while "-p=1" stays whole and is unknown.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        static const char* const kWithValue[] = {"--address",  "--port",   "--access-key",
                                                 "--delay",    "--fail",   "--late",
                                                 "--tls-cert", "--tls-key"};
        bool known = false;
        for (const char* k : kWithValue) known = known || name == k;
        // Plain words and single-dash arguments other than -h and -q also end here.
        if (!known) return util::Error{"unknown option \"" + name + "\""};
        if (!value) {
            if (i + 1 >= args.size()) return util::Error{"option " + name + " needs a value"};
            // The next argument is taken whatever it looks like, so "--access-key --port" makes
            // "--port" the key.
            value = args[++i];
        }
        const std::string& v = *value;
        if (name == "--address") {
            if (v.empty()) return util::Error{"--address needs a host"};
            o.address = v;
        } else if (name == "--port") {
            auto port = ParsePort(v);
            if (!port)
                return util::Error{"--port needs a number from 0 to 65535, not \"" + v + "\""};
            o.port = *port;
        } else if (name == "--access-key") {
            if (v.empty()) return util::Error{"--access-key must not be empty"};
            o.accessKey = v;
        } else if (name == "--delay") {
            auto delay = ParseDelay(v);
            if (!delay) {
                return util::Error{"--delay needs a number of seconds from 0 to 86400, not \"" + v +
                                   "\""};
            }
            o.delay = *delay;
        } else if (name == "--fail") {
            auto rule = ParseFaultRule(v);
            // The rule parser's own error is returned unchanged.
            if (!rule) return rule.error();
            o.failures.push_back(std::move(*rule));
        } else if (name == "--late") {
            auto rule = ParseLateRule(v);
            if (!rule) return rule.error();
            o.lateAnswers.push_back(std::move(*rule));
        } else if (name == "--tls-cert") {
            // Only the paths are stored here; the files are not opened.
            o.tlsCert = v;
        } else if (name == "--tls-key") {
            o.tlsKey = v;
        }
    }
    // Both or neither: "--tls-cert c.pem" alone fails, and so does an empty "--tls-cert=" next to
    // a key.
    if (o.tlsCert.empty() != o.tlsKey.empty()) {
        return util::Error{"--tls-cert and --tls-key go together"};
    }
    return o;
}

// RunProgram prints this on standard output for --help and on standard error after a parse error.
std::string Usage() {
    return R"(Usage: vrx-sim [options]

A local emulator of the deployment server's REST API, for trying vrx-client and scripts
offline. It serves the API below /api/ (for example /api/v1/healthz) and keeps applications
and versions in memory only. Every request needs basic authorisation as user "admin" with the
access key. Once listening it prints "listening on URL" on standard output.

Options:
  --address HOST        address to listen on (default 127.0.0.1)
  --port N              port to listen on; 0 picks a free one (default 8080)
  --access-key KEY      the access key; when not given, the environment variable
                        VRX_SIM_ACCESS_KEY is read (preferred: a key given as an option
                        shows in process listings); without either a random key is
                        generated and printed as "access key: KEY"
  --delay SECONDS       duration of each lifecycle step, decimals allowed; 0 makes every
                        build and deployment finish at once (default 3)
  --fail METHOD:PATH-PATTERN:STATUS[:COUNT]
                        answer the next COUNT (default: all) matching requests with
                        STATUS (200 to 599) and a JSON error body; METHOD is an HTTP
                        method or *, PATH-PATTERN a pattern over the path below /api/
                        where * matches any characters and ? one character; repeatable,
                        the first rule that matches and is not used up applies
  --late METHOD:PATH-PATTERN:SECONDS[:COUNT]
                        answer the next COUNT (default: all) matching requests
                        SECONDS late (0 to 86400, decimals allowed), after the
                        whole request has been read; the answer is the one the
                        request would have had; repeatable like --fail
  --tls-cert FILE       serve HTTPS with this PEM certificate (needs --tls-key)
  --tls-key FILE        the PEM private key of --tls-cert
  -q, --quiet           do not log requests on standard error
  --version             print the version and exit
  -h, --help            print this help and exit

Lifecycle: a version built from an image tag goes "Pending", "Building", "Ready", one step
each; an archive (blob) version stays "AwaitingUpload" until its archive is uploaded. A
version whose name or container tag contains "fail-build" ends in "BuildFailed". An
application with a ready active version goes "Deploying" for one step, then "Running", and
only then lists its endpoints; one whose name contains "fail-deploy" ends in "DeployFailed".
An application deleted without force shows "Deleting" for one step before it is gone.

Stop it with Ctrl-C (SIGINT) or SIGTERM. Exit status: 0 after a stop, 1 when it cannot
serve, 2 for a wrong command line.
)";
}

}  // namespace sim
