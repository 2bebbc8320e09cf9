#include <chrono>

#include "cmd/deploy_report.hpp"
#include "cmd/quickdeploy/quickdeploy_cmd.hpp"
#include "cmd/send.hpp"
#include "i18n/i18n.hpp"
#include "json/json.hpp"
#include "rest/application.hpp"
#include "rest/payload.hpp"
#include "rest/upload.hpp"
#include "rest/version.hpp"
#include "rest/wait.hpp"
#include "util/printable.hpp"
#include "util/shell_quote.hpp"

namespace quickdeploycmd {

using i18n::T;

namespace {

// The waits' limits when --timeout was not given.
constexpr std::int64_t kRunningWaitSeconds = 7200;
constexpr std::int64_t kEndpointWaitSeconds = 180;

// The most bytes shown of an endpoint URL, and of a path or name from the command line.
constexpr std::size_t kShownUrlBytes = 2048;
constexpr std::size_t kShownPathBytes = 4096;

// A value as a word of a suggested command: escaped for the terminal, quoted for the shell.
std::string commandWord(std::string_view value, std::size_t maxBytes) {
    return util::ShellQuote(util::Printable(value, maxBytes));
}

// One deploy: the command, its flags and where it prints.
struct Deploy {
    cli::Command& cmd;
    const rest::Env& env;
    cli::FlagSet& fs;
    std::ostream& out;
    bool dryRun;
    cmdcommon::DeployReport report{!dryRun};

    std::string text(const std::string& name) { return util::ValueOrFail(fs.GetString(name)); }

    // Sends a request. A dry run prints the request it would send; otherwise only a failed
    // answer is printed, and it ends the run.
    rest::Response send(const rest::Request& req) {
        rest::Response resp = util::ValueOrFail(rest::Call(req, env, out));
        if (dryRun ? rest::Print(resp, out) : rest::PrintError(resp, out)) util::Exit(1);
        return resp;
    }

    std::int64_t limit(std::int64_t def) {
        return fs.Changed("timeout") ? util::ValueOrFail(fs.GetInt64("timeout")) : def;
    }

    void line(const std::string& s) {
        if (!dryRun) out << s << "\n";
    }

    void createApplication() {
        std::mt19937_64 generator(static_cast<std::uint64_t>(
            std::chrono::system_clock::now().time_since_epoch().count()));
        if (!fs.Changed("name")) util::FailOnError(fs.Set("name", "qd-" + randSeq(10, generator)));
        const std::string name = text("name");
        rest::Request create =
            cmdcommon::ValueOrExit(rest::NewApplicationCreateRequest(fs, {}, {}, env), out);
        // A mistyped archive ends the run before the application meant for it exists.
        if (fs.Changed("archive") && !dryRun) {
            (void)util::ValueOrFail(rest::OpenArchive(text("archive")));
        }
        left(T("Quickdeploy application %s may have been created; it has no version yet.", name),
             name);
        send(create);
        left(T("Quickdeploy application %s was created; it has no version yet.", name), name);
        line(T("Application %s created successfully", name));
    }

    // Tells the report what the run has left on the server: `what`, removed with the
    // application `app`.
    void left(const std::string& what, const std::string& app) {
        report.Update(what, "vrx-client application delete --name " +
                                commandWord(app, kShownPathBytes) + cmdcommon::TargetArguments(fs));
    }

    void createVersion() {
        fs.Var(rest::NewFlagValue("imageTag"), "type", "", "");
        if (fs.Changed("archive")) util::FailOnError(fs.Set("type", "blob"));
        const std::string app = text("name");
        const std::string type = text("type");
        util::FailOnError(fs.Set("name", "latest"));
        fs.Var(rest::NewFlagValue(app), "application", "", "");

        rest::Request create = rest::NewVersionCreateRequest(fs, {{"type", type}}, {}, env, out);
        left(T("Quickdeploy application %s was created; its version 'latest' may have been "
               "created.",
               app),
             app);
        rest::Response resp = util::ValueOrFail(rest::Call(create, env, out));
        if (resp.Http && rest::IsFailedStatus(resp.Http->code)) cleanUp(app, resp);
        if (dryRun && rest::Print(resp, out)) util::Exit(1);
        line(T("Version latest created successfully"));

        if (fs.Changed("archive")) {
            left(T("Quickdeploy application %s and its version 'latest' were created; the version "
                   "awaits its archive.",
                   app),
                 app);
            line(T("Uploading file %s", util::Printable(text("archive"), kShownPathBytes)));
            send(rest::NewFileUploadRequest(fs, env, cmd.Err()));
            line(T("File upload complete"));
        }
        left(T("Quickdeploy application %s and its version 'latest' were created; the version "
               "is being built and is not active yet.",
               app),
             app);
    }

    // The version could not be created: the application goes again, and the run ends.
    [[noreturn]] void cleanUp(const std::string& app, const rest::Response& failed) {
        out << T("Failed to create version 'latest' for quickdeploy application %s", app) << "\n";
        out << rest::String(failed) << "\n";
        out << T("Cleaning up quickdeploy application %s...", app) << "\n";
        fs.Bool("force", "", false, "");
        util::FailOnError(fs.Set("name", app));
        send(util::ValueOrFail(rest::NewApplicationDeleteRequest(fs)));
        report.Update("", "");
        out << T("Cleanup complete") << "\n";
        util::Exit(1);
    }

    void setActiveVersion() {
        const std::string app = text("application");
        line(T("Waiting for version to be 'Ready'..."));
        rest::WaitForVersion(fs, env, out, cmd.Err());
        fs.Var(rest::NewFlagValue(""), "filepath", "", "");
        line(T("Setting active version to 'latest' for application '%s'", app));
        send(util::ValueOrFail(rest::NewApplicationUpdateRequest(
            fs, {{"activeVersion", "latest"}, {"name", app}}, {"name"})));
        left(T("Quickdeploy application %s has its version 'latest' active and is being "
               "deployed.",
               app),
             app);
        line(T("Application '%s' has active version 'latest'", app));
    }

    // A poll's reply that cannot be read, named by the application it asked about.
    util::Error pollError(const util::Error& e) {
        return util::Error{T("poll of application %s: %s",
                             util::Printable(text("application"), rest::kShownStatusBytes),
                             e.message)};
    }

    static util::Error failed(const std::string& status) {
        return util::Error{"waiting for VRX application version failed with status: " +
                           rest::ShownStatus(status)};
    }

    void waitForApplicationRunning() {
        out << T("Waiting for application status to be 'Running'...") << "\n";
        rest::EndUnlessReached(
            rest::PollUntil(
                env, cmd.Err(), limit(kRunningWaitSeconds), T("timed out waiting for application"),
                [&] { return util::ValueOrFail(rest::NewApplicationReadRequest(fs)); },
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
            out);
    }

    void waitForApplicationInfo() {
        out << T("Waiting for application endpoints to become ready...") << "\n";
        ApplicationInfo info;
        rest::EndUnlessReached(
            rest::PollUntil(
                env, cmd.Err(), limit(kEndpointWaitSeconds),
                T("timed out waiting for application endpoints"),
                [&] { return util::ValueOrFail(rest::NewApplicationInfoRequest(fs)); },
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
            out);
        out << T("Application endpoints retrieved") << "\n";
        out << T("\nYour VRX application is now ready, follow the link below") << "\n";
        for (const std::string& url : info.Frontend) {
            out << "\t" << util::Printable(url, kShownUrlBytes) << "\n";
        }
        out << "\n";
        const std::string target = hintArguments(info.Name);
        out << T("To delete, run:\n\t vrx-client application delete --name %s\n", target) << "\n";
        out << T("To view the application details, run :\n\t vrx-client application read --name "
                 "%s\n",
                 target)
            << "\n";
        out << T("To get the running info of the application, run :\n\t vrx-client application "
                 "info --name %s\n",
                 target)
            << "\n";
        out << "\n";
    }

    // What follows "--name" in the suggested commands: the application's name as the server
    // reports it, then the server and the configuration file given on the command line, so
    // that a pasted command reaches this application and no namesake on another server.
    std::string hintArguments(const std::string& name) {
        return commandWord(name, rest::kShownStatusBytes) + cmdcommon::TargetArguments(fs);
    }
};

// The texts of a list member ("urls" of an endpoints object).
util::Result<std::vector<std::string>> urlsOf(const json::Value* endpoints) {
    std::vector<std::string> urls;
    if (endpoints == nullptr || endpoints->is_null()) return urls;
    if (!endpoints->is_object())
        return util::Error{"cannot decode the endpoints of an application"};
    const json::Value* list = rest::MemberFold(*endpoints, "urls");
    if (list == nullptr || list->is_null()) return urls;
    if (!list->is_array()) return util::Error{"cannot decode the member \"urls\" as a list"};
    for (const json::Value& u : *list) {
        if (!u.is_string()) return util::Error{"cannot decode an element of \"urls\" as text"};
        urls.push_back(u.get<std::string>());
    }
    return urls;
}

util::Result<std::string> textOf(const json::Value& object, std::string_view name) {
    const json::Value* v = rest::MemberFold(object, name);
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
    auto signalling = urlsOf(rest::MemberFold(*value, "signallingServer"));
    if (!signalling) return signalling.error();
    auto frontend = urlsOf(rest::MemberFold(*value, "httpServer"));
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
        Deploy d{self, env, self.Flags(), self.Out(), self.Flags().Changed("dry-run")};
        d.createApplication();
        d.createVersion();
        d.setActiveVersion();
        // A dry run has shown every request the deploy would send; there is nothing to wait for.
        if (d.dryRun) return;
        d.waitForApplicationRunning();
        d.waitForApplicationInfo();
        d.report.Finish(d.out, self.Err());
    };
    assignQuickdeployFlags(*cmd);
    return cmd;
}

}  // namespace quickdeploycmd
