#include <string>
#include <vector>

#include "cmd/application/application_cmd.hpp"
#include "cmd/flag_list.hpp"
#include "cmd/target_flags.hpp"
#include "i18n/i18n.hpp"

namespace applicationcmd {

using cmdcommon::FlagDef;
using cmdcommon::Kind;
using i18n::T;

namespace {

// The WebRTC options a client uses when none are configured: one public STUN server.
constexpr const char* kDefaultPeerConnectionOptions =
    R"({"iceServers":[{"urls":["stun:stun.l.google.com:19302"]}]})";

std::vector<FlagDef> commonPayloadFlags() {
    const std::string replicas =
        T("Sets the default number of replicas of the plugin to be deployed. This number may go up "
          "and down as the deployment is scaling on demand");
    const bool hidden = true;
    return {
        {"cloudPlatformParameters", Kind::Text, "",
         T("A JSON string with configuration specific to the underlying cloud platform"), hidden},
        {"overProvisioning.nodes", Kind::Integer, "0",
         T("Number of overprovisioned Kubernetes worker nodes."), hidden},
        {"signallingServer.authPluginEndpoint", Kind::Text, "",
         T("Specifies a signalling server endpoint to use for connection to a custom "
           "authentication plugin. Use `builtinPlugins` flag for built-in authentication "
           "plugins"),
         hidden},
        {"signallingServer.customDomainName", Kind::Text, "",
         T("Custom domain name to access the signalling server and the bundled HTTP server (if "
           "enabled). The domain name will be suffixed to represent the application, server, "
           "and the cloud platform. Refer to VRX documentation for help"),
         hidden},
        {"signallingServer.peerConnectionOptions", Kind::Text, kDefaultPeerConnectionOptions,
         T("The WebRTC peer connection options used by web browser's `RTCPeerConnection` "
           "JavaScript object when streaming instances. Primarily useful for specifying STUN "
           "and TURN servers for the ICE protocol."),
         hidden},
        {"signallingServer.builtinPlugins.authentication.authType", Kind::Text, "noop",
         T("Specifies which of the two built-in Authentication Plugins shipped with VRX is to be "
           "used. No-op disables authentication; OAuth2 connects to external identity providers "
           "to authenticate new user connections"),
         hidden},
        {"signallingServer.builtinPlugins.authentication.defaultProvider", Kind::Text, "",
         T("Specifies the default OAuth2 identity provider to be used as a fallback if the "
           "OAuth2 Authentication Plugin is enabled, but no specific identity provider is "
           "selected by the VRX frontend"),
         hidden},
        {"signallingServer.builtinPlugins.instanceManager.customEndpoints", Kind::List, "",
         T("Specifies a list of endpoints (hostname:port) for K8s Instance Manager to access "
           "plugins to dynamically modify deployment details of each application instance at "
           "creation time. Useful for connecting instances to dedicated UE servers"),
         hidden},
        {"signallingServer.replicas", Kind::Integer, "1",
         T("Sets the default number of replicas of the signalling server to be deployed. This "
           "number may go up and down as the deployment is scaling on demand"),
         hidden},
        {"signallingServer.builtinPlugins.authentication.replicas", Kind::Integer, "1", replicas,
         hidden},
        {"signallingServer.builtinPlugins.instanceManager.replicas", Kind::Integer, "1", replicas,
         hidden},
        {"resources.cpu", Kind::Text, "",
         T("Specifies the number of CPU cores to be allocated to each instance of the Pixel "
           "Streaming application."),
         hidden},
        {"resources.memory", Kind::Text, "",
         T("Specifies the amount of RAM to be allocated to each instance of the Pixel Streaming "
           "application. Enter in '#Gi' format."),
         hidden},
        {"auth-plugin-endpoint", Kind::Text, "",
         T("Endpoint to use if connecting to a custom authentication plugin")},
        {"custom-domain-name", Kind::Text, "",
         T("Domain name to access the signalling server and the bundled HTTP server")},
        {"peer-connection-options", Kind::Text, "",
         T("The WebRTC peer connection options. Primarily useful for specifying STUN and TURN "
           "servers for the ICE protocol")},
        {"auth-type", Kind::Text, "noop",
         T("Specifies which built-in auth plugin to use, 'noop' or 'oauth2'")},
        {"auth-provider", Kind::Text, "", T("Specifies the default oAuth2 identity provider")},
        {"custom-endpoints", Kind::List, "",
         T("Specifies a list of endpoints for any installed instance customisation plugins")},
        {"cloud-params", Kind::Text, "",
         T("A JSON string with configuration specific to the underlying cloud platform")},
        {"cloud-params-file", Kind::Text, "",
         T("Path to the JSON configuration specific to the underlying cloud platform file")},
        {"cpu", Kind::Text, "",
         T("Specifies the number of CPU cores to be allocated to each instance of the Pixel "
           "Streaming application")},
        {"memory", Kind::Text, "",
         T("Specifies the amount of RAM to be allocated to each instance of the Pixel Streaming "
           "application. Enter in '#Gi' format.'")},
        {"ss-replicas-min", Kind::Integer, "1",
         T("Sets the minimum number of replicas of the signalling server")},
        {"ss-replicas-max", Kind::Integer, "1",
         T("Sets the maximum number of replicas of the signalling server")},
        {"auth-replicas-min", Kind::Integer, "1",
         T("Sets the minimum number of replicas of the authentication plugin")},
        {"auth-replicas-max", Kind::Integer, "1",
         T("Sets the maximum number of replicas of the authentication plugin")},
        {"im-replicas-min", Kind::Integer, "1",
         T("Sets the minimum number of replicas of the instance manager plugin")},
        {"im-replicas-max", Kind::Integer, "1",
         T("Sets the maximum number of replicas of the instance manager plugin")},
        {"overprovisioning-nodes", Kind::Integer, "0", T("Number of overprovisioned worker nodes")},
    };
}

constexpr std::string_view kNonPayloadFlags[] = {
    "filepath",
    "dry-run",
    "all-servers",
    "server",
    "cloud-params-file",
    "signallingServer.replicas",
    "signallingServer.builtinPlugins.authentication.replicas",
    "signallingServer.builtinPlugins.instanceManager.replicas",
};

}  // namespace

std::span<const std::string_view> NonPayloadFlags() { return kNonPayloadFlags; }

void assignCommonFlags(cli::Command& cmd) {
    cli::FlagSet& fs = cmd.Flags();
    fs.String("name", "n", "",
              T("Unique application name. When created, the name will be parsed to lower case; "
                "any characters outside [^-a-z0-9] regex will be replaced with '-'"));
    fs.String("filepath", "f", "", T("Path to the VRX application JSON configuration file"));
    cmdcommon::AddTargetFlags(
        fs, {.dryRun = T("Display the JSON payload of the command without executing it"),
             .allServers = T("Run the command on all registered servers"),
             .server = T("Run the command on a specific server")});
    cmdcommon::AddFlags(fs, commonPayloadFlags());
}

void assignCreateFlags(cli::Command& cmd) { assignCommonFlags(cmd); }

void assignUpdateFlags(cli::Command& cmd) {
    assignCommonFlags(cmd);
    const std::string help =
        T("Name of a deployed version of this application to be set as `Active`");
    cmdcommon::AddFlags(cmd.Flags(), {{"activeVersion", Kind::Text, "", help, true},
                                      {"active-version", Kind::Text, "", help}});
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
