// The payload fields of the resources that commands describe with flags: one row per field, with
// everything that differs between fields in its columns (flag, shorthand, hidden twin, kind,
// default, help text, JSON Pointer, how a given value is read), and shortcut rows of their own
// that set several fields at once.
//
// Every consumer reads these tables: flag registration (flag_list), the reading of given flags
// into payload values (request_inputs), quickdeploy, and the patch handed to the request layer
// (PatchOf), which receives (pointer, value) operations and knows no flag. Adding a field is
// adding a row.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cmd/flag_list.hpp"
#include "rest/payload.hpp"

namespace cmdcommon {

// How the value given to a field's flag becomes the field's value.
enum class Rule {
    AsGiven,    // the value as the flag parsed it
    LowerCase,  // a text lower-cased (Unicode lower-case mapping): a name of a resource
    SwitchOff,  // a boolean that switches a server off: given at all, the field is false
};

// One field of a resource that flags set: the visible flag (and its shorthand), its hidden twin
// spelled after the JSON path, what the flag takes, its default and help text, the JSON Pointer
// of the field and the rule that reads it. Both flags are registered from the row, the twin
// hidden (with the same default and text, which no listing shows), and a value given to either
// is written to the pointer.
struct PayloadField {
    std::string flag;
    std::string shorthand;  // empty: none
    std::string twin;       // empty: none
    Kind kind;
    std::string def;   // the default as text: "" / "true" / "false" / a decimal number; lists
                       // start empty
    std::string help;  // translated
    std::string pointer;
    Rule rule = Rule::AsGiven;
};

// A hidden integer flag that sets several integer fields to its one value: given while not every
// one of those fields' flags was given, it sets them all (overriding the ones that were).
struct Shortcut {
    std::string flag;
    std::int64_t def;
    std::string help;               // translated
    std::vector<std::string> sets;  // the flags of the fields it sets
};

// The fields of an application that create and update set, the field only update sets (its
// active version), and the fields of a version.
std::vector<PayloadField> ApplicationFields();
std::vector<PayloadField> ApplicationUpdateFields();
std::vector<PayloadField> VersionFields();
// ApplicationFields and ApplicationUpdateFields together: every field of an application.
std::vector<PayloadField> AllApplicationFields();

// The replica shortcuts of an application, in the order they are applied.
std::vector<Shortcut> ApplicationShortcuts();

// Payload values by the flag (or twin) that gave them.
using PayloadValues = std::map<std::string, rest::PayloadValue>;

// The field of `fields` that `flag` (its flag or its twin) sets; null when none does.
const PayloadField* FieldOf(const std::vector<PayloadField>& fields, const std::string& flag);

// The operations that write `values` into a document: one per value whose flag has a row in
// `fields`, in ascending order of flag name (so of two twins given together, the later name is
// applied last); values without a row stay out.
rest::PayloadPatch PatchOf(const PayloadValues& values, const std::vector<PayloadField>& fields);

}  // namespace cmdcommon
