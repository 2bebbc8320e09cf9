/*
 * Implements `application delete`. The pre-run checks how --name, --filepath and --delete-all
 * combine, and ReadDelete copies the flags into DeleteOptions. RunDelete turns the options into a
 * request and, when every application is to be deleted, asks the user before sending it. Only
 * --delete-all ever prompts; a named delete is sent straight away.
 */
#include "cmd/application/application_cmd.hpp"
#include "cmd/complete_names.hpp"
#include "cmd/confirm.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "i18n/i18n.hpp"
#include "rest/application.hpp"

namespace applicationcmd {

using i18n::T;

util::Result<DeleteOptions> ReadDelete(const cli::FlagSet& flags, const rest::Env& env) {
    DeleteOptions options;
    options.target = cmdcommon::TargetOf(flags, env);
    options.names = cmdcommon::NamesOf(flags);
    options.force = cmdcommon::FlagTrue(flags, "force");
    options.all = cmdcommon::FlagTrue(flags, "delete-all");
    options.skipConfirmation = cmdcommon::FlagTrue(flags, "skip-confirmation");
    return options;
}

cli::Outcome RunDelete(const DeleteOptions& options, const rest::Env& env, util::Streams io) {
    // Built before the question, which names the servers it goes to; nothing is sent before the
    // answer.
    util::Result<rest::Request> req = rest::NewApplicationDeleteRequest(
        options.target, options.names, options.force, options.all);
    // A request that cannot be built fails the run before any prompt is shown.
    if (!req) return cmdcommon::Failed(req.error());
    // The scope line goes to the error stream and is flushed so that it appears before the prompt
    // waits on input; with --skip-confirmation it is not printed at all.
    if (options.all && !options.skipConfirmation) {
        io.err << cmdcommon::DeleteAllScope(*req, env, std::nullopt) << "\n";
        io.err.flush();
    }
    // ConfirmDelete also receives skipConfirmation; a refused answer returns "command cancelled"
    // without anything being sent.
    if (options.all && !cmdcommon::ConfirmDelete(options.skipConfirmation, io.in, io.out)) {
        return cmdcommon::Failed(util::Error{T("command cancelled")});
    }
    return cmdcommon::SendAndPrint(*req, env, io.out);
}

std::unique_ptr<cli::Command> NewCmdApplicationDelete(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "delete";
    cmd->shortDesc = T("Deletes an installed VRX application");
    cmd->longDesc =
        T("Deletes an installed VRX application.\nFor example, to delete an application from the "
          "default server:\n\tvrx-client application delete --name <application-name>");
    cmd->preRun = [](cli::Command& self, const cli::Args&) -> util::Status {
        const cli::FlagSet& fs = self.Flags();
        if (cmdcommon::FlagTrue(fs, "delete-all")) {
            // A name (or a file naming one) beside --delete-all says the user meant one
            // application; deleting them all instead would be the worst reading of the line.
            for (const char* one : {"name", "filepath"}) {
                if (fs.Changed(one)) {
                    return util::Error{T(
                        "cannot use --%s with --delete-all, which deletes all applications", one)};
                }
            }
            return {};
        }
        // Checked only when --name was typed, so an explicitly empty name gets its own message
        // before the general one below.
        if (fs.Changed("name") && !cmdcommon::NonEmpty(fs, "name")) {
            return util::Error{T("unable to create application! Please specify a name")};
        }
        // Without --delete-all, a non-empty file path or name is required.
        if (!cmdcommon::NonEmpty(fs, "filepath") && !cmdcommon::NonEmpty(fs, "name")) {
            return util::Error{
                T("unable to delete application! Please specify a name or point to a JSON file")};
        }
        return {};
    };
    cmd->runOutcome = cmdcommon::RunStep<DeleteOptions>(env, ReadDelete, RunDelete);
    assignDeleteFlags(*cmd);
    cmd->RegisterFlagCompletion("name", completenames::ApplicationNames(env));
    return cmd;
}

}  // namespace applicationcmd
