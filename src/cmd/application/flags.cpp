#include <string>
#include <vector>

#include "cmd/application/application_cmd.hpp"
#include "cmd/flag_list.hpp"
#include "cmd/target_flags.hpp"
#include "i18n/i18n.hpp"
#include "rest/payload.hpp"

namespace applicationcmd {

using cmdcommon::FlagDef;
using cmdcommon::Kind;
using i18n::T;

namespace {

// The hidden flags that act through other flags: each replica shortcut sets a minimum and a
// maximum field (rest::ReplicaShortcuts).
std::vector<FlagDef> replicaShortcutFlags() {
    const std::string replicas =
        T("Sets the default number of replicas of the plugin to be deployed. This number may go up "
          "and down as the deployment is scaling on demand");
    const bool hidden = true;
    return {
        {"signallingServer.replicas", Kind::Integer, "1",
         T("Sets the default number of replicas of the signalling server to be deployed. This "
           "number may go up and down as the deployment is scaling on demand"),
         hidden},
        {"signallingServer.builtinPlugins.authentication.replicas", Kind::Integer, "1", replicas,
         hidden},
        {"signallingServer.builtinPlugins.instanceManager.replicas", Kind::Integer, "1", replicas,
         hidden},
    };
}

}  // namespace

void assignCommonFlags(cli::Command& cmd, const std::string& serverHelp) {
    cli::FlagSet& fs = cmd.Flags();
    fs.String("filepath", "f", "", T("Path to the VRX application JSON configuration file"));
    cmdcommon::AddTargetFlags(
        fs, {.dryRun = T("Display the JSON payload of the command without executing it"),
             .allServers = T("Run the command on all registered servers"),
             .server = serverHelp});
    cmdcommon::AddFieldFlags(fs, rest::ApplicationFields());
    cmdcommon::AddFlags(fs, replicaShortcutFlags());
    cmdcommon::AddFlags(
        fs, {{"cloud-params-file", Kind::Text, "",
              T("Path to the JSON configuration specific to the underlying cloud platform file")}});
}

// A create fills in the template of one server, also when it goes to every server.
void assignCreateFlags(cli::Command& cmd) {
    assignCommonFlags(cmd, T("Run the command on a specific server; with --all-servers, the server "
                             "the application template is fetched from"));
}

void assignUpdateFlags(cli::Command& cmd) {
    assignCommonFlags(cmd, T("Run the command on a specific server"));
    cmdcommon::AddFieldFlags(cmd.Flags(), rest::ApplicationUpdateFields());
}

void assignDeleteFlags(cli::Command& cmd) {
    cli::FlagSet& fs = cmd.Flags();
    cmdcommon::AddTargetFlags(
        fs, {.dryRun = T("Display the JSON payload of the command without executing it"),
             .allServers = T("Run command on all registered servers"),
             .server = T("Run command on a specific server")});
    fs.String("filepath", "f", "", T("Path to the VRX application JSON configuration file"));
    fs.String("name", "n", "", T("Name of the application to be deleted"));
    cmdcommon::AddFlags(
        fs, {
                {"force", Kind::Bool, "false",
                 T("Force delete an application stuck in `DeleteFailed` state")},
                {"delete-all", Kind::Bool, "false", T("Delete all deployed applications")},
                {"skip-confirmation", Kind::Bool, "false",
                 T("Skips the confirmation prompt when using --delete-all")},
            });
}

void assignInfoFlags(cli::Command& cmd) {
    cli::FlagSet& fs = cmd.Flags();
    fs.String("name", "n", "", T("The name of the VRX application"));
    fs.String("filepath", "f", "", T("Path to the VRX application JSON configuration file"));
    cmdcommon::AddTargetFlags(
        fs, {.dryRun = T("Display the JSON payload of the command without executing it"),
             .allServers = T("Run command on all servers registered"),
             .server = T("Run command on a specific server")});
}

void assignReadFlags(cli::Command& cmd) { assignInfoFlags(cmd); }

void assignListFlags(cli::Command& cmd) {
    cli::FlagSet& fs = cmd.Flags();
    fs.String("name", "n", "", T("The name of the VRX application"));
    cmdcommon::AddTargetFlags(
        fs, {.dryRun = T("Display the JSON payload of the command without executing it"),
             .allServers = T("Run command on all servers registered"),
             .server = T("Run command on a specific server")});
}

}  // namespace applicationcmd
