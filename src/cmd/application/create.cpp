#include "cmd/application/application_cmd.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "i18n/i18n.hpp"
#include "rest/application.hpp"

namespace applicationcmd {

using i18n::T;

std::unique_ptr<cli::Command> NewCmdApplicationCreate(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "create";
    cmd->shortDesc = T("Creates a new VRX application");
    cmd->longDesc = T(
        "Creates a new VRX application from a JSON file or from a specified configuration.\nFor "
        "example, to create an application on the default server:\n\tvrx-client application "
        "create --name <application-name>\n\nAn application can also be created from a JSON "
        "file. Refer to VRX documentation for help with JSON REST API. For example:\n\tvrx-client "
        "application create --filepath <path/to/json/file.json>");
    cmd->preRun = [](cli::Command& self, const cli::Args&) -> util::Status {
        if (cmdcommon::NonEmpty(self.Flags(), "filepath") ||
            cmdcommon::NonEmpty(self.Flags(), "name"))
            return {};
        return util::Error{
            T("unable to create the application! Please specify a name or point to a JSON file")};
    };
    cmd->run = [env](cli::Command& self, const cli::Args&) {
        cli::FlagSet& fs = self.Flags();
        const rest::Target target = cmdcommon::TargetOf(fs, env);
        const cmdcommon::PayloadValues values = util::ValueOrFail(cmdcommon::PayloadOf(
            fs, cmdcommon::ApplicationFields(), cmdcommon::ApplicationShortcuts()));
        const rest::SourcedDocument base = cmdcommon::ValueOrExit(
            rest::ApplicationBaseDocument(target, cmdcommon::GivenText(fs, "filepath"), env), env,
            self.Out());
        cmdcommon::SendAndPrint(
            rest::NewApplicationCreateRequest(
                target, base, cmdcommon::PatchOf(values, cmdcommon::ApplicationFields())),
            env, self);
    };
    assignCreateFlags(*cmd);
    return cmd;
}

}  // namespace applicationcmd
