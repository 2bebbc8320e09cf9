/*
 * Registers quickdeploy's flags: first the target flags with quickdeploy's own help texts, then a
 * table of plain flags through AddFlags. Hidden camelCase rows stand beside the visible kebab-case
 * ones. The timeout row shows the three per-wait limits in help in place of its declared default.
 */
#include <string>

#include "cmd/flag_list.hpp"
#include "cmd/quickdeploy/quickdeploy_cmd.hpp"
#include "cmd/target_flags.hpp"
#include "i18n/i18n.hpp"
#include "rest/version.hpp"

namespace quickdeploycmd {

using cmdcommon::Kind;
using i18n::T;

void assignQuickdeployFlags(cli::Command& cmd) {
    cli::FlagSet& fs = cmd.Flags();
    // Names the hidden column in the rows below; rows without it stay visible.
    const bool hidden = true;
    cmdcommon::AddTargetFlags(
        fs, {.dryRun = T("Display the JSON payload of the command without executing it"),
             .allServers = "",
             .server = T("Run command on a specific server")});
    // Some row names are also flags or twins in the payload tables: tag, registry, username,
    // password, name, httpServer.disable, turnServer.disable, the disable-* flags and
    // custom-domain-name. planOf reads these through FlagsToMap into payload values, and FieldOf
    // finds the camelCase ones as twins. The archive and engine rows match no payload row. The
    // hidden disable rows default to "true" while their visible counterparts default to "false".
    // The timeout's help text is formatted once, here, from the three wait constants.
    cmdcommon::AddFlags(
        fs,
        {
            {"tag", Kind::Text, "",
             T("The container image used to build the VRX application. Tag format example: "
               "mydockeruser/mydockerrepository:imagetag")},
            {"archive", Kind::Text, "",
             T("The path to archived application. Check the VRX documentation for which cloud "
               "platforms support deploy via archive of a compressed Pixel Streaming project")},
            {"registry", Kind::Text, "", T("The registry containing the image tag")},
            {"name", Kind::Text, "", T("Chosen name for the application")},
            {"username", Kind::Text, "", T("The username to access the registry")},
            {"password", Kind::Text, "",
             T("The password to access the registry (\"-\" reads it from standard input)")},
            {"engine", Kind::Text, "",
             T("The Unreal Engine version that your project was packaged with")},
            {"httpServer.disable", Kind::Bool, "true",
             T("Enables the bundled test HTTP server to serve the default files for VRX "
               "frontend. We recommend that production deployments use a CDN or similar "
               "mechanism"),
             hidden},
            {"turnServer.disable", Kind::Bool, "true", T("Disable the bundled TURN server"),
             hidden},
            {"customDomainName", Kind::Text, "",
             T("Custom domain name to access the signalling server, and the bundled HTTP server "
               "if it is enabled. The domain name will be suffixed to represent the application, "
               "server, and the cloud platform. Refer to VRX documentation for help"),
             hidden},
            {"disable-http-server", Kind::Bool, "false", T("Disable the bundled HTTP server")},
            {"disable-turn-server", Kind::Bool, "false", T("Disable the bundled TURN server")},
            {"custom-domain-name", Kind::Text, "",
             T("Custom domain name to access the signalling server and the bundled HTTP server")},
            // The declared default is never used: without --timeout each of the three waits
            // lasts up to its own limit, which help shows instead.
            {"timeout", Kind::Integer, "1",
             T("The number of seconds to wait for the request to complete. If set to 0 the "
               "request will wait forever"),
             false,
             T("defaults: %s for the build, %s for Running, %s for the endpoints; 0 waits "
               "without limit",
               std::to_string(rest::kDefaultVersionWaitSeconds),
               std::to_string(kRunningWaitSeconds), std::to_string(kEndpointWaitSeconds))},
        });
}

}  // namespace quickdeploycmd
