// What the request layer takes from the outside world, in a header of its own so that command
// declarations name it without pulling in the request layer.
#pragma once

namespace http {
class Client;
Client& DefaultClient();
}  // namespace http

namespace util {
class Clock;
Clock& SystemClock();
}  // namespace util

namespace rest {

// The HTTP client that sends requests and the clock that paces waits. The program uses the
// defaults; tests hand in a fake client (no network) and a manual clock (no real sleeping).
struct Env {
    http::Client* client = &http::DefaultClient();
    util::Clock* clock = &util::SystemClock();
};

}  // namespace rest
