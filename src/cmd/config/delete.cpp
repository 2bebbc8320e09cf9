#include "cmd/complete_names.hpp"
#include "cmd/config/config_cmd.hpp"
#include "config/config.hpp"
#include "i18n/i18n.hpp"

namespace configcmd {

using i18n::T;

std::unique_ptr<cli::Command> NewCmdConfigDelete(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "delete";
    cmd->shortDesc = T("Deletes a registered VRX server");
    cmd->longDesc =
        T("Use this command to delete a registered VRX server from the list. For "
          "example:\nvrx-client config delete --name <server-name>");
    cmd->run = [env](cli::Command& self, const cli::Args&) {
        std::string name = util::ValueOrFail(self.Flags().GetString("name"));
        auto& cfg = RunConfig(env);
        util::FailOnError(Shown(cfg.DeleteServer(name)));
        self.Out() << T("Server %s has been deleted", RegistryText(name)) << "\n";
        if (cfg.DefaultServer.empty()) {
            self.Out() << T("WARNING! The default server has been deleted and is now empty. Use "
                            "the following command to set a new default server: vrx-client "
                            "config set-default --name <server-name>")
                       << "\n";
        }
    };
    assignDeleteFlags(*cmd);
    cmd->RegisterFlagCompletion("name", completenames::ServerNames);
    return cmd;
}

}  // namespace configcmd
