// The entry point: runs the command line and ends with the run's exit status.
#include <string>
#include <vector>

#include "cmd/root.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return rootcmd::RunVrxClient(args, util::Streams::Process());
}
