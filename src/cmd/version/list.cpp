#include "cmd/complete_names.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "cmd/version/version_cmd.hpp"
#include "i18n/i18n.hpp"
#include "rest/version.hpp"

namespace versioncmd {

using i18n::T;

std::unique_ptr<cli::Command> NewCmdVersionList(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "list";
    cmd->shortDesc = T("Lists all VRX application versions");
    cmd->longDesc =
        T("Lists all versions of an VRX application.\nFor example:\n\tvrx-client version list "
          "--application <application-name>");
    cmd->preRun = [](cli::Command& self, const cli::Args&) -> util::Status {
        return checkApplicationNotBlank(self.Flags());
    };
    cmd->run = [env](cli::Command& self, const cli::Args&) {
        cmdcommon::SendAndPrint(
            rest::NewVersionListRequest(cmdcommon::TargetOf(self.Flags(), env),
                                        util::ValueOrFail(self.Flags().GetString("application")),
                                        cmdcommon::NamesOf(self.Flags())),
            env, self);
    };
    assignListFlags(*cmd);
    cmd->RegisterFlagCompletion("application", completenames::ApplicationNames(env));
    cmd->RegisterFlagCompletion("name", completenames::VersionNames(env, "application"));
    return cmd;
}

}  // namespace versioncmd
