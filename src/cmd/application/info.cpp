#include "cmd/application/application_cmd.hpp"
#include "cmd/complete_names.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "i18n/i18n.hpp"
#include "rest/application.hpp"

namespace applicationcmd {

using i18n::T;

std::unique_ptr<cli::Command> NewCmdApplicationInfo(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "info";
    cmd->shortDesc = T("Provides brief information on the VRX application");
    cmd->longDesc =
        T("Provides brief information of the named VRX application. For example:\n\tvrx-client "
          "application info --name <application-name>");
    cmd->preRun = [](cli::Command& self, const cli::Args&) -> util::Status {
        if (cmdcommon::NonEmpty(self.Flags(), "filepath") ||
            cmdcommon::NonEmpty(self.Flags(), "name"))
            return {};
        return util::Error{T(
            "unable to retrieve application info! Please specify a name or point to a JSON file")};
    };
    cmd->run = [env](cli::Command& self, const cli::Args&) {
        cmdcommon::SendAndPrint(
            rest::NewApplicationInfoRequest(cmdcommon::TargetOf(self.Flags(), env),
                                            cmdcommon::NamesOf(self.Flags())),
            env, self);
    };
    assignInfoFlags(*cmd);
    cmd->RegisterFlagCompletion("name", completenames::ApplicationNames(env));
    return cmd;
}

}  // namespace applicationcmd
