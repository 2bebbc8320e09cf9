// vrx-sim: a local emulator of the deployment server's REST API.
#include <string>
#include <vector>

#include "sim/program.hpp"

int main(int argc, char** argv) {
    return sim::RunProgram(std::vector<std::string>(argv + 1, argv + argc));
}
