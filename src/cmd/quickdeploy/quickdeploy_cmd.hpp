// The `quickdeploy` command: creates an application, its version "latest" from an image tag or
// an archive, waits until the version is built, activates it, waits until the application runs
// and its endpoints are ready, and prints them.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "cli/command.hpp"
#include "rest/env.hpp"

namespace quickdeploycmd {

// The limits of the waits for the application running and for its endpoints when --timeout was
// not given (the version's build waits up to rest::kDefaultVersionWaitSeconds).
inline constexpr std::int64_t kRunningWaitSeconds = 7200;
inline constexpr std::int64_t kEndpointWaitSeconds = 180;

// The `quickdeploy` command with only its use line and short description, as the root lists it
// before the whole group is needed.
std::unique_ptr<cli::Command> NewCmdQuickdeploySummary();
std::unique_ptr<cli::Command> NewCmdQuickdeploy(const rest::Env& env);

// Registers the command's flags and marks the hidden ones.
void assignQuickdeployFlags(cli::Command& cmd);

// `count` characters drawn uniformly from the digits and the lower-case letters.
std::string randSeq(int count, std::mt19937_64& generator);

// What the endpoint wait reads from the application's active-version info.
struct ApplicationInfo {
    std::string Name;
    std::string Status;
    std::vector<std::string> SignallingServer;  // "signallingServer"."urls"
    std::vector<std::string> Frontend;          // "httpServer"."urls"
};

// Decodes an info reply; member names match without regard to letter case. Null gives an empty
// record; anything that is not such an object is the decoder's error.
util::Result<ApplicationInfo> DecodeApplicationInfo(std::string_view body);

}  // namespace quickdeploycmd
