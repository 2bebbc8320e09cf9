#include "cmd/complete_names.hpp"
#include "cmd/deploy_report.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/send.hpp"
#include "cmd/version/version_cmd.hpp"
#include "i18n/i18n.hpp"
#include "rest/application.hpp"
#include "rest/payload.hpp"
#include "rest/upload.hpp"
#include "rest/version.hpp"
#include "util/printable.hpp"
#include "util/shell_quote.hpp"

namespace versioncmd {

using i18n::T;

namespace {

constexpr std::size_t kShownNameBytes = 4096;

// What the run has left on the server, for the interrupt report: `what` about version
// `version` of application `app`, removed with `version delete`.
void left(cmdcommon::DeployReport& report, const cli::FlagSet& fs, const std::string& what,
          const std::string& app, const std::string& version) {
    const auto word = [](const std::string& v) {
        return util::ShellQuote(util::Printable(v, kShownNameBytes));
    };
    std::string remove = "vrx-client version delete --application " + word(app) + " --name " +
                         word(version) + cmdcommon::TargetArguments(fs);
    if (cmdcommon::FlagTrue(fs, "all-servers")) remove += " --all-servers";
    report.Update(what, remove);
}

// The version wait's limit: --timeout when given on the command line, else the default.
std::int64_t waitLimit(const cli::FlagSet& fs) {
    if (!fs.Changed("timeout")) return rest::kDefaultVersionWaitSeconds;
    return util::ValueOrFail(fs.GetInt64("timeout"));
}

// Waits for the version, then makes it the application's active version with a partial update.
// With --all-servers (not a dry run) each server activates the version once it is ready there.
void setActive(cli::Command& cmd, const rest::Env& env, const std::string& app,
               const std::string& version) {
    const cli::FlagSet& fs = cmd.Flags();
    const rest::Target target = cmdcommon::TargetOf(fs, env);
    const bool eachServer = target.allServers && !target.dryRun;
    const std::int64_t limit = waitLimit(fs);
    if (!eachServer) {
        cmdcommon::EndUnlessReached(
            rest::WaitForVersion(target, app, version, limit, env, cmd.Out(), cmd.Err()),
            cmd.Out());
    }
    // The partial update names the application as typed and sets nothing but its active
    // version.
    rest::PayloadValues values{{"activeVersion", version}, {"name", app}};
    rest::Request req =
        util::ValueOrFail(rest::NewApplicationUpdateRequest(target, app, "", values));
    if (eachServer) {
        util::FailOnError(
            rest::ActivateOnEachServer(app, version, limit, req, env, cmd.Out(), cmd.Err()));
        return;
    }
    cmdcommon::SendAndPrint(req, env, cmd);
}

}  // namespace

std::unique_ptr<cli::Command> NewCmdVersionCreate(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "create";
    cmd->shortDesc = T("Creates a new version of an VRX application");
    cmd->longDesc =
        T("Creates a new version of an installed VRX application.\nAll applications need a version "
          "assigned to them. Here's an example command that lets you create a version from a "
          "public container image tag:\n\tvrx-client version create --name <version-name> "
          "--application <application-name> --tag <registry/repo:tag>\"\n\t\t\nYou can create a "
          "version directly from an archive file if your cloud platforms supports "
          "that:\n\tvrx-client "
          "version create --name <version-name> --application <application-name> --archive "
          "<path/to/application.zip>\n\t\t\nCreating tag-based applications can be executed via a "
          "JSON file. Refer to VRX documentation for help with JSON REST API. For example:\n\t"
          "vrx-client version create --application <application-name> --filepath "
          "<version-file.json>");
    cmd->preRun = [](cli::Command& self, const cli::Args&) -> util::Status {
        const cli::FlagSet& fs = self.Flags();
        if (!cmdcommon::NonEmpty(fs, "application")) {
            return util::Error{T("application name cannot be blank!")};
        }
        if (!cmdcommon::NonEmpty(fs, "filepath") && !cmdcommon::NonEmpty(fs, "name")) {
            return util::Error{
                T("unable to create the version! Please specify a name or point to a JSON file")};
        }
        return {};
    };
    cmd->run = [env](cli::Command& self, const cli::Args&) {
        cli::FlagSet& fs = self.Flags();
        const bool archive = fs.Changed("archive");
        const rest::Target target = cmdcommon::TargetOf(fs, env);
        rest::PayloadValues values = util::ValueOrFail(cmdcommon::PayloadOf(fs));
        // An archive version is built from the uploaded file, whatever --type says.
        if (archive) values["type"] = std::string("blob");
        const std::string app = util::ValueOrFail(fs.GetString("application"));
        rest::Request create = cmdcommon::ValueOrExit(
            rest::NewVersionCreateRequest(target, app, cmdcommon::GivenText(fs, "filepath"), values,
                                          env),
            self.Out());
        const std::string archivePath = util::ValueOrFail(fs.GetString("archive"));
        // A mistyped archive ends the run before the version meant for it exists.
        if (archive && !create.IsDryRun) (void)util::ValueOrFail(rest::OpenArchive(archivePath));
        // Steps that leave something behind (an archive to upload, a wait) say what they left
        // when the run is interrupted.
        cmdcommon::DeployReport report(!create.IsDryRun && (archive || fs.Changed("set-active")));
        const std::string version = util::ValueOrFail(rest::GetName(cmdcommon::NamesOf(fs)));
        const std::string shownApp = util::Printable(app, kShownNameBytes);
        const std::string shown = util::Printable(version, kShownNameBytes);
        left(report, fs, T("Version %s of application %s may have been created.", shown, shownApp),
             app, version);
        cmdcommon::SendAndPrint(create, env, self);
        if (archive) {
            left(report, fs,
                 T("Version %s of application %s was created; it awaits its archive.", shown,
                   shownApp),
                 app, version);
            cmdcommon::SendAndPrint(rest::NewFileUploadRequest(target, app, cmdcommon::NamesOf(fs),
                                                               archivePath, env, self.Err()),
                                    env, self);
        }
        left(report, fs,
             T("Version %s of application %s was created; it is being built and is not active "
               "yet.",
               shown, shownApp),
             app, version);
        if (fs.Changed("set-active")) {
            setActive(self, env, app, version);
            left(report, fs,
                 T("Version %s of application %s was created and made the active version.", shown,
                   shownApp),
                 app, version);
        }
        report.Finish(self.Out(), self.Err());
    };
    assignCreateFlags(*cmd);
    cmd->RegisterFlagCompletion("application", completenames::ApplicationNames(env));
    return cmd;
}

}  // namespace versioncmd
