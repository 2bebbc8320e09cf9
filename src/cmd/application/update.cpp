/*
 * Implements `application update`. The pre-run asks for a non-empty --filepath or --name, and
 * ReadUpdate reads the field values, name and file into UpdateOptions. RunUpdate sends a single
 * update request built from them, with the field values as a patch. Unlike create, no base
 * document is fetched first.
 */
#include "cmd/application/application_cmd.hpp"
#include "cmd/complete_names.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "i18n/i18n.hpp"
#include "rest/application.hpp"

namespace applicationcmd {

using i18n::T;

util::Result<UpdateOptions> ReadUpdate(const cli::FlagSet& flags, const rest::Env& env) {
    // AllApplicationFields is used both here and in RunUpdate, so the values read and the patch
    // built cover the same fields, update-only ones included.
    auto values = cmdcommon::PayloadOf(flags, cmdcommon::AllApplicationFields(),
                                       cmdcommon::ApplicationShortcuts());
    if (!values) return values.error();
    // Each read stops at the first flag error and returns it as the run's failure; name and file
    // are kept exactly as typed, including when empty.
    auto name = flags.GetString("name");
    if (!name) return name.error();
    auto file = flags.GetString("filepath");
    if (!file) return file.error();
    return UpdateOptions{cmdcommon::TargetOf(flags, env), std::move(name).value(),
                         std::move(file).value(), std::move(values).value()};
}

cli::Outcome RunUpdate(const UpdateOptions& options, const rest::Env& env, util::Streams io) {
    return cmdcommon::SendAndPrint(
        rest::NewApplicationUpdateRequest(
            options.target, options.name, options.file,
            cmdcommon::PatchOf(options.values, cmdcommon::AllApplicationFields())),
        env, io.out);
}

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
    cmd->runOutcome = cmdcommon::RunStep<UpdateOptions>(env, ReadUpdate, RunUpdate);
    assignUpdateFlags(*cmd);
    cmd->RegisterFlagCompletion("name", completenames::ApplicationNames(env));
    return cmd;
}

}  // namespace applicationcmd
