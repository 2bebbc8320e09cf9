/*
 * Lists an application's versions. The pre-run step only checks --application, ReadNamed turns the
 * flags into NamedOptions, and RunList builds the list request from them and prints the server's
 * reply. ReadNamed is also used by read and by ReadDelete.
 */
#include "cmd/complete_names.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "cmd/version/version_cmd.hpp"
#include "i18n/i18n.hpp"
#include "rest/version.hpp"

namespace versioncmd {

using i18n::T;

util::Result<NamedOptions> ReadNamed(const cli::FlagSet& flags, const rest::Env& env) {
    auto application = flags.GetString("application");
    // This is the only read here that can fail; target and names are taken from the flags with no
    // error path.
    if (!application) return application.error();
    return NamedOptions{cmdcommon::TargetOf(flags, env), std::move(application).value(),
                        cmdcommon::NamesOf(flags)};
}

cli::Outcome RunList(const NamedOptions& options, const rest::Env& env, util::Streams io) {
    return cmdcommon::SendAndPrint(
        rest::NewVersionListRequest(options.target, options.application, options.names), env,
        io.out);
}

std::unique_ptr<cli::Command> NewCmdVersionList(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "list";
    cmd->shortDesc = T("Lists all VRX application versions");
    cmd->longDesc =
        T("Lists all versions of an VRX application.\nFor example:\n\tvrx-client version list "
          "--application <application-name>");
    // Unlike delete and read, neither --name nor a file path is demanded here.
    cmd->preRun = [](cli::Command& self, const cli::Args&) -> util::Status {
        return checkApplicationNotBlank(self.Flags());
    };
    cmd->runOutcome = cmdcommon::RunStep<NamedOptions>(env, ReadNamed, RunList);
    assignListFlags(*cmd);
    cmd->RegisterFlagCompletion("application", completenames::ApplicationNames(env));
    cmd->RegisterFlagCompletion("name", completenames::VersionNames(env, "application"));
    return cmd;
}

}  // namespace versioncmd
