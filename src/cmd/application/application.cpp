/*
 * Builds the `application` command group in two forms. The summary form carries only the use line
 * and short description. The full form adds a run, the --skeleton flag and the six verb
 * subcommands. When run, it prints the group's help unless --skeleton was given; in that case it
 * asks the targeted server for its application template and prints that.
 */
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
    // Starting from the summary keeps the use line and description identical in both forms.
    auto cmd = NewCmdApplicationSummary();
    // Alone, the group shows its help; with --skeleton it prints the server's template.
    cmd->runOutcome = [env](cli::Command& self, const cli::Args&) -> cli::Outcome {
        if (!self.Flags().Changed("skeleton")) {
            self.Out() << self.HelpString();
            return {};
        }
        return cmdcommon::PrintTemplate(
            rest::NewApplicationSkeletonRequest(cmdcommon::TargetOf(self.Flags(), env)), env,
            self.Out());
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
