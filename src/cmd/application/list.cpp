/*
 * Implements `application list`. Its flags go through ReadNamed, as for info and read, and it
 * sends a list request whose reply is printed. It has no pre-run, so the command also runs with no
 * name given.
 */
#include "cmd/application/application_cmd.hpp"
#include "cmd/complete_names.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "i18n/i18n.hpp"
#include "rest/application.hpp"

namespace applicationcmd {

using i18n::T;

cli::Outcome RunList(const NamedOptions& options, const rest::Env& env, util::Streams io) {
    return cmdcommon::SendAndPrint(rest::NewApplicationListRequest(options.target, options.names),
                                   env, io.out);
}

std::unique_ptr<cli::Command> NewCmdApplicationList(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "list";
    cmd->shortDesc = T("Lists VRX applications");
    cmd->longDesc =
        T("Lists all VRX applications installed on the server.\nFor example, to view the list of "
          "all applications on the default server:\n\tvrx-client application list");
    // Without a pre-run, an empty or absent name reaches the list request unchecked.
    cmd->runOutcome = cmdcommon::RunStep<NamedOptions>(env, ReadNamed, RunList);
    assignListFlags(*cmd);
    cmd->RegisterFlagCompletion("name", completenames::ApplicationNames(env));
    return cmd;
}

}  // namespace applicationcmd
