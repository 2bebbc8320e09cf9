#include "cmd/application/application_cmd.hpp"
#include "cmd/complete_names.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "i18n/i18n.hpp"
#include "rest/application.hpp"

namespace applicationcmd {

using i18n::T;

std::unique_ptr<cli::Command> NewCmdApplicationUpdate(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "update";
    cmd->shortDesc = T("Updates a VRX application");
    cmd->longDesc =
        T("Updates an VRX application, e.g. to set an active version, or change its "
          "configuration. \nFor example, to set an active version of an application on the "
          "default server:\n\tvrx-client application update --name <application-name> "
          "--activeVersion <version-name>");
    cmd->preRun = [](cli::Command& self, const cli::Args&) -> util::Status {
        if (cmdcommon::NonEmpty(self.Flags(), "filepath") ||
            cmdcommon::NonEmpty(self.Flags(), "name"))
            return {};
        return util::Error{
            T("unable to update application! Please supply a name or a path to JSON file")};
    };
    cmd->run = [env](cli::Command& self, const cli::Args&) {
        cli::FlagSet& fs = self.Flags();
        const std::vector<cmdcommon::PayloadField> fields = cmdcommon::AllApplicationFields();
        const cmdcommon::PayloadValues values =
            util::ValueOrFail(cmdcommon::PayloadOf(fs, fields, cmdcommon::ApplicationShortcuts()));
        cmdcommon::SendAndPrint(
            rest::NewApplicationUpdateRequest(
                cmdcommon::TargetOf(fs, env), util::ValueOrFail(fs.GetString("name")),
                util::ValueOrFail(fs.GetString("filepath")), cmdcommon::PatchOf(values, fields)),
            env, self);
    };
    assignUpdateFlags(*cmd);
    cmd->RegisterFlagCompletion("name", completenames::ApplicationNames(env));
    return cmd;
}

}  // namespace applicationcmd
