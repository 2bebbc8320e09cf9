#include "cmd/capabilities/capabilities_cmd.hpp"

#include "cmd/request_inputs.hpp"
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

std::unique_ptr<cli::Command> NewCmdCapabilities(const rest::Env& env) {
    auto cmd = NewCmdCapabilitiesSummary();
    cmd->run = [env](cli::Command& self, const cli::Args&) {
        rest::Request req =
            util::ValueOrFail(rest::NewCapabilitiesRequest(cmdcommon::TargetOf(self.Flags(), env)));
        rest::Response resp = util::ValueOrFail(rest::Call(req, env, self.Out()));
        if (rest::Print(resp, self.Out())) {
            rest::NameFailure(resp, env);
            util::Exit(1);
        }
    };
    assignFlags(*cmd);
    return cmd;
}

}  // namespace capabilitiescmd
