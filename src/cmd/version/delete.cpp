#include "cmd/complete_names.hpp"
#include "cmd/confirm.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "cmd/version/version_cmd.hpp"
#include "i18n/i18n.hpp"
#include "rest/version.hpp"

namespace versioncmd {

using i18n::T;

util::Result<DeleteOptions> ReadDelete(const cli::FlagSet& flags, const rest::Env& env) {
    auto skip = flags.GetBool("skip-confirmation");
    if (!skip) return skip.error();
    auto named = ReadNamed(flags, env);
    if (!named) return named.error();
    return DeleteOptions{std::move(named).value(), cmdcommon::FlagTrue(flags, "delete-all"), *skip};
}

cli::Outcome RunDelete(const DeleteOptions& options, const rest::Env& env, util::Streams io) {
    const NamedOptions& named = options.named;
    // Built before the question, which names the application and the servers it goes to;
    // nothing is sent before the answer.
    util::Result<rest::Request> req =
        rest::NewVersionDeleteRequest(named.target, named.application, named.names, options.all);
    if (!req) return cmdcommon::Failed(req.error());
    if (options.all && !options.skipConfirmation) {
        io.err << cmdcommon::DeleteAllScope(*req, env, named.application) << "\n";
        io.err.flush();
    }
    if (options.all && !cmdcommon::ConfirmDelete(options.skipConfirmation, io.in, io.out)) {
        return cmdcommon::Failed(util::Error{T("command cancelled")});
    }
    return cmdcommon::SendAndPrint(*req, env, io.out);
}

std::unique_ptr<cli::Command> NewCmdVersionDelete(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "delete";
    cmd->shortDesc = T("Deletes a version of an VRX application");
    cmd->longDesc =
        T("Deletes a version of an VRX application.\nHas to be used with --application and --name "
          "flags, for example:\n\tvrx-client version delete --application <application-name> "
          "--name <version-name>");
    // A file path given at all is enough (the file names the version); a name must not be
    // empty, nor the application, as either would address a whole collection. A name or a file
    // beside --delete-all says the user meant one version: refused rather than deleting all.
    cmd->preRun = [](cli::Command& self, const cli::Args&) -> util::Status {
        const cli::FlagSet& fs = self.Flags();
        if (util::Status bad = checkApplicationNotBlank(fs)) return bad;
        if (cmdcommon::FlagTrue(fs, "delete-all")) {
            for (const char* one : {"name", "filepath"}) {
                if (fs.Changed(one)) {
                    return util::Error{
                        T("cannot use --%s with --delete-all, which deletes all "
                          "versions of the application",
                          one)};
                }
            }
            return {};
        }
        if (cmdcommon::NonEmpty(fs, "name") || fs.Changed("filepath")) return {};
        return util::Error{T("both name and file path cannot be blank!")};
    };
    cmd->runOutcome = cmdcommon::RunStep<DeleteOptions>(env, ReadDelete, RunDelete);
    assignDeleteFlags(*cmd);
    cmd->RegisterFlagCompletion("application", completenames::ApplicationNames(env));
    cmd->RegisterFlagCompletion("name", completenames::VersionNames(env, "application"));
    return cmd;
}

}  // namespace versioncmd
