// The command line of vrx-sim.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "sim/faults.hpp"
#include "util/error.hpp"

namespace sim {

// Environment variable holding the access key, so that it need not show in process listings.
inline constexpr const char* kAccessKeyEnv = "VRX_SIM_ACCESS_KEY";

struct Options {
    std::string address = "127.0.0.1";
    int port = 8080;
    std::string accessKey;  // empty: from the environment, else generated
    std::chrono::milliseconds delay{3000};
    std::vector<FaultRule> failures;
    std::vector<FaultRule> lateAnswers;
    std::string tlsCert;
    std::string tlsKey;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Parses the arguments after the program name. Options take their value as the next argument
// or after "=" (--port=0); a repeated option keeps its last value, except --fail and --late,
// which add a rule each time. Errors name the offending argument.
util::Result<Options> ParseOptions(const std::vector<std::string>& args);

// The help text (also shown, on standard error, after a usage error).
std::string Usage();

}  // namespace sim
