/*
 * Builds the JSON documents the server hands out unchanged: an application template, a version
 * template and a capabilities document, plus a recursive merge that fills a client's document from
 * a template. Each builder makes a new json value on every call, so a caller may change what it
 * gets back. WithDefaults walks a defaults object key by key, copying only what is missing and
 * descending only where both sides hold objects. Capabilities takes its limits from kMaxNameLength
 * and kMaxDocumentBytes and reports the lifecycle step in milliseconds.
 */
#include "sim/templates.hpp"

#include "sim/names.hpp"
#include "sim/store.hpp"

namespace sim {

using nlohmann::json;

json ApplicationTemplate() {
    return json{
        {"name", ""},
        {"activeVersion", ""},
        {"cloudPlatformParameters", ""},
        {"resources", {{"cpu", "1"}, {"memory", "2Gi"}}},
        {"overProvisioning", {{"nodes", 0}}},
        {"signallingServer",
         {{"authPluginEndpoint", ""},
          {"customDomainName", ""},
          {"peerConnectionOptions", ""},
          {"minReplicas", 1},
          {"maxReplicas", 1},
          {"builtinPlugins",
           {{"authentication",
             {{"authType", "none"},
              {"defaultProvider", ""},
              {"minReplicas", 1},
              {"maxReplicas", 1}}},
            {"instanceManager",
             {{"customEndpoints", json::array()}, {"minReplicas", 1}, {"maxReplicas", 1}}}}}}},
    };
}

json WithDefaults(json doc, const json& defaults) {
    // A doc or defaults that is not an object (an array, a string, null) comes back exactly as
    // given, with nothing merged.
    if (!doc.is_object() || !defaults.is_object()) return doc;
    for (const auto& [key, value] : defaults.items()) {
        auto it = doc.find(key);
        // A missing key takes the whole default value, nested objects included; a key that is
        // present but not an object on either side keeps the client's value, even if the default
        // there is an object.
        if (it == doc.end()) {
            doc[key] = value;
        } else if (it->is_object() && value.is_object()) {
            // Bounded by the depth of the defaults, which are this server's own templates.
            *it = WithDefaults(std::move(*it), value);
        }
    }
    // Example: doc {"resources":{"cpu":"4"}} with the application template gives resources
    // {"cpu":"4","memory":"2Gi"} plus every other top-level member of the template.
    return doc;
}

// The input type "imageTag" here is one of the inputTypes that Capabilities lists, and the output
// encapsulation "container" is its only encapsulation.
json VersionTemplate() {
    return json{
        {"name", ""},
        {"buildOptions",
         {{"credentials", {{"registry", ""}, {"username", ""}, {"password", ""}}},
          {"input", {{"type", "imageTag"}, {"containerTag", ""}, {"external", false}}},
          {"output", {{"encapsulation", "container"}}}}},
        {"runtimeOptions", {{"args", json::array()}, {"resolution", {{"x", 1920}, {"y", 1080}}}}},
        {"httpServer", {{"enable", true}}},
        {"turnServer", {{"enable", true}}},
    };
}

// step.count() is taken in milliseconds, so a step of two seconds is reported as 2000; the state
// lists are only advertised here and nothing in this file checks them.
json Capabilities(std::chrono::milliseconds step) {
    return json{
        {"apiVersion", "v1"},
        {"server", {{"name", "vrx-sim"}, {"emulated", true}}},
        {"cloudPlatforms", json::array({json{{"name", "kubernetes"},
                                             {"inputTypes", json::array({"imageTag", "blob"})},
                                             {"default", true}}})},
        {"inputTypes", json::array({"imageTag", "blob"})},
        {"encapsulations", json::array({"container"})},
        {"limits", {{"maxNameLength", kMaxNameLength}, {"maxDocumentBytes", kMaxDocumentBytes}}},
        {"lifecycle",
         {{"stepMilliseconds", step.count()},
          {"versionStates",
           json::array({"AwaitingUpload", "Pending", "Building", "Ready", "BuildFailed"})},
          {"applicationStates",
           json::array({"Created", "WaitingForVersion", "VersionFailed", "Deploying", "Running",
                        "DeployFailed", "Deleting"})}}},
    };
}

}  // namespace sim
