#include "rest/application.hpp"

#include "cmd/application/application_cmd.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "i18n/i18n.hpp"

namespace applicationcmd {

using i18n::T;

std::unique_ptr<cli::Command> NewCmdApplicationSummary() {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "application";
    cmd->shortDesc = T("Used to manage VRX applications");
    return cmd;
}

std::unique_ptr<cli::Command> NewCmdApplication(const rest::Env& env) {
    auto cmd = NewCmdApplicationSummary();
    cmd->run = [env](cli::Command& self, const cli::Args&) {
        if (self.Flags().Changed("skeleton")) {
            cmdcommon::PrintTemplate(
                rest::NewApplicationSkeletonRequest(cmdcommon::TargetOf(self.Flags(), env)), env,
                self);
        } else {
            self.Out() << self.HelpString();
        }
    };
    cmd->Flags().Bool("skeleton", "s", false,
                      T("Output the application configuration JSON template"));

    cmd->AddCommand(NewCmdApplicationCreate(env));
    cmd->AddCommand(NewCmdApplicationDelete(env));
    cmd->AddCommand(NewCmdApplicationInfo(env));
    cmd->AddCommand(NewCmdApplicationList(env));
    cmd->AddCommand(NewCmdApplicationRead(env));
    cmd->AddCommand(NewCmdApplicationUpdate(env));
    return cmd;
}

}  // namespace applicationcmd
