/*
 * Registers the flags of the version subcommands. Each subcommand's registrar first calls
 * assignCommonFlags, which adds the target flags and a required --application, and then adds its
 * own flags to the same flag set. Create adds a file path, one flag per version field, and its
 * archive, activation and wait flags, while delete, list and read add their name and file-path
 * flags. Help texts go through T, so they are built only when a registrar runs.
 */
#include <string>
#include <vector>

#include "cmd/flag_list.hpp"
#include "cmd/payload_fields.hpp"
#include "cmd/target_flags.hpp"
#include "cmd/version/version_cmd.hpp"
#include "i18n/i18n.hpp"
#include "rest/version.hpp"

namespace versioncmd {

using cmdcommon::FlagDef;
using cmdcommon::Kind;
using i18n::T;

namespace {

// Shared by create, delete and read, so that their --filepath help reads the same.
std::string filepathHelp() { return T("The path to the VRX version configuration JSON file"); }

// The help of the version's name field, which list shows for its --name too.
std::string versionNameHelp() { return cmdcommon::VersionFields().front().help; }

// The --server help of delete, list and read; create passes its own longer text instead.
std::string serverHelp() { return T("Run command on a specific server"); }

}  // namespace

void assignCommonFlags(cli::Command& cmd, const std::string& serverHelp) {
    cmdcommon::AddTargetFlags(
        cmd.Flags(), {.dryRun = T("Display the JSON payload of the command without executing it"),
                      .allServers = T("Run command on all servers registered"),
                      .server = serverHelp});
    // Required only catches a flag that is left out; a value that is given but empty is caught by
    // checkApplicationNotBlank in the pre-run step.
    cmd.Flags().String("application", "a", "", T("Name of the VRX application")).required = true;
}

// A create fills in the template of one server, also when it goes to every server.
void assignCreateFlags(cli::Command& cmd) {
    assignCommonFlags(cmd, T("Run command on a specific server; with --all-servers, the server "
                             "the version template is fetched from"));
    cli::FlagSet& fs = cmd.Flags();
    fs.String("filepath", "f", "", filepathHelp());
    // The first of these fields is the one whose help list reuses for its --name.
    cmdcommon::AddFieldFlags(fs, cmdcommon::VersionFields());
    cmdcommon::AddFlags(
        fs, {
                {"archive", Kind::Text, "", T("Path to the archived application")},
                {"set-active", Kind::Bool, "false",
                 T("This will set this version as the `Active` version on the application")},
                // The declared default is never used: without --timeout the wait lasts up to
                // the wait's own limit, which help shows instead.
                {"timeout", Kind::Integer, "1",
                 T("The number of seconds to wait for the request to complete. If set to 0 the "
                   "request will wait forever"),
                 false,
                 T("default %s; 0 waits without limit",
                   std::to_string(rest::kDefaultVersionWaitSeconds))},
            });
}

void assignDeleteFlags(cli::Command& cmd) {
    assignCommonFlags(cmd, serverHelp());
    cli::FlagSet& fs = cmd.Flags();
    fs.String("name", "n", "", T("The version name"));
    fs.Bool("delete-all", "", false, T("Delete all deployed versions of an application"));
    // RunDelete only looks at this together with --delete-all; on its own it changes nothing.
    fs.Bool("skip-confirmation", "", false,
            T("Skips the confirmation prompt when using --delete-all"));
    fs.String("filepath", "f", "", filepathHelp());
}

void assignListFlags(cli::Command& cmd) {
    assignCommonFlags(cmd, serverHelp());
    // No short alias here, unlike the -n of delete and read.
    cmd.Flags().String("name", "", "", versionNameHelp());
}

void assignReadFlags(cli::Command& cmd) {
    assignCommonFlags(cmd, serverHelp());
    cli::FlagSet& fs = cmd.Flags();
    fs.String("name", "n", "", T("The version name"));
    fs.String("filepath", "f", "", filepathHelp());
}

}  // namespace versioncmd
