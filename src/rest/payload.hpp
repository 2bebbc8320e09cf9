// The JSON Patch that describes a resource, written from (pointer, value) operations, and the
// name of the resource a request is about.
//
// A command turns the payload fields it was given into a PayloadPatch (flag defaults never reach
// a payload); a create or update request then writes the patch text with patchJSON and applies
// it to its base document (json/patch_apply.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rest/inputs.hpp"
#include "util/error.hpp"

namespace rest {

// The value of one payload field: boolean, 64-bit integer, text or list of texts.
using PayloadValue = std::variant<bool, std::int64_t, std::string, std::vector<std::string>>;

// One "replace" operation of a patch: the JSON Pointer of a field and the value written there.
struct PatchOp {
    std::string pointer;
    PayloadValue value;
};
// The operations of a patch, in the order they are applied.
using PayloadPatch = std::vector<PatchOp>;

// Unicode lower-case mapping of a UTF-8 text (invalid bytes stay as they are).
std::string LowerText(std::string_view s);

// The JSON Patch text of the operations, in their order:
//   [{"op": "replace", "path": "/name", "value": "demo"},...]
std::string patchJSON(const PayloadPatch& ops);

// The "name" member of a JSON document (matched exactly, else without regard to letter case),
// as written; empty when the document is null or has no such member.
util::Result<std::string> NameFromDocument(std::string_view text);

// The name of the resource a request is about: from the file when one is named (as written
// there), else the given name lower-cased, else empty. The error says why the file cannot be read
// or decoded (naming the file).
util::Result<std::string> GetName(const NameSource& names);

// What a name names, for the messages about a missing one.
enum class NameOf { Application, Version };

// GetName for a request that names one resource: an empty name, which would address the whole
// collection, is an error ("file <path> gives no application name: ...", or "the application
// name cannot be empty").
util::Result<std::string> GetRequiredName(const NameSource& names, NameOf what);

// The message about an empty name given on the command line or by the program.
std::string EmptyNameText(NameOf what);

}  // namespace rest
