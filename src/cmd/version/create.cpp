#include "cmd/complete_names.hpp"
#include "cmd/deploy_report.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/secret_input.hpp"
#include "cmd/send.hpp"
#include "cmd/version/version_cmd.hpp"
#include "i18n/i18n.hpp"
#include "rest/application.hpp"
#include "rest/payload.hpp"
#include "rest/upload.hpp"
#include "rest/version.hpp"
#include "util/fd_stream.hpp"
#include "util/printable.hpp"

namespace versioncmd {

using i18n::T;

namespace {

constexpr std::size_t kShownNameBytes = 4096;

// Where this run has brought the version on one server.
enum class Stage {
    CreateSent,     // the create got no answer (yet): the version may exist, perhaps from before
    AwaitsArchive,  // created; its archive is not (yet) uploaded
    UploadFailed,   // created; the upload was refused
    UploadUnknown,  // created; the upload got no answer
    Building,       // created (and uploaded); not active
    NotReady,       // created; the wait ended without a ready version
    Activating,     // created and ready; the activation got no answer (yet)
    ActivationRefused,  // created and ready; the activation was refused
    Active,             // created and made the active version
};

// The run's account of version `version` of application `app`, server by server: one entry per
// server of a fan-out (named in the texts and in the suggested commands), or one for the run's
// own target.
struct VersionAccount {
    cmdcommon::DeployReport& report;
    const cli::FlagSet& fs;
    std::string app, version;
    bool fanOut = false;

    void set(const std::string& server, Stage stage) {
        const std::string a = util::Printable(app, kShownNameBytes);
        const std::string v = util::Printable(version, kShownNameBytes);
        const std::string on =
            fanOut ? T(" on server %s", util::Printable(server, kShownNameBytes)) : "";
        cmdcommon::Left left;
        left.command = "vrx-client version delete";
        switch (stage) {
            case Stage::CreateSent:
                left.what =
                    T("Version %s of application %s may have been created%s, but no answer "
                      "was seen; a version of that name may also have existed before.",
                      v, a, on);
                left.advice = cmdcommon::Left::Advice::Check;
                left.command = "vrx-client version list";
                break;
            case Stage::AwaitsArchive:
                left.what = T("Version %s of application %s was created%s; it awaits its archive.",
                              v, a, on);
                break;
            case Stage::UploadFailed:
                left.what =
                    T("Version %s of application %s was created%s; its archive upload "
                      "failed, so it has no archive.",
                      v, a, on);
                break;
            case Stage::UploadUnknown:
                left.what =
                    T("Version %s of application %s was created%s; its archive upload got "
                      "no answer, so it may lack its archive.",
                      v, a, on);
                break;
            case Stage::Building:
                left.what =
                    T("Version %s of application %s was created%s; it is being built and "
                      "is not active yet.",
                      v, a, on);
                break;
            case Stage::NotReady:
                left.what =
                    T("Version %s of application %s was created%s; it did not become "
                      "ready and is not active.",
                      v, a, on);
                break;
            case Stage::Activating:
                left.what =
                    T("Version %s of application %s was created%s; it may have been made "
                      "the active version, but no answer was seen.",
                      v, a, on);
                break;
            case Stage::ActivationRefused:
                left.what =
                    T("Version %s of application %s was created%s; it is ready but was "
                      "not made the active version.",
                      v, a, on);
                break;
            case Stage::Active:
                left.what =
                    T("Version %s of application %s was created%s and made the active "
                      "version.",
                      v, a, on);
                break;
        }
        left.flags = {{"--application", app}, {"--name", version}};
        const cmdcommon::FlagWords target =
            fanOut ? cmdcommon::ServerWords(fs, server) : cmdcommon::TargetWords(fs);
        left.flags.insert(left.flags.end(), target.begin(), target.end());
        report.Set(server, std::move(left));
    }

    // The server refused the create: nothing of this run is there.
    void refused(const std::string& server) { report.Remove(server); }
};

// The version wait's limit: --timeout when given on the command line, else the default.
std::int64_t waitLimit(const cli::FlagSet& fs) {
    if (!fs.Changed("timeout")) return rest::kDefaultVersionWaitSeconds;
    return util::ValueOrFail(fs.GetInt64("timeout"));
}

// The partial update that makes the version the application's active version: it names the
// application as typed and sets nothing but its active version.
rest::Request activation(const rest::Target& target, const std::string& app,
                         const std::string& version) {
    const cmdcommon::PayloadValues values{{"activeVersion", version}, {"name", app}};
    return util::ValueOrFail(rest::NewApplicationUpdateRequest(
        target, app, "", cmdcommon::PatchOf(values, cmdcommon::AllApplicationFields())));
}

// One version create on one server (the run's target, or a dry run of any kind): each step
// after the create succeeded, and the first failure ends the run. A dry run over every server
// shows each step's aggregate, also after one in which a server failed (such a server fails in
// every step: nothing is sent to it); returns whether one did.
bool deployOnTarget(cli::Command& cmd, const rest::Env& env, VersionAccount& account,
                    const rest::Request& create, const std::optional<std::string>& archive,
                    const std::shared_ptr<const rest::ArchiveFile>& opened) {
    const cli::FlagSet& fs = cmd.Flags();
    const rest::Target target = cmdcommon::TargetOf(fs, env);
    const std::string& app = account.app;
    const std::string& version = account.version;
    bool fellShort = false;
    // Sends a request and prints its record; a request without answer leaves the account at
    // `unknown`, a failed answer moves it to `failed` (nothing: the key is removed).
    const auto step = [&](const rest::Request& req, std::optional<Stage> unknown,
                          std::optional<Stage> failed) {
        util::Result<rest::Response> resp = rest::Call(req, env, cmd.Out());
        if (!resp.ok()) {
            if (unknown) account.set("", *unknown);
            util::Fail(resp.error());
        }
        if (rest::Print(*resp, cmd.Out())) {
            if (req.IsAllServers) {
                fellShort = true;
                return;
            }
            rest::NameFailure(*resp, env);
            if (failed) {
                account.set("", *failed);
            } else {
                account.refused("");
            }
            util::Exit(1);
        }
    };
    account.set("", Stage::CreateSent);
    step(create, Stage::CreateSent, std::nullopt);
    if (archive) {
        account.set("", Stage::AwaitsArchive);
        rest::Request upload = util::ValueOrFail(rest::NewFileUploadRequest(
            target, app, cmdcommon::NamesOf(fs), *archive, opened, env, cmd.Err()));
        step(upload, Stage::UploadUnknown, Stage::UploadFailed);
    }
    account.set("", Stage::Building);
    if (!fs.Changed("set-active")) return fellShort;
    rest::WaitOutcome waited =
        rest::WaitForVersion(target, app, version, waitLimit(fs), env, cmd.Out(), cmd.Err());
    if (!waited.reached) account.set("", Stage::NotReady);
    cmdcommon::EndUnlessReached(waited, env, cmd.Out());
    account.set("", Stage::Activating);
    step(activation(target, app, version), Stage::Activating, Stage::ActivationRefused);
    account.set("", Stage::Active);
    return fellShort;
}

// One version create on every registered server (not a dry run): each later step (upload, wait,
// activation) goes only to the servers where the steps before it succeeded, so that no server
// uploads to, waits on or activates a version that this run did not create there. Returns
// whether the deploy fell short on some server: whether a step's aggregate has an entry under
// "failed".
bool deployOnEachServer(cli::Command& cmd, const rest::Env& env, VersionAccount& account,
                        const rest::Request& create, const std::optional<std::string>& archive,
                        const std::shared_ptr<const rest::ArchiveFile>& opened) {
    const cli::FlagSet& fs = cmd.Flags();
    const rest::Target target = cmdcommon::TargetOf(fs, env);
    const std::vector<config::Server> servers = rest::RegistryOf(env).Servers;
    bool short_ = false;
    // A server's create may have acted from the moment it goes out until its answer.
    const rest::Response created =
        rest::FanOut(create, servers, env, cmd.Out(), [&](const rest::ServerOutcome& s, bool done) {
            if (!done || s.Result == rest::Outcome::Unknown) {
                account.set(s.Server.Name, Stage::CreateSent);
            } else if (s.Result == rest::Outcome::Succeeded) {
                account.set(s.Server.Name, archive ? Stage::AwaitsArchive : Stage::Building);
            } else {
                account.refused(s.Server.Name);
            }
            short_ = short_ || (done && s.Result != rest::Outcome::Succeeded);
        });
    std::vector<config::Server> ready = rest::SucceededOn(created);
    if (archive && !ready.empty()) {
        rest::Request upload = util::ValueOrFail(rest::NewFileUploadRequest(
            target, account.app, cmdcommon::NamesOf(fs), *archive, opened, env, cmd.Err()));
        const rest::Response uploaded = rest::FanOut(
            upload, ready, env, cmd.Out(), [&](const rest::ServerOutcome& s, bool done) {
                if (!done) return;
                short_ = short_ || s.Result != rest::Outcome::Succeeded;
                account.set(s.Server.Name, s.Result == rest::Outcome::Succeeded ? Stage::Building
                                           : s.Result == rest::Outcome::Failed
                                               ? Stage::UploadFailed
                                               : Stage::UploadUnknown);
            });
        ready = rest::SucceededOn(uploaded);
    }
    if (!fs.Changed("set-active") || ready.empty()) return short_;
    const auto progress = [&](const rest::ServerActivation& s) {
        switch (s.State) {
            case rest::ActivationState::Waiting:
                account.set(s.Server.Name, Stage::Building);
                break;
            case rest::ActivationState::NotReady:
                account.set(s.Server.Name, Stage::NotReady);
                break;
            case rest::ActivationState::Activating:
                account.set(s.Server.Name, Stage::Activating);
                break;
            case rest::ActivationState::Refused:
                account.set(s.Server.Name, Stage::ActivationRefused);
                break;
            case rest::ActivationState::Active:
                account.set(s.Server.Name, Stage::Active);
                break;
        }
    };
    const std::vector<rest::ServerActivation> activated =
        util::ValueOrFail(rest::ActivateOnEachServer(
            ready, account.app, account.version, waitLimit(fs),
            activation(target, account.app, account.version), env, cmd.Out(), cmd.Err(), progress));
    for (const rest::ServerActivation& s : activated) {
        short_ = short_ || s.State != rest::ActivationState::Active;
    }
    return short_;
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
          "--application <application-name> --tag <registry/repo:tag>\n\t\t\nYou can create a "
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
        return cmdcommon::OneFlagReadsInput(fs, cmdcommon::kPasswordFlags);
    };
    cmd->run = [env](cli::Command& self, const cli::Args&) {
        cli::FlagSet& fs = self.Flags();
        const bool archive = fs.Changed("archive");
        const rest::Target target = cmdcommon::TargetOf(fs, env);
        cmdcommon::PayloadValues values =
            util::ValueOrFail(cmdcommon::PayloadOf(fs, cmdcommon::VersionFields()));
        // "--password -": read before anything is sent.
        util::FailOnError(cmdcommon::ReadPasswordInput(values, cmdcommon::kPasswordFlags, self));
        // An archive version is built from the uploaded file, whatever --type says.
        if (archive) values["type"] = std::string("blob");
        const std::string app = util::ValueOrFail(fs.GetString("application"));
        const rest::SourcedDocument base = cmdcommon::ValueOrExit(
            rest::VersionBaseDocument(target, app, cmdcommon::GivenText(fs, "filepath"), env), env,
            self.Out());
        rest::Request create = util::ValueOrFail(rest::NewVersionCreateRequest(
            target, app, base, cmdcommon::PatchOf(values, cmdcommon::VersionFields())));
        std::optional<std::string> archivePath;
        if (archive) archivePath = util::ValueOrFail(fs.GetString("archive"));
        // The archive is opened once, before the version meant for it exists (a mistyped one
        // ends the run first), and every upload streams that open file.
        std::shared_ptr<const rest::ArchiveFile> opened;
        if (archive && !create.IsDryRun) {
            opened = std::make_shared<const rest::ArchiveFile>(
                util::ValueOrFail(rest::OpenArchive(*archivePath)));
        }
        // Steps that leave something behind (an archive to upload, a wait) say what they left
        // when the run is interrupted or ends short of success.
        cmdcommon::DeployReport report(!create.IsDryRun && (archive || fs.Changed("set-active")));
        const std::string version = util::ValueOrFail(rest::GetName(cmdcommon::NamesOf(fs)));
        const bool eachServer = target.allServers && !target.dryRun;
        VersionAccount account{report, fs, app, version, eachServer};
        bool fellShort = false;
        try {
            if (eachServer) {
                fellShort = deployOnEachServer(self, env, account, create, archivePath, opened);
            } else {
                fellShort = deployOnTarget(self, env, account, create, archivePath, opened);
            }
        } catch (util::ExitRequest& exit) {
            report.AddTo(exit);
            throw;
        }
        if (util::OutputFailed(self.Out())) {
            report.Finish(self.Out(), self.Err());
        } else if (fellShort) {
            report.FellShort(self.Err());
        }
        // The steps went on for the servers where they could; the run still failed.
        if (fellShort) util::Exit(1);
    };
    assignCreateFlags(*cmd);
    cmd->RegisterFlagCompletion("application", completenames::ApplicationNames(env));
    return cmd;
}

}  // namespace versioncmd
