#include "cmd/config/config_cmd.hpp"

#include "i18n/i18n.hpp"

namespace configcmd {

using i18n::T;

std::unique_ptr<cli::Command> NewCmdConfigSummary() {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "config";
    cmd->shortDesc = T("Configures and displays the list of VRX servers");
    return cmd;
}

std::unique_ptr<cli::Command> NewCmdConfig(const rest::Env& env) {
    auto cmd = NewCmdConfigSummary();
    cmd->longDesc = T(
        "Used to configure and display the list of REST API Corvanta servers stored in the "
        "tool.\nTo view details of the default server:\n\tvrx-client config view\n\nTo get a list "
        "of all available VRX servers:\n\tvrx-client config list\n\nTo set a default VRX server "
        "from the list:\n\tvrx-client config set-default --name <server-name>\n\nTo add a new VRX "
        "server to the list: \n\tvrx-client config add --name <server-name> --address <address> "
        "--access-key <access-key>\n\nTo delete an VRX server from the list:\n\tvrx-client config "
        "delete --name <server-name>");
    cmd->run = [](cli::Command& self, const cli::Args& args) {
        if (args.empty()) self.Out() << self.HelpString();
    };
    cmd->AddCommand(NewCmdConfigAdd(env));
    cmd->AddCommand(NewCmdConfigDelete(env));
    cmd->AddCommand(NewCmdConfigList(env));
    cmd->AddCommand(NewCmdConfigSetDefault(env));
    cmd->AddCommand(NewCmdConfigView(env));
    return cmd;
}

config::Configuration& RunConfig(const rest::Env& env) {
    if (!env.config) util::Fail("no configuration was loaded for this run");
    return *env.config;
}

}  // namespace configcmd
