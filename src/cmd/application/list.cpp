#include "cmd/application/application_cmd.hpp"
#include "cmd/complete_names.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "i18n/i18n.hpp"
#include "rest/application.hpp"

namespace applicationcmd {

using i18n::T;

std::unique_ptr<cli::Command> NewCmdApplicationList(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "list";
    cmd->shortDesc = T("Lists VRX applications");
    cmd->longDesc =
        T("Lists all VRX applications installed on the server.\nFor example, to view the list of "
          "all applications on the default server:\n\tvrx-client application list");
    cmd->run = [env](cli::Command& self, const cli::Args&) {
        cmdcommon::SendAndPrint(
            rest::NewApplicationListRequest(cmdcommon::TargetOf(self.Flags(), env),
                                            cmdcommon::NamesOf(self.Flags())),
            env, self);
    };
    assignListFlags(*cmd);
    cmd->RegisterFlagCompletion("name", completenames::ApplicationNames(env));
    return cmd;
}

}  // namespace applicationcmd
