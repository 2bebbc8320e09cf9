#include "cmd/complete_names.hpp"
#include "cmd/config/config_cmd.hpp"
#include "config/config.hpp"
#include "i18n/i18n.hpp"

namespace configcmd {

using i18n::T;

std::unique_ptr<cli::Command> NewCmdConfigSetDefault(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "set-default";
    cmd->shortDesc = T("Sets the default VRX server");
    cmd->longDesc = T(
        "Used to set the default VRX server from the list of registered servers.\nThis command "
        "has to be used with the --name or -n flag, for example:\n\tvrx-client config set-default "
        "--name <server-name>\n\tvrx-client config set-default -n <server-name>");
    cmd->run = [env](cli::Command& self, const cli::Args&) {
        std::string name = util::ValueOrFail(self.Flags().GetString("name"));
        util::FailOnError(Shown(RunConfig(env).SetDefaultServer(name)));
        self.Out() << T("Default server is now set to: %s", RegistryText(name)) << "\n";
    };
    assignSetDefaultFlags(*cmd);
    cmd->RegisterFlagCompletion("name", completenames::ServerNames);
    return cmd;
}

}  // namespace configcmd
