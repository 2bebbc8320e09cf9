// The standard streams of one run. The entry point passes the process's streams; tests pass
// string streams so that a command can run in-process.
#pragma once

#include <iostream>

namespace util {

struct Streams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;

    static Streams Process() { return Streams{std::cin, std::cout, std::cerr}; }
};

}  // namespace util
