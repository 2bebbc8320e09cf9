#include "cmd/application/application_cmd.hpp"
#include "cmd/complete_names.hpp"
#include "cmd/confirm.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "i18n/i18n.hpp"
#include "rest/application.hpp"

namespace applicationcmd {

using i18n::T;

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
        if (fs.Changed("name") && !cmdcommon::NonEmpty(fs, "name")) {
            return util::Error{T("unable to create application! Please specify a name")};
        }
        if (!cmdcommon::NonEmpty(fs, "filepath") && !cmdcommon::NonEmpty(fs, "name")) {
            return util::Error{
                T("unable to delete application! Please specify a name or point to a JSON file")};
        }
        return {};
    };
    cmd->run = [env](cli::Command& self, const cli::Args&) {
        const cli::FlagSet& fs = self.Flags();
        const bool all = cmdcommon::FlagTrue(fs, "delete-all");
        const bool skip = cmdcommon::FlagTrue(fs, "skip-confirmation");
        // Built before the question, which names the servers it goes to; nothing is sent
        // before the answer.
        const rest::Request req = util::ValueOrFail(
            rest::NewApplicationDeleteRequest(cmdcommon::TargetOf(fs, env), cmdcommon::NamesOf(fs),
                                              cmdcommon::FlagTrue(fs, "force"), all));
        if (all && !skip) {
            self.Err() << cmdcommon::DeleteAllScope(req, env, std::nullopt) << "\n";
            self.Err().flush();
        }
        if (all && !cmdcommon::ConfirmDelete(skip, self.In(), self.Out())) {
            util::Fail(T("command cancelled"));
        }
        cmdcommon::SendAndPrint(req, env, self);
    };
    assignDeleteFlags(*cmd);
    cmd->RegisterFlagCompletion("name", completenames::ApplicationNames(env));
    return cmd;
}

}  // namespace applicationcmd
