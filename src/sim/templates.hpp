// The documents the server hands out as they are: resource templates and its capabilities.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>

namespace sim {

// Template of an application: every member a client may set, with the defaults a new
// application gets.
nlohmann::json ApplicationTemplate();

// `doc` with every member of `defaults` that it lacks added, also inside the objects that both
// hold; members of `doc` keep their values. Descends only as deep as `defaults` goes.
nlohmann::json WithDefaults(nlohmann::json doc, const nlohmann::json& defaults);

// Template of a version: build options (credentials, input, output), runtime options and the
// bundled servers.
nlohmann::json VersionTemplate();

// What this server supports; `step` is the duration of one lifecycle step.
nlohmann::json Capabilities(std::chrono::milliseconds step);

}  // namespace sim
