#include <string>
#include <vector>

#include "cmd/flag_list.hpp"
#include "cmd/target_flags.hpp"
#include "cmd/version/version_cmd.hpp"
#include "i18n/i18n.hpp"

namespace versioncmd {

using cmdcommon::FlagDef;
using cmdcommon::Kind;
using i18n::T;

namespace {

// The texts that a visible flag shares with its hidden twin.
struct TwinTexts {
    std::string args, resx, resy, registry, username, password, type, tag, external, encapsulation,
        disableHttp, disableTurn;
};

TwinTexts twinTexts() {
    return {
        T("Specifies additional arguments to run the Unreal application with"),
        T("Specifies the X resolution of the packaged Unreal application. Same as setting -ResX "
          "at runtime"),
        T("Specifies the Y resolution of the packaged Unreal application. Same as setting -ResY "
          "at runtime"),
        T("The container registry where the image tag is stored"),
        T("The username for accessing the container registry"),
        T("The password for accessing the container registry"),
        T("The type of input provided to the build process. Currently only `imageTag` is "
          "supported"),
        T("The container image tag used to create a version. Input in this format: "
          "registry-username/repository-name:imagetag"),
        T("Sets if the container is hosted externally"),
        T("The type of output that the build process should produce, currently only `reference` "
          "is supported"),
        T("Disable the bundled HTTP server"),
        T("Disable the bundled TURN server"),
    };
}

std::string versionNameHelp() {
    return T(
        "Version name, e.g. `v1.0.1` or `v2`. When created, the name will be parsed to lower "
        "case; any characters outside [^-a-z0-9] regex will be replaced with '-'");
}

std::string filepathHelp() { return T("The path to the VRX version configuration JSON file"); }

}  // namespace

void assignCommonFlags(cli::Command& cmd) {
    cmdcommon::AddTargetFlags(
        cmd.Flags(), {.dryRun = T("Display the JSON payload of the command without executing it"),
                      .allServers = T("Run command on all servers registered"),
                      .server = T("Run command on a specific server")});
    cmd.Flags().String("application", "a", "", T("Name of the VRX application")).required = true;
}

void assignCreateFlags(cli::Command& cmd) {
    assignCommonFlags(cmd);
    const TwinTexts t = twinTexts();
    const bool hidden = true;
    cli::FlagSet& fs = cmd.Flags();
    fs.String("filepath", "f", "", filepathHelp());
    cmdcommon::AddFlags(
        fs,
        {
            {"name", Kind::Text, "", versionNameHelp()},
            {"archive", Kind::Text, "", T("Path to the archived application")},
            {"set-active", Kind::Bool, "false",
             T("This will set this version as the `Active` version on the application")},
            {"httpServer.disable", Kind::Bool, "false", t.disableHttp, hidden},
            {"turnServer.disable", Kind::Bool, "false", t.disableTurn, hidden},
            {"runtimeOptions.args", Kind::List, "", t.args, hidden},
            {"runtimeOptions.resolution.x", Kind::Integer, "0", t.resx, hidden},
            {"runtimeOptions.resolution.y", Kind::Integer, "0", t.resy, hidden},
            {"buildOptions.credentials.registry", Kind::Text, "", t.registry, hidden},
            {"buildOptions.credentials.username", Kind::Text, "", t.username, hidden},
            {"buildOptions.credentials.password", Kind::Text, "", t.password, hidden},
            {"buildOptions.input.type", Kind::Text, "imageTag", t.type, hidden},
            {"buildOptions.input.containerTag", Kind::Text, "", t.tag, hidden},
            {"buildOptions.input.external", Kind::Bool, "false", t.external, hidden},
            {"buildOptions.output.encapsulation", Kind::Text, "reference", t.encapsulation, hidden},
            {"disable-http-server", Kind::Bool, "false", t.disableHttp},
            {"disable-turn-server", Kind::Bool, "false", t.disableTurn},
            {"args", Kind::List, "", t.args},
            {"resx", Kind::Integer, "0", t.resx},
            {"resy", Kind::Integer, "0", t.resy},
            {"registry", Kind::Text, "", t.registry},
            {"username", Kind::Text, "", t.username},
            {"password", Kind::Text, "", t.password},
            {"type", Kind::Text, "imageTag", t.type},
            {"tag", Kind::Text, "", t.tag},
            {"external", Kind::Bool, "false", t.external},
            {"encapsulation", Kind::Text, "reference", t.encapsulation},
            {"timeout", Kind::Integer, "1",
             T("The number of seconds to wait for the request to complete. If set to 0 the "
               "request will wait forever")},
        });
}

void assignDeleteFlags(cli::Command& cmd) {
    assignCommonFlags(cmd);
    cli::FlagSet& fs = cmd.Flags();
    fs.String("name", "n", "", T("The version name"));
    fs.Bool("delete-all", "", false, T("Delete all deployed versions of an application"));
    fs.Bool("skip-confirmation", "", false,
            T("Skips the confirmation prompt when using --delete-all"));
    fs.String("filepath", "f", "", filepathHelp());
}

void assignListFlags(cli::Command& cmd) {
    assignCommonFlags(cmd);
    cmd.Flags().String("name", "", "", versionNameHelp());
}

void assignReadFlags(cli::Command& cmd) {
    assignCommonFlags(cmd);
    cli::FlagSet& fs = cmd.Flags();
    fs.String("name", "n", "", T("The version name"));
    fs.String("filepath", "f", "", filepathHelp());
}

std::span<const std::string_view> NonPayloadFlags() {
    static constexpr std::string_view kFlags[] = {
        "application", "filepath", "archive",     "set-active", "timeout",
        "server",      "dry-run",  "all-servers", "help",
    };
    return kFlags;
}

}  // namespace versioncmd
