/*
 * Registers the flags of each application subcommand. Create and update share a common set:
 * --filepath, the target flags, a flag per application field and shortcut, and
 * --cloud-params-file. They differ only in the --server help and in update's extra fields. Delete,
 * info and list register their own sets, and read reuses info's exactly.
 */
#include <string>
#include <vector>

#include "cmd/application/application_cmd.hpp"
#include "cmd/flag_list.hpp"
#include "cmd/payload_fields.hpp"
#include "cmd/target_flags.hpp"
#include "i18n/i18n.hpp"

namespace applicationcmd {

using cmdcommon::Kind;
using i18n::T;

// serverHelp is passed through unchanged so that each caller can say how --server combines with
// --all-servers for its verb.
void assignCommonFlags(cli::Command& cmd, const std::string& serverHelp) {
    cli::FlagSet& fs = cmd.Flags();
    fs.String("filepath", "f", "", T("Path to the VRX application JSON configuration file"));
    cmdcommon::AddTargetFlags(
        fs, {.dryRun = T("Display the JSON payload of the command without executing it"),
             .allServers = T("Run the command on all registered servers"),
             .server = serverHelp});
    // These come from the same ApplicationFields list that ReadCreate hands to PayloadOf, so a
    // field added to that list gets both a flag and its place in create's payload.
    cmdcommon::AddFieldFlags(fs, cmdcommon::ApplicationFields());
    cmdcommon::AddShortcutFlags(fs, cmdcommon::ApplicationShortcuts());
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
    // Added on top of the common set, so update has the create fields plus these; ReadUpdate reads
    // both kinds back through AllApplicationFields.
    cmdcommon::AddFieldFlags(cmd.Flags(), cmdcommon::ApplicationUpdateFields());
}

void assignDeleteFlags(cli::Command& cmd) {
    cli::FlagSet& fs = cmd.Flags();
    cmdcommon::AddTargetFlags(
        fs, {.dryRun = T("Display the JSON payload of the command without executing it"),
             .allServers = T("Run command on all registered servers"),
             .server = T("Run command on a specific server")});
    // Delete has no field flags: only the target, the name or file, and the three boolean switches
    // below.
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

// Read takes info's set unchanged, so the two commands accept the same flags.
void assignReadFlags(cli::Command& cmd) { assignInfoFlags(cmd); }

// Unlike info, list registers no --filepath.
void assignListFlags(cli::Command& cmd) {
    cli::FlagSet& fs = cmd.Flags();
    fs.String("name", "n", "", T("The name of the VRX application"));
    cmdcommon::AddTargetFlags(
        fs, {.dryRun = T("Display the JSON payload of the command without executing it"),
             .allServers = T("Run command on all servers registered"),
             .server = T("Run command on a specific server")});
}

}  // namespace applicationcmd
