#include "cmd/application/application_cmd.hpp"
#include "cmd/complete_names.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "i18n/i18n.hpp"
#include "rest/application.hpp"

namespace applicationcmd {

using i18n::T;

cli::Outcome RunRead(const NamedOptions& options, const rest::Env& env, util::Streams io) {
    return cmdcommon::SendAndPrint(rest::NewApplicationReadRequest(options.target, options.names),
                                   env, io.out);
}

std::unique_ptr<cli::Command> NewCmdApplicationRead(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "read";
    // Left out of the group's help, but quickdeploy's closing hints name it: it has a man page.
    cmd->hidden = true;
    cmd->pageWhenHidden = true;
    cmd->shortDesc = T("Reads details of an VRX application");
    cmd->longDesc =
        T("Use this command to get the details of an installed application by its name. For "
          "example:\n\tvrx-client application read --name <application-name>");
    // A file path given at all is enough (the file names the application); a name must not be
    // empty, as it would address every application.
    cmd->preRun = [](cli::Command& self, const cli::Args&) -> util::Status {
        const cli::FlagSet& fs = self.Flags();
        if (fs.Changed("filepath") || cmdcommon::NonEmpty(fs, "name")) return {};
        return util::Error{
            T("unable to read the application! Please specify a name or point to a JSON file")};
    };
    cmd->runOutcome = cmdcommon::RunStep<NamedOptions>(env, ReadNamed, RunRead);
    assignReadFlags(*cmd);
    cmd->RegisterFlagCompletion("name", completenames::ApplicationNames(env));
    return cmd;
}

}  // namespace applicationcmd
