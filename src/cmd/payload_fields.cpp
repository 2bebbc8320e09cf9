/*
 * Builds the field tables for applications and versions, and the lookups that turn flag values
 * into JSON Pointer writes. Each table is built afresh on every call, with its help texts
 * translated at that moment. FieldOf matches a flag against a row's visible flag or its twin.
 * PatchOf uses FieldOf to map each given value to its row's pointer and drops values that have no
 * row. AllApplicationFields joins the create and update tables, so a patch built from it resolves
 * every application flag.
 */
#include "cmd/payload_fields.hpp"

#include "i18n/i18n.hpp"

namespace cmdcommon {

using i18n::T;

// The name and the six replica-bound rows have an empty twin, so only their visible flag is
// registered. The replica bounds default to 1 and are the flags that ApplicationShortcuts set
// together.
std::vector<PayloadField> ApplicationFields() {
    using K = Kind;
    return {
        {"name", "n", "", K::Text, "",
         T("Unique application name. When created, the name will be parsed to lower case; any "
           "characters outside [^-a-z0-9] regex will be replaced with '-'"),
         "/name", Rule::LowerCase},
        {"auth-plugin-endpoint", "", "signallingServer.authPluginEndpoint", K::Text, "",
         T("Endpoint to use if connecting to a custom authentication plugin"),
         "/signallingServer/authPluginEndpoint"},
        {"custom-domain-name", "", "signallingServer.customDomainName", K::Text, "",
         T("Domain name to access the signalling server and the bundled HTTP server"),
         "/signallingServer/customDomainName"},
        {"peer-connection-options", "", "signallingServer.peerConnectionOptions", K::Text, "",
         T("The WebRTC peer connection options. Primarily useful for specifying STUN and TURN "
           "servers for the ICE protocol"),
         "/signallingServer/peerConnectionOptions"},
        {"auth-type", "", "signallingServer.builtinPlugins.authentication.authType", K::Text,
         "noop", T("Specifies which built-in auth plugin to use, 'noop' or 'oauth2'"),
         "/signallingServer/builtinPlugins/authentication/authType"},
        {"auth-provider", "", "signallingServer.builtinPlugins.authentication.defaultProvider",
         K::Text, "", T("Specifies the default oAuth2 identity provider"),
         "/signallingServer/builtinPlugins/authentication/defaultProvider"},
        {"custom-endpoints", "", "signallingServer.builtinPlugins.instanceManager.customEndpoints",
         K::List, "",
         T("Specifies a list of endpoints for any installed instance customisation plugins"),
         "/signallingServer/builtinPlugins/instanceManager/customEndpoints"},
        {"cloud-params", "", "cloudPlatformParameters", K::Text, "",
         T("A JSON string with configuration specific to the underlying cloud platform"),
         "/cloudPlatformParameters"},
        {"cpu", "", "resources.cpu", K::Text, "",
         T("Specifies the number of CPU cores to be allocated to each instance of the Pixel "
           "Streaming application"),
         "/resources/cpu"},
        {"memory", "", "resources.memory", K::Text, "",
         T("Specifies the amount of RAM to be allocated to each instance of the Pixel Streaming "
           "application. Enter in '#Gi' format.'"),
         "/resources/memory"},
        {"overprovisioning-nodes", "", "overProvisioning.nodes", K::Integer, "0",
         T("Number of overprovisioned worker nodes"), "/overProvisioning/nodes"},
        {"ss-replicas-min", "", "", K::Integer, "1",
         T("Sets the minimum number of replicas of the signalling server"),
         "/signallingServer/minReplicas"},
        {"ss-replicas-max", "", "", K::Integer, "1",
         T("Sets the maximum number of replicas of the signalling server"),
         "/signallingServer/maxReplicas"},
        {"auth-replicas-min", "", "", K::Integer, "1",
         T("Sets the minimum number of replicas of the authentication plugin"),
         "/signallingServer/builtinPlugins/authentication/minReplicas"},
        {"auth-replicas-max", "", "", K::Integer, "1",
         T("Sets the maximum number of replicas of the authentication plugin"),
         "/signallingServer/builtinPlugins/authentication/maxReplicas"},
        {"im-replicas-min", "", "", K::Integer, "1",
         T("Sets the minimum number of replicas of the instance manager plugin"),
         "/signallingServer/builtinPlugins/instanceManager/minReplicas"},
        {"im-replicas-max", "", "", K::Integer, "1",
         T("Sets the maximum number of replicas of the instance manager plugin"),
         "/signallingServer/builtinPlugins/instanceManager/maxReplicas"},
    };
}

// Only update sets this field, so it stays out of the create table. Quickdeploy's activation patch
// reaches it through AllApplicationFields.
std::vector<PayloadField> ApplicationUpdateFields() {
    return {
        {"active-version", "", "activeVersion", Kind::Text, "",
         T("Name of a deployed version of this application to be set as `Active`"),
         "/activeVersion", Rule::LowerCase},
    };
}

std::vector<PayloadField> VersionFields() {
    using K = Kind;
    // The two disable flags write to an "enable" pointer under Rule::SwitchOff. Giving
    // --disable-http-server at all writes false to /httpServer/enable, while leaving it out writes
    // nothing.
    return {
        {"name", "", "", K::Text, "",
         T("Version name, e.g. `v1.0.1` or `v2`. When created, the name will be parsed to lower "
           "case; any characters outside [^-a-z0-9] regex will be replaced with '-'"),
         "/name", Rule::LowerCase},
        {"disable-http-server", "", "httpServer.disable", K::Bool, "false",
         T("Disable the bundled HTTP server"), "/httpServer/enable", Rule::SwitchOff},
        {"disable-turn-server", "", "turnServer.disable", K::Bool, "false",
         T("Disable the bundled TURN server"), "/turnServer/enable", Rule::SwitchOff},
        {"args", "", "runtimeOptions.args", K::List, "",
         T("Specifies additional arguments to run the Unreal application with"),
         "/runtimeOptions/args"},
        {"resx", "", "runtimeOptions.resolution.x", K::Integer, "0",
         T("Specifies the X resolution of the packaged Unreal application. Same as setting -ResX "
           "at runtime"),
         "/runtimeOptions/resolution/x"},
        {"resy", "", "runtimeOptions.resolution.y", K::Integer, "0",
         T("Specifies the Y resolution of the packaged Unreal application. Same as setting -ResY "
           "at runtime"),
         "/runtimeOptions/resolution/y"},
        {"registry", "", "buildOptions.credentials.registry", K::Text, "",
         T("The container registry where the image tag is stored"),
         "/buildOptions/credentials/registry"},
        {"username", "", "buildOptions.credentials.username", K::Text, "",
         T("The username for accessing the container registry"),
         "/buildOptions/credentials/username"},
        {"password", "", "buildOptions.credentials.password", K::Text, "",
         T("The password for accessing the container registry (\"-\" reads it from standard "
           "input)"),
         "/buildOptions/credentials/password"},
        {"type", "", "buildOptions.input.type", K::Text, "imageTag",
         T("The type of input provided to the build process. Currently only `imageTag` is "
           "supported"),
         "/buildOptions/input/type"},
        {"tag", "", "buildOptions.input.containerTag", K::Text, "",
         T("The container image tag used to create a version. Input in this format: "
           "registry-username/repository-name:imagetag"),
         "/buildOptions/input/containerTag"},
        {"external", "", "buildOptions.input.external", K::Bool, "false",
         T("Sets if the container is hosted externally"), "/buildOptions/input/external"},
        {"encapsulation", "", "buildOptions.output.encapsulation", K::Text, "reference",
         T("The type of output that the build process should produce, currently only "
           "`reference` is supported"),
         "/buildOptions/output/encapsulation"},
    };
}

std::vector<PayloadField> AllApplicationFields() {
    std::vector<PayloadField> fields = ApplicationFields();
    // The update table is a temporary, so its rows are moved. Application rows come first, and
    // because FieldOf returns the first match, they would win if a flag appeared in both tables.
    for (PayloadField& f : ApplicationUpdateFields()) fields.push_back(std::move(f));
    return fields;
}

std::vector<Shortcut> ApplicationShortcuts() {
    // Both plugin shortcuts share this one translated help text.
    const std::string plugin =
        T("Sets the default number of replicas of the plugin to be deployed. This number may go up "
          "and down as the deployment is scaling on demand");
    // Each shortcut defaults to 1 and names the min and max flags it sets. For example, the
    // signalling-server shortcut given as 3, while not both ss-replicas flags were given, sets
    // both of them to 3.
    return {
        {"signallingServer.replicas",
         1,
         T("Sets the default number of replicas of the signalling server to be deployed. This "
           "number may go up and down as the deployment is scaling on demand"),
         {"ss-replicas-min", "ss-replicas-max"}},
        {"signallingServer.builtinPlugins.authentication.replicas",
         1,
         plugin,
         {"auth-replicas-min", "auth-replicas-max"}},
        {"signallingServer.builtinPlugins.instanceManager.replicas",
         1,
         plugin,
         {"im-replicas-min", "im-replicas-max"}},
    };
}

const PayloadField* FieldOf(const std::vector<PayloadField>& fields, const std::string& flag) {
    for (const PayloadField& field : fields) {
        // The empty-twin test stops an empty flag from matching rows without a twin. The first
        // matching row wins.
        if (field.flag == flag || (!field.twin.empty() && field.twin == flag)) return &field;
    }
    return nullptr;
}

rest::PayloadPatch PatchOf(const PayloadValues& values, const std::vector<PayloadField>& fields) {
    rest::PayloadPatch patch;
    // PayloadValues is a std::map, so the values come in ascending flag order. Given both
    // "disable-http-server" and "httpServer.disable", 'd' sorts before 'h', so the twin's write to
    // /httpServer/enable lands last.
    for (const auto& [flag, value] : values) {
        // A value whose flag has no row here, such as one from another table, is skipped rather
        // than treated as an error.
        if (const PayloadField* field = FieldOf(fields, flag)) {
            // Only the pointer and the value go into the patch; the row's rule is not consulted
            // here.
            patch.push_back({field->pointer, value});
        }
    }
    return patch;
}

}  // namespace cmdcommon
