#include "cmd/config/config_cmd.hpp"
#include "config/config.hpp"
#include "i18n/i18n.hpp"
#include "util/text.hpp"

namespace configcmd {

using i18n::T;

std::unique_ptr<cli::Command> NewCmdConfigList(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "list";
    cmd->shortDesc = T("Lists all registered servers");
    cmd->longDesc =
        T("Use this command to display the list of all registered VRX servers. The default server "
          "will be marked with a *.\nExample:\n\tvrx-client config list");
    cmd->run = [env](cli::Command& self, const cli::Args&) {
        const auto& cfg = RunConfig(env);
        if (cfg.Servers.empty()) {
            util::Fail(
                T("no VRX servers have been added to the list. Use this command to learn about "
                  "adding VRX servers: vrx-client config add --help"));
        }
        std::vector<std::vector<std::string>> rows;
        rows.push_back({T("Current"), T("Server Name"), T("Address"), T("Access Key")});
        for (const auto& s : cfg.Servers) {
            rows.push_back({s.Name == cfg.DefaultServer ? "   *" : "", RegistryText(s.Name),
                            RegistryText(RedactAddress(s.Address)),
                            RegistryText(MaskKey(s.Access_Key))});
        }
        self.Out() << util::RenderTable(rows, 2);
    };
    return cmd;
}

}  // namespace configcmd
