// The server's JSON Patch (RFC 6902) support: "replace" operations only.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace sim {

// Applies `patch`, an array of {"op": "replace", "path": <JSON Pointer>, "value": <any>}
// operations, to `doc` in order. A replace also sets a member that does not exist yet, as long
// as every parent on the path exists; array elements must exist.
// The whole document cannot be replaced. On the first failure `doc` is left unchanged and the
// reason is returned.
std::optional<std::string> ApplyReplacePatch(nlohmann::json& doc, const nlohmann::json& patch);

}  // namespace sim
