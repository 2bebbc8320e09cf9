#include <chrono>
#include <optional>

#include "cmd/deploy_report.hpp"
#include "cmd/quickdeploy/quickdeploy_cmd.hpp"
#include "cmd/request_inputs.hpp"
#include "cmd/secret_input.hpp"
#include "cmd/send.hpp"
#include "i18n/i18n.hpp"
#include "json/json.hpp"
#include "rest/application.hpp"
#include "rest/print.hpp"
#include "rest/upload.hpp"
#include "rest/version.hpp"
#include "rest/wait.hpp"
#include "util/printable.hpp"

namespace quickdeploycmd {

using i18n::T;

namespace {

// The most bytes shown of an endpoint URL, and of a path or name from the command line.
constexpr std::size_t kShownUrlBytes = 2048;
constexpr std::size_t kShownPathBytes = 4096;

// What one deploy does, fixed before its first request from the command's flags.
struct Plan {
    // The application's name as given (or generated: "qd-" and ten random characters). Paths of
    // the version requests and of the activation take it as typed; those that name the
    // application by its NameSource lower-case it.
    std::string application;
    // Whether the run generated the name: then no application of that name existed before.
    bool generatedName = false;
    std::string version = "latest";
    // The archive to upload; absent: the version is built from the image tag.
    std::optional<std::string> archive;
    rest::Target target;
    // The payload values of the application, of its version and of the activation.
    cmdcommon::PayloadValues applicationValues;
    cmdcommon::PayloadValues versionValues;
    cmdcommon::PayloadValues activationValues;
    // The waits' limits in seconds (0: no limit).
    std::int64_t versionWaitSeconds = rest::kDefaultVersionWaitSeconds;
    std::int64_t runningWaitSeconds = kRunningWaitSeconds;
    std::int64_t endpointWaitSeconds = kEndpointWaitSeconds;
    // What follows a suggested command to reach the same server (--server, --config).
    cmdcommon::FlagWords targetWords;

    // The application as requests that name it by its NameSource see it.
    rest::NameSource applicationNames() const { return {std::nullopt, application}; }
    // The name the application was created under, which the requests that name it by its
    // NameSource send: the name a suggested command gives.
    std::string sentName() const { return rest::LowerText(application); }
};

// The plan of the command's flags. The version is "latest", of type "blob" for an archive and
// "imageTag" for a tag; every server-disabling flag given switches its server off.
Plan planOf(const cli::FlagSet& fs, const rest::Env& env) {
    Plan plan;
    if (auto name = cmdcommon::GivenText(fs, "name")) {
        plan.application = *name;
    } else {
        std::mt19937_64 generator(static_cast<std::uint64_t>(
            std::chrono::system_clock::now().time_since_epoch().count()));
        plan.application = "qd-" + randSeq(10, generator);
        plan.generatedName = true;
    }
    plan.archive = cmdcommon::GivenText(fs, "archive");
    plan.target = cmdcommon::TargetOf(fs, env);
    plan.targetWords = cmdcommon::TargetWords(fs);
    if (fs.Changed("timeout")) {
        const std::int64_t limit = util::ValueOrFail(fs.GetInt64("timeout"));
        plan.versionWaitSeconds = plan.runningWaitSeconds = plan.endpointWaitSeconds = limit;
    }

    // A flag named as a field of the application or of the version sets that field, read by the
    // field's rule; the names and the version's type are the deploy's own.
    plan.applicationValues =
        util::ValueOrFail(cmdcommon::FlagsToMap(fs, cmdcommon::ApplicationFields()));
    plan.applicationValues["name"] = plan.sentName();
    // The activation repeats the given fields of the application (its name stays out of a partial
    // update) and sets the active version.
    plan.activationValues = plan.applicationValues;
    plan.activationValues["activeVersion"] = plan.version;

    plan.versionValues = util::ValueOrFail(cmdcommon::FlagsToMap(fs, cmdcommon::VersionFields()));
    plan.versionValues["name"] = plan.version;
    plan.versionValues["type"] = std::string(plan.archive ? "blob" : "imageTag");
    return plan;
}

// Where the deploy has brought the application.
enum class Stage {
    Nothing,          // nothing of this run is on the server
    ApplicationSent,  // the application's create got no answer (yet)
    ApplicationCreated,
    VersionSent,     // the version's create got no answer (yet)
    CleaningUp,      // the version was refused; the application is being deleted again
    CleanupFailed,   // ... and its deletion was refused
    CleanupUnknown,  // ... and its deletion got no answer
    AwaitsArchive,
    UploadFailed,
    UploadUnknown,
    Building,
    NotReady,    // the version's wait ended without a ready version
    Activating,  // the activation got no answer (yet)
    ActivationRefused,
    Active,       // the version is active: the application is being deployed
    NotRunning,   // ... and the wait for it to run ended short
    NoEndpoints,  // ... it runs, but the wait for its endpoints ended short
};

// One deploy: its plan, the command and where it prints.
struct Deploy {
    const Plan& plan;
    cli::Command& cmd;
    const rest::Env& env;
    std::ostream& out;
    bool dryRun = plan.target.dryRun;
    cmdcommon::DeployReport report{!dryRun};
    // The archive, opened once before anything is created (not in a dry run).
    std::shared_ptr<const rest::ArchiveFile> archive = nullptr;

    // Sends a request. A dry run prints the request it would send; otherwise only a failed
    // answer is printed, and it ends the run. A request without answer ends the run with the
    // account at `unknown`, a failed answer with the account at `failed`.
    rest::Response send(const rest::Request& req, Stage unknown, Stage failed) {
        util::Result<rest::Response> resp = rest::Call(req, env, out);
        if (!resp.ok()) {
            left(unknown);
            util::Fail(resp.error());
        }
        if (dryRun ? rest::Print(*resp, out) : rest::PrintError(*resp, out)) {
            rest::NameFailure(*resp, env);
            left(failed);
            util::Exit(1);
        }
        return std::move(resp).value();
    }

    void line(const std::string& s) {
        if (!dryRun) out << s << "\n";
    }

    void createApplication() {
        const std::string& name = plan.application;
        const rest::SourcedDocument base = cmdcommon::ValueOrExit(
            rest::ApplicationBaseDocument(plan.target, std::nullopt, env), env, out);
        rest::Request create = util::ValueOrFail(rest::NewApplicationCreateRequest(
            plan.target, base,
            cmdcommon::PatchOf(plan.applicationValues, cmdcommon::ApplicationFields())));
        // The archive is opened once, before the application meant for it exists (a mistyped
        // one ends the run first), and the upload streams that open file.
        if (plan.archive && !dryRun) {
            archive = std::make_shared<const rest::ArchiveFile>(
                util::ValueOrFail(rest::OpenArchive(*plan.archive)));
        }
        left(Stage::ApplicationSent);
        // A refused create (an application of that name exists) created nothing.
        send(create, Stage::ApplicationSent, Stage::Nothing);
        left(Stage::ApplicationCreated);
        line(T("Application %s created successfully", name));
    }

    // Tells the report where the deploy stands: what is left on the server, and the command that
    // removes it (or, for an application of a name that may have existed before this run, the
    // command that shows it).
    void left(Stage stage) {
        if (stage == Stage::Nothing) {
            report.Remove("application");
            return;
        }
        const std::string app = util::Printable(plan.application, kShownPathBytes);
        cmdcommon::Left entry;
        entry.command = "vrx-client application delete";
        switch (stage) {
            case Stage::Nothing:
                break;
            case Stage::ApplicationSent:
                if (plan.generatedName) {
                    entry.what =
                        T("Quickdeploy application %s may have been created; it has no "
                          "version yet.",
                          app);
                } else {
                    entry.what =
                        T("Quickdeploy application %s may have been created, but no "
                          "answer was seen; an application of that name may also have "
                          "existed before.",
                          app);
                    entry.advice = cmdcommon::Left::Advice::Check;
                    entry.command = "vrx-client application info";
                }
                break;
            case Stage::ApplicationCreated:
                entry.what =
                    T("Quickdeploy application %s was created; it has no version yet.", app);
                break;
            case Stage::VersionSent:
                entry.what =
                    T("Quickdeploy application %s was created; its version 'latest' may "
                      "have been created.",
                      app);
                break;
            case Stage::CleaningUp:
                entry.what =
                    T("Quickdeploy application %s was created, and is being deleted "
                      "again as its version was refused.",
                      app);
                break;
            case Stage::CleanupFailed:
                entry.what =
                    T("Quickdeploy application %s was created; its version was refused, "
                      "and deleting the application again failed.",
                      app);
                break;
            case Stage::CleanupUnknown:
                entry.what =
                    T("Quickdeploy application %s was created; its version was refused, "
                      "and deleting the application again got no answer, so it may "
                      "still exist.",
                      app);
                break;
            case Stage::AwaitsArchive:
                entry.what =
                    T("Quickdeploy application %s and its version 'latest' were created; "
                      "the version awaits its archive.",
                      app);
                break;
            case Stage::UploadFailed:
                entry.what =
                    T("Quickdeploy application %s and its version 'latest' were created; "
                      "the archive upload failed, so the version has no archive.",
                      app);
                break;
            case Stage::UploadUnknown:
                entry.what =
                    T("Quickdeploy application %s and its version 'latest' were created; "
                      "the archive upload got no answer, so the version may lack its "
                      "archive.",
                      app);
                break;
            case Stage::Building:
                entry.what =
                    T("Quickdeploy application %s and its version 'latest' were created; "
                      "the version is being built and is not active yet.",
                      app);
                break;
            case Stage::NotReady:
                entry.what =
                    T("Quickdeploy application %s and its version 'latest' were created; "
                      "the version did not become ready and is not active.",
                      app);
                break;
            case Stage::Activating:
                entry.what =
                    T("Quickdeploy application %s and its version 'latest' were created; "
                      "the version may have been made active, but no answer was seen.",
                      app);
                break;
            case Stage::ActivationRefused:
                entry.what =
                    T("Quickdeploy application %s and its version 'latest' were created; "
                      "the version is ready but was not made active.",
                      app);
                break;
            case Stage::Active:
                entry.what =
                    T("Quickdeploy application %s has its version 'latest' active and is "
                      "being deployed.",
                      app);
                break;
            case Stage::NotRunning:
                entry.what =
                    T("Quickdeploy application %s has its version 'latest' active, but "
                      "it did not come to run.",
                      app);
                break;
            case Stage::NoEndpoints:
                entry.what =
                    T("Quickdeploy application %s has its version 'latest' active and "
                      "runs, but its endpoints did not become ready.",
                      app);
                break;
        }
        entry.flags = {{"--name", plan.sentName()}};
        entry.flags.insert(entry.flags.end(), plan.targetWords.begin(), plan.targetWords.end());
        report.Set("application", std::move(entry));
    }

    void createVersion() {
        const std::string& app = plan.application;
        const rest::SourcedDocument base = cmdcommon::ValueOrExit(
            rest::VersionBaseDocument(plan.target, app, std::nullopt, env), env, out);
        rest::Request create = util::ValueOrFail(rest::NewVersionCreateRequest(
            plan.target, app, base,
            cmdcommon::PatchOf(plan.versionValues, cmdcommon::VersionFields())));
        left(Stage::VersionSent);
        util::Result<rest::Response> resp = rest::Call(create, env, out);
        if (!resp.ok()) util::Fail(resp.error());
        if (resp->Http && rest::IsFailedStatus(resp->Http->code)) cleanUp(app, *resp);
        if (dryRun && rest::Print(*resp, out)) util::Exit(1);
        line(T("Version latest created successfully"));

        if (plan.archive) {
            left(Stage::AwaitsArchive);
            line(T("Uploading file %s", util::Printable(*plan.archive, kShownPathBytes)));
            send(util::ValueOrFail(
                     rest::NewFileUploadRequest(plan.target, app, {std::nullopt, plan.version},
                                                *plan.archive, archive, env, cmd.Err())),
                 Stage::UploadUnknown, Stage::UploadFailed);
            line(T("File upload complete"));
        }
        left(Stage::Building);
    }

    // The version could not be created: the application goes again, and the run ends.
    [[noreturn]] void cleanUp(const std::string& app, const rest::Response& failed) {
        out << T("Failed to create version 'latest' for quickdeploy application %s", app) << "\n";
        out << rest::String(failed) << "\n";
        rest::NameFailure(failed, env);
        out << T("Cleaning up quickdeploy application %s...", app) << "\n";
        left(Stage::CleaningUp);
        send(util::ValueOrFail(rest::NewApplicationDeleteRequest(
                 plan.target, plan.applicationNames(), /*force=*/false, /*all=*/false)),
             Stage::CleanupUnknown, Stage::CleanupFailed);
        left(Stage::Nothing);
        out << T("Cleanup complete") << "\n";
        util::Exit(1);
    }

    void setActiveVersion() {
        const std::string& app = plan.application;
        line(T("Waiting for version to be 'Ready'..."));
        rest::WaitOutcome waited = rest::WaitForVersion(
            plan.target, app, plan.version, plan.versionWaitSeconds, env, out, cmd.Err());
        if (!waited.reached) left(Stage::NotReady);
        cmdcommon::EndUnlessReached(waited, env, out);
        line(T("Setting active version to 'latest' for application '%s'", app));
        left(Stage::Activating);
        send(util::ValueOrFail(rest::NewApplicationUpdateRequest(
                 plan.target, app, "",
                 cmdcommon::PatchOf(plan.activationValues, cmdcommon::AllApplicationFields()))),
             Stage::Activating, Stage::ActivationRefused);
        left(Stage::Active);
        line(T("Application '%s' has active version 'latest'", app));
    }

    // A poll's reply that cannot be read, named by the application it asked about.
    util::Error pollError(const util::Error& e) {
        return util::Error{T("poll of application %s: %s",
                             util::Printable(plan.application, rest::kShownStatusBytes),
                             e.message)};
    }

    static util::Error failed(const std::string& status) {
        return util::Error{"waiting for VRX application version failed with status: " +
                           rest::ShownStatus(status)};
    }

    // Ends the run unless the wait reached its goal, with the account at `stage`.
    void endUnlessReached(const rest::WaitOutcome& waited, Stage stage) {
        if (!waited.reached) left(stage);
        cmdcommon::EndUnlessReached(waited, env, out);
    }

    void waitForApplicationRunning() {
        out << T("Waiting for application status to be 'Running'...") << "\n";
        endUnlessReached(
            rest::PollUntil(
                env, cmd.Err(), plan.runningWaitSeconds, T("timed out waiting for application"),
                [&] {
                    return rest::NewApplicationReadRequest(plan.target, plan.applicationNames());
                },
                [&](const std::string& body) -> util::Result<bool> {
                    util::Result<std::string> status = rest::DecodeStatus(body);
                    if (!status.ok()) return pollError(status.error());
                    if (*status == "Running") return true;
                    // A failed deployment never comes to run: waiting out the limit (two hours
                    // by default) would only delay the error.
                    if (status->find("Failed") != std::string::npos) return failed(*status);
                    out << T("\tStatus: %s...", rest::ShownStatus(*status)) << "\n";
                    return false;
                }),
            Stage::NotRunning);
    }

    void waitForApplicationInfo() {
        out << T("Waiting for application endpoints to become ready...") << "\n";
        ApplicationInfo info;
        endUnlessReached(
            rest::PollUntil(
                env, cmd.Err(), plan.endpointWaitSeconds,
                T("timed out waiting for application endpoints"),
                [&] {
                    return rest::NewApplicationInfoRequest(plan.target, plan.applicationNames());
                },
                [&](const std::string& body) -> util::Result<bool> {
                    util::Result<ApplicationInfo> decoded = DecodeApplicationInfo(body);
                    if (!decoded.ok()) return pollError(decoded.error());
                    info = std::move(decoded).value();
                    if (!info.Frontend.empty()) return true;
                    if (info.Status.find("Failed") != std::string::npos) return failed(info.Status);
                    if (info.Status.find("InitDelete") != std::string::npos ||
                        info.Status.find("Deleting") != std::string::npos) {
                        return util::Error{
                            "application has a status of: " + rest::ShownStatus(info.Status) +
                            ". Delete the application and try again"};
                    }
                    out << T("\tWaiting for application endpoints to become ready...") << "\n";
                    return false;
                }),
            Stage::NoEndpoints);
        out << T("Application endpoints retrieved") << "\n";
        out << T("\nYour VRX application is now ready, follow the link below") << "\n";
        for (const std::string& url : info.Frontend) {
            out << "\t" << util::Printable(url, kShownUrlBytes) << "\n";
        }
        out << "\n";
        // The commands name the application by the name this run created it under and asked
        // about, not by the name in the reply: that is the server's text, which a pasted
        // command must not carry.
        const std::optional<std::string> name = cmdcommon::HintWord(plan.sentName());
        const std::optional<std::string> target = cmdcommon::HintFlags(plan.targetWords);
        if (name && target) {
            const std::string args = *name + *target;
            out << T("To delete, run:\n\t vrx-client application delete --name %s\n", args) << "\n";
            out << T("To view the application details, run :\n\t vrx-client application read "
                     "--name %s\n",
                     args)
                << "\n";
            out << T("To get the running info of the application, run :\n\t vrx-client "
                     "application info --name %s\n",
                     args)
                << "\n";
        } else {
            cmdcommon::FlagWords words{{"--name", plan.sentName()}};
            words.insert(words.end(), plan.targetWords.begin(), plan.targetWords.end());
            out << T("No command line can carry the application's names safely in every shell: "
                     "to delete, view or inspect it, type them by hand (%s).\n",
                     cmdcommon::EscapedFlags(words))
                << "\n";
        }
        out << "\n";
    }
};

// The texts of a list member ("urls" of an endpoints object).
util::Result<std::vector<std::string>> urlsOf(const json::Value* endpoints) {
    std::vector<std::string> urls;
    if (endpoints == nullptr || endpoints->is_null()) return urls;
    if (!endpoints->is_object())
        return util::Error{"cannot decode the endpoints of an application"};
    const json::Value* list = json::MemberFold(*endpoints, "urls");
    if (list == nullptr || list->is_null()) return urls;
    if (!list->is_array()) return util::Error{"cannot decode the member \"urls\" as a list"};
    for (const json::Value& u : *list) {
        if (!u.is_string()) return util::Error{"cannot decode an element of \"urls\" as text"};
        urls.push_back(u.get<std::string>());
    }
    return urls;
}

util::Result<std::string> textOf(const json::Value& object, std::string_view name) {
    const json::Value* v = json::MemberFold(object, name);
    if (v == nullptr || v->is_null()) return std::string();
    if (!v->is_string()) {
        return util::Error{"cannot decode the member \"" + std::string(name) + "\" as text"};
    }
    return v->get<std::string>();
}

}  // namespace

std::string randSeq(int count, std::mt19937_64& generator) {
    static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::uniform_int_distribution<int> pick(0, 35);
    std::string out;
    for (int i = 0; i < count; ++i) out += kAlphabet[pick(generator)];
    return out;
}

util::Result<ApplicationInfo> DecodeApplicationInfo(std::string_view body) {
    auto value = json::Decode(body);
    if (!value) return value.error();
    ApplicationInfo info;
    if (value->is_null()) return info;
    if (!value->is_object()) {
        return util::Error{"cannot decode a JSON " + std::string(value->type_name()) +
                           " into an application info record"};
    }
    auto name = textOf(*value, "name");
    if (!name) return name.error();
    auto status = textOf(*value, "status");
    if (!status) return status.error();
    auto signalling = urlsOf(json::MemberFold(*value, "signallingServer"));
    if (!signalling) return signalling.error();
    auto frontend = urlsOf(json::MemberFold(*value, "httpServer"));
    if (!frontend) return frontend.error();
    info.Name = std::move(name).value();
    info.Status = std::move(status).value();
    info.SignallingServer = std::move(signalling).value();
    info.Frontend = std::move(frontend).value();
    return info;
}

std::unique_ptr<cli::Command> NewCmdQuickdeploySummary() {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "quickdeploy";
    cmd->shortDesc = T("Creates an VRX application from an image tag or archive file");
    return cmd;
}

std::unique_ptr<cli::Command> NewCmdQuickdeploy(const rest::Env& env) {
    auto cmd = NewCmdQuickdeploySummary();
    cmd->longDesc = T(
        "Creates an VRX Application from an image tag or archive file with minimal parameters "
        "required.\nThe application will be deployed on the default server and will have a new "
        "active version assigned to it. Example commands:\nDeploying from archive: \n\tvrx-client "
        "quickdeploy --archive <path/to/application.zip>\nDeploying from a public container "
        "image: \n\tvrx-client quickdeploy --tag <registry/repo:tag>\nDeploying from a private "
        "container image: \n\tvrx-client quickdeploy --tag <registry/repo:tag> --registry "
        "<registry> --username <username> --password <password>");
    cmd->preRun = [](cli::Command& self, const cli::Args&) -> util::Status {
        const bool tag = self.Flags().Changed("tag");
        const bool archive = self.Flags().Changed("archive");
        if (tag && archive) {
            return util::Error{T("can use either --tag or --archive, but not both")};
        }
        if (!tag && !archive) return util::Error{T("specify --tag or --archive")};
        return {};
    };
    cmd->run = [env](cli::Command& self, const cli::Args&) {
        Plan plan = planOf(self.Flags(), env);
        // "--password -": read before anything is sent.
        util::FailOnError(
            cmdcommon::ReadPasswordInput(plan.versionValues, cmdcommon::kPasswordFlags, self));
        Deploy d{plan, self, env, self.Out()};
        try {
            d.createApplication();
            d.createVersion();
            d.setActiveVersion();
            // A dry run has shown every request the deploy would send; there is nothing to wait
            // for.
            if (d.dryRun) return;
            d.waitForApplicationRunning();
            d.waitForApplicationInfo();
        } catch (util::ExitRequest& exit) {
            // Every way the deploy ends short of its end says what it left.
            d.report.AddTo(exit);
            throw;
        }
        d.report.Finish(d.out, self.Err());
    };
    assignQuickdeployFlags(*cmd);
    return cmd;
}

}  // namespace quickdeploycmd
