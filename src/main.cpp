// The entry point: runs the command line and ends with the run's exit status.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cmd/root.hpp"
#include "util/fd_stream.hpp"

int main(int argc, char** argv) {
    // A reader that goes away (`vrx-client ... | head -1`) makes writes on standard output fail
    // with EPIPE instead of killing the process between two steps of a deploy; the run notices
    // the failed write, finishes or stops at a step boundary and says so.
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    util::FdOStream out(STDOUT_FILENO);
    return rootcmd::RunVrxClient(
        args, util::Streams{std::cin, out, std::cerr, util::Terminals::OfProcess()});
}
