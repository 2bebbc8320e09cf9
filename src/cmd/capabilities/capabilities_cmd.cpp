/*
 * Builds the `capabilities` command. The summary form holds only the use line and description. The
 * full form adds the target flags and a run: it reads the target, sends a capabilities request
 * there and prints the reply.
 */
#include "cmd/capabilities/capabilities_cmd.hpp"

#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "cmd/target_flags.hpp"
#include "i18n/i18n.hpp"
#include "rest/capabilities.hpp"
#include "rest/print.hpp"
#include "rest/rest.hpp"

namespace capabilitiescmd {

using i18n::T;

void assignFlags(cli::Command& cmd) {
    cmdcommon::AddTargetFlags(
        cmd.Flags(), {.dryRun = T("Output the JSON payload of the command without executing it"),
                      .allServers = T("Run command on all servers registered"),
                      .server = T("Run command on a specific server")});
}

std::unique_ptr<cli::Command> NewCmdCapabilitiesSummary() {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "capabilities";
    cmd->shortDesc = T("Displays the capabilities of the VRX client tool");
    return cmd;
}

util::Result<CapabilitiesOptions> ReadCapabilities(const cli::FlagSet& flags,
                                                   const rest::Env& env) {
    // Only the target is read; the command takes no other input.
    return CapabilitiesOptions{cmdcommon::TargetOf(flags, env)};
}

cli::Outcome RunCapabilities(const CapabilitiesOptions& options, const rest::Env& env,
                             util::Streams io) {
    // Whether this goes to one server, to all registered servers or only shows the payload is
    // settled by the target that TargetOf read.
    return cmdcommon::SendAndPrint(rest::NewCapabilitiesRequest(options.target), env, io.out);
}

std::unique_ptr<cli::Command> NewCmdCapabilities(const rest::Env& env) {
    auto cmd = NewCmdCapabilitiesSummary();
    cmd->runOutcome =
        cmdcommon::RunStep<CapabilitiesOptions>(env, ReadCapabilities, RunCapabilities);
    assignFlags(*cmd);
    return cmd;
}

}  // namespace capabilitiescmd
