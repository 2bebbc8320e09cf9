#include "cmd/capabilities/capabilities_cmd.hpp"

#include "i18n/i18n.hpp"
#include "rest/capabilities.hpp"
#include "rest/rest.hpp"

namespace capabilitiescmd {

using i18n::T;

void assignFlags(cli::Command& cmd) {
    auto& f = cmd.Flags();
    f.Bool("all-servers", "", false, T("Run command on all servers registered"));
    f.String("server", "", "", T("Run command on a specific server"));
    f.Bool("dry-run", "d", false, T("Output the JSON payload of the command without executing it"));
}

std::unique_ptr<cli::Command> NewCmdCapabilities() {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "capabilities";
    cmd->shortDesc = T("Displays the capabilities of the VRX client tool");
    cmd->run = [](cli::Command& self, const cli::Args&) {
        rest::Request req = rest::NewCapabilitiesRequest(self.Flags());
        rest::Response resp = util::ValueOrFail(rest::Call(req, self.Out()));
        rest::Print(resp, self.Out());
    };
    assignFlags(*cmd);
    return cmd;
}

}  // namespace capabilitiescmd
