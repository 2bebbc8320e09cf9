#include "cmd/capabilities/capabilities_cmd.hpp"

#include "i18n/i18n.hpp"

namespace capabilitiescmd {

std::unique_ptr<cli::Command> NewCmdCapabilities() {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "capabilities";
    cmd->shortDesc = i18n::T("Displays the capabilities of the VRX client tool");
    return cmd;
}

}  // namespace capabilitiescmd
