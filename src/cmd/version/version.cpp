/*
 * Builds the version command group. A summary carries only the use line and short text, and
 * NewCmdVersion extends it with long help, a --skeleton run and the four subcommands. The
 * blank-application check that their pre-run steps share also lives here.
 */
#include "rest/version.hpp"

#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "cmd/version/version_cmd.hpp"
#include "i18n/i18n.hpp"

namespace versioncmd {

using i18n::T;

util::Status checkApplicationNotBlank(const cli::FlagSet& flags) {
    // For example, --application "" fails here, while --application web passes.
    if (flags.Changed("application") && !cmdcommon::NonEmpty(flags, "application")) {
        return util::Error{T("application name cannot be blank!")};
    }
    return {};
}

std::unique_ptr<cli::Command> NewCmdVersionSummary() {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "version";
    cmd->shortDesc = T("Manages VRX application versions");
    return cmd;
}

std::unique_ptr<cli::Command> NewCmdVersion(const rest::Env& env) {
    auto cmd = NewCmdVersionSummary();
    cmd->longDesc = T("Used to manage VRX application versions");
    // Alone, the group shows its help; with --skeleton it prints the server's template.
    cmd->runOutcome = [env](cli::Command& self, const cli::Args&) -> cli::Outcome {
        // Tested for whether the flag was given, not for its value.
        if (!self.Flags().Changed("skeleton")) {
            self.Out() << self.HelpString();
            return {};
        }
        return cmdcommon::PrintTemplate(
            rest::NewVersionSkeletonRequest(cmdcommon::TargetOf(self.Flags(), env)), env,
            self.Out());
    };
    cmd->Flags().Bool("skeleton", "s", false, T("Output the application JSON"));

    // Each subcommand is built with the same env that the group captures for --skeleton.
    cmd->AddCommand(NewCmdVersionCreate(env));
    cmd->AddCommand(NewCmdVersionDelete(env));
    cmd->AddCommand(NewCmdVersionList(env));
    cmd->AddCommand(NewCmdVersionRead(env));
    return cmd;
}

}  // namespace versioncmd
