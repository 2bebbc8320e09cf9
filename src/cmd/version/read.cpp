#include "cmd/complete_names.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "cmd/version/version_cmd.hpp"
#include "i18n/i18n.hpp"
#include "rest/version.hpp"

namespace versioncmd {

using i18n::T;

cli::Outcome RunRead(const NamedOptions& options, const rest::Env& env, util::Streams io) {
    return cmdcommon::SendAndPrint(
        rest::NewVersionReadRequest(options.target, options.application, options.names), env,
        io.out);
}

std::unique_ptr<cli::Command> NewCmdVersionRead(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "read";
    // Left out of the group's help, but quickdeploy's closing hints name it: it has a man page.
    cmd->hidden = true;
    cmd->pageWhenHidden = true;
    cmd->shortDesc = T("Reads version details of an VRX application");
    cmd->longDesc =
        T("Reads the details of an VRX application version.\nHas to be used with --application "
          "and --name flags. For example:\n\tvrx-client version read --application "
          "<application-name> --name <version-name>");
    // As for delete: a file path given at all, or a name that is not empty.
    cmd->preRun = [](cli::Command& self, const cli::Args&) -> util::Status {
        const cli::FlagSet& fs = self.Flags();
        if (util::Status bad = checkApplicationNotBlank(fs)) return bad;
        if (fs.Changed("filepath") || cmdcommon::NonEmpty(fs, "name")) return {};
        return util::Error{
            T("unable to read the version! Please specify a name or point to a JSON file")};
    };
    cmd->runOutcome = cmdcommon::RunStep<NamedOptions>(env, ReadNamed, RunRead);
    assignReadFlags(*cmd);
    cmd->RegisterFlagCompletion("application", completenames::ApplicationNames(env));
    cmd->RegisterFlagCompletion("name", completenames::VersionNames(env, "application"));
    return cmd;
}

}  // namespace versioncmd
