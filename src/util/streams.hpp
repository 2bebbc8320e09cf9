// The standard streams of one run. The entry point passes the process's streams; tests pass
// string streams so that a command can run in-process.
#pragma once

#include <iostream>

namespace util {

// Which of the standard streams are terminals. What the tool prints for a person (prompts,
// notices, a failure named where it is seen) depends on it; the entry point asks the system,
// tests say what they pretend.
struct Terminals {
    bool in = false;
    bool out = false;
    bool err = false;

    // Whether standard input, output and error of the process are terminals now.
    static Terminals OfProcess();
};

struct Streams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    // None unless said: string streams and the pipes of tests are no terminals.
    Terminals terminals{};

    static Streams Process() {
        return Streams{std::cin, std::cout, std::cerr, Terminals::OfProcess()};
    }
};

}  // namespace util
