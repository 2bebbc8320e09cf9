/*
 * Implements `application info` and provides ReadNamed, which info, read and list all use to turn
 * their flags into a target and a name source. The pre-run requires a non-empty --filepath or
 * --name; the run sends an info request and prints the reply.
 */
#include "cmd/application/application_cmd.hpp"
#include "cmd/complete_names.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "i18n/i18n.hpp"
#include "rest/application.hpp"

namespace applicationcmd {

using i18n::T;

util::Result<NamedOptions> ReadNamed(const cli::FlagSet& flags, const rest::Env& env) {
    // No flag is validated here; each command's pre-run decides what it requires, and list has no
    // pre-run at all.
    return NamedOptions{cmdcommon::TargetOf(flags, env), cmdcommon::NamesOf(flags)};
}

cli::Outcome RunInfo(const NamedOptions& options, const rest::Env& env, util::Streams io) {
    return cmdcommon::SendAndPrint(rest::NewApplicationInfoRequest(options.target, options.names),
                                   env, io.out);
}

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
    cmd->runOutcome = cmdcommon::RunStep<NamedOptions>(env, ReadNamed, RunInfo);
    assignInfoFlags(*cmd);
    // Tab completion of --name offers the application names the targeted server lists.
    cmd->RegisterFlagCompletion("name", completenames::ApplicationNames(env));
    return cmd;
}

}  // namespace applicationcmd
