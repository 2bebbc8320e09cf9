/*
 * Implements `application create`. The pre-run demands a non-empty --name or --filepath, and
 * ReadCreate turns the flags into CreateOptions. RunCreate first obtains a base document, then
 * sends one create request with the field flags applied to it as a patch. If the base step fails,
 * the run ends before any create request is built.
 */
#include "cmd/application/application_cmd.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "i18n/i18n.hpp"
#include "rest/application.hpp"

namespace applicationcmd {

using i18n::T;

util::Result<CreateOptions> ReadCreate(const cli::FlagSet& flags, const rest::Env& env) {
    auto values = cmdcommon::PayloadOf(flags, cmdcommon::ApplicationFields(),
                                       cmdcommon::ApplicationShortcuts());
    // A flag value the payload parser refuses ends the read with that error, before the target is
    // resolved.
    if (!values) return values.error();
    return CreateOptions{cmdcommon::TargetOf(flags, env), cmdcommon::GivenText(flags, "filepath"),
                         std::move(values).value()};
}

cli::Outcome RunCreate(const CreateOptions& options, const rest::Env& env, util::Streams io) {
    // Without --filepath the base is the server's template; with it, the given file takes the
    // template's place under the same patch.
    cmdcommon::Step<rest::SourcedDocument> base = cmdcommon::Checked(
        rest::ApplicationBaseDocument(options.target, options.file, env), env, io.out);
    if (!base) return base.error();
    return cmdcommon::SendAndPrint(
        rest::NewApplicationCreateRequest(
            options.target, *base,
            cmdcommon::PatchOf(options.values, cmdcommon::ApplicationFields())),
        env, io.out);
}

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
    // Either flag alone passes; a name or path given as empty text counts as not given.
    cmd->preRun = [](cli::Command& self, const cli::Args&) -> util::Status {
        if (cmdcommon::NonEmpty(self.Flags(), "filepath") ||
            cmdcommon::NonEmpty(self.Flags(), "name"))
            return {};
        return util::Error{
            T("unable to create the application! Please specify a name or point to a JSON file")};
    };
    cmd->runOutcome = cmdcommon::RunStep<CreateOptions>(env, ReadCreate, RunCreate);
    assignCreateFlags(*cmd);
    return cmd;
}

}  // namespace applicationcmd
