// The vrx-sim program: command line, start-up lines, serving until a stop signal.
#pragma once

#include <string>
#include <vector>

namespace sim {

// Runs the program with the arguments after its name; returns the exit status. Blocks SIGINT
// and SIGTERM in the calling thread (and so in every thread it starts) and stops on either.
int RunProgram(const std::vector<std::string>& args);

}  // namespace sim
