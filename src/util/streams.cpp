/*
 * Asks the system whether each of the three standard descriptors is a terminal.
 */
#include "util/streams.hpp"

#include <unistd.h>

namespace util {

Terminals Terminals::OfProcess() {
    return Terminals{::isatty(STDIN_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1,
                     ::isatty(STDERR_FILENO) == 1};
}

}  // namespace util
