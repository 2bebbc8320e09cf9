#include "cmd/root.hpp"

#include <ctime>
#include <exception>
#include <memory>

#include "cli/manpage.hpp"
#include "cmd/application/application_cmd.hpp"
#include "cmd/capabilities/capabilities_cmd.hpp"
#include "cmd/complete_names.hpp"
#include "cmd/config/config_cmd.hpp"
#include "cmd/quickdeploy/quickdeploy_cmd.hpp"
#include "cmd/version/version_cmd.hpp"
#include "config/config.hpp"
#include "i18n/i18n.hpp"
#include "util/error.hpp"
#include "util/fd_stream.hpp"
#include "util/printable.hpp"

namespace rootcmd {
namespace {

// "YYYY/MM/DD HH:MM:SS" in local time, the prefix of a log line.
std::string LogTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::size_t n = std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
    return std::string(buf, n);
}

// What one run holds beyond its Env: the value of the persistent --config flag and the
// configuration loaded from it, which the run's commands reach through Env::config.
struct RunState {
    std::string configPath;
    config::Configuration config;
};

// The most bytes shown of why the configuration could not be loaded: the reason holds the file's
// path and, for a file that does not parse, the parser's account of the place, both outside text
// that is escaped before it reaches the terminal.
constexpr std::size_t kShownLoadErrorBytes = 4096;

// Loads the run's configuration and selects its language before a command's own steps. The
// notice of a configuration created on a first run goes to standard error, so that it never
// mixes with the records a command prints on standard output.
void Initialize(cli::Command& root, RunState& run) {
    auto loaded = config::Load(run.configPath, root.Err());
    if (!loaded) {
        throw util::ExitRequest{
            1, LogTimestamp() + " " +
                   i18n::T("Failed to load config: %s",
                           util::Printable(loaded.error().message, kShownLoadErrorBytes)) +
                   "\n"};
    }
    run.config = std::move(loaded).value();
    util::FailOnError(i18n::Load(run.config.Language));
}

}  // namespace

std::unique_ptr<cli::Command> NewVRXClientCommand(const rest::Env& outside) {
    // The run's own state, owned by the root (through its initialisation hook) and so living as
    // long as every command below it, which reach its configuration through their Env.
    auto run = std::make_shared<RunState>();
    rest::Env env = outside;
    env.config = &run->config;

    auto root = std::make_unique<cli::Command>();
    root->use = "vrx-client";
    root->shortDesc = i18n::T("CLI Client to interact with Corvanta");
    // The version comes from the build (the project's version in CMakeLists.txt).
    root->longDesc = i18n::T(
        "vrx-client v%s\n\nCLI Client to interact with Corvanta servers: registers REST API "
        "servers, manages applications and their versions, and deploys an application in one "
        "command.",
        VRX_CLIENT_VERSION);
    // Alone, the root shows its help. It takes no positional arguments: a word after a lone
    // "--" is refused like a mistyped command.
    root->run = [](cli::Command& cmd, const cli::Args&) { cmd.Out() << cmd.HelpString(); };
    cli::Command* self = root.get();
    root->OnInitialize([self, run] { Initialize(*self, *run); });

    // Each group is built when a command line walks into it (or something lists its flags or
    // subcommands); a run builds only the group it uses.
    root->AddLazyCommand(configcmd::NewCmdConfigSummary(),
                         [env] { return configcmd::NewCmdConfig(env); });
    root->AddLazyCommand(capabilitiescmd::NewCmdCapabilitiesSummary(),
                         [env] { return capabilitiescmd::NewCmdCapabilities(env); });
    root->AddLazyCommand(applicationcmd::NewCmdApplicationSummary(),
                         [env] { return applicationcmd::NewCmdApplication(env); });
    root->AddLazyCommand(versioncmd::NewCmdVersionSummary(),
                         [env] { return versioncmd::NewCmdVersion(env); });
    root->AddLazyCommand(quickdeploycmd::NewCmdQuickdeploySummary(),
                         [env] { return quickdeploycmd::NewCmdQuickdeploy(env); });

    root->PersistentFlags().StringVar(&run->configPath, "config", "", "",
                                      i18n::T("Specify the location of the config file"));

    // Shell completion of --server, --config and file flags; hidden man page writer.
    completenames::RegisterRootCompletions(*root);
    cli::ManHeader manHeader;
    manHeader.source = "vrx-client " VRX_CLIENT_VERSION;
    root->AddCommand(cli::NewManPagesCommand(manHeader));
    return root;
}

int RunVrxClient(const std::vector<std::string>& args, util::Streams io, const rest::Env& env) {
    // The language the run's configuration selects is the run's: the one selected before comes
    // back when the run ends.
    const i18n::LanguageScope language;
    int status = 0;
    // A failed answer printed into a file or a pipe is named on the terminal too.
    rest::Env runEnv = env;
    if (!io.terminals.out && io.terminals.err) runEnv.failureLines = &io.err;
    try {
        std::unique_ptr<cli::Command> root = NewVRXClientCommand(runEnv);
        // The command's outcome ends the run: its text on standard error, its exit status.
        cli::Outcome outcome = cli::Execute(*root, args, io);
        io.err << outcome.errText;
        status = outcome.status;
    } catch (const util::ExitRequest& exit) {
        io.err << exit.stderrText;
        status = exit.status;
    } catch (const std::exception& e) {
        // Nothing below is meant to throw anything else; if it does (out of memory, say), the
        // run still ends like any other failure rather than aborting.
        io.err << "Error: " << e.what() << "\n";
        status = 1;
    }
    // Output that did not reach its reader (a full disk, a closed pipe) fails the run, whatever
    // it did otherwise.
    const std::string writeFailure = util::StdoutWriteFailure(io.out);
    if (!writeFailure.empty()) {
        io.err << "Error: " << writeFailure << "\n";
        status = 1;
    }
    io.err.flush();
    return status;
}

}  // namespace rootcmd
