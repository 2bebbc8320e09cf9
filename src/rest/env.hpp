// What the request layer takes from the outside world, in a header of its own so that command
// declarations name it without pulling in the request layer.
#pragma once

#include <iosfwd>

namespace http {
class Client;
Client& DefaultClient();
}  // namespace http

namespace util {
class Clock;
Clock& SystemClock();
}  // namespace util

namespace config {
class Configuration;
}  // namespace config

namespace rest {

// What one run of the tool works with. The HTTP client that sends requests and the clock that
// paces waits: the program uses the defaults; tests hand in a fake client (no network) and a
// manual clock (no real sleeping). The configuration is the run's own: the root command gives
// each run one, which its initialisation fills from the file before any command step, so that
// nothing of one run's registry outlives it or reaches another run in the same process.
struct Env {
    http::Client* client = &http::DefaultClient();
    util::Clock* clock = &util::SystemClock();
    config::Configuration* config = nullptr;
    // Where a failed answer, whose record goes to standard output, is also named in one line
    // (rest::NameFailure): standard error when standard output goes elsewhere (a file, a pipe)
    // and standard error is a terminal, so that `> file` at a terminal does not hide a failure.
    // Null otherwise: both are terminals and the record shows, or neither is and a script reads
    // the record.
    std::ostream* failureLines = nullptr;
};

}  // namespace rest
