#include "cmd/config/config_cmd.hpp"

#include "i18n/i18n.hpp"

namespace configcmd {

std::unique_ptr<cli::Command> NewCmdConfig() {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "config";
    cmd->shortDesc = i18n::T("Configures and displays the list of VRX servers");
    return cmd;
}

}  // namespace configcmd
