// Turning the payload values a command was given into the JSON Patch that describes a resource.
//
// A command reads its given payload flags into PayloadValues (flag defaults never reach a
// payload); a create or update request then fetches or reads its base document, writes the patch
// with patchJSON over its resource's flag table and applies it (json/patch_apply.hpp).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rest/inputs.hpp"
#include "util/error.hpp"

namespace rest {

// The value of one given flag: boolean, 64-bit integer, text or list of texts.
using PayloadValue = std::variant<bool, std::int64_t, std::string, std::vector<std::string>>;
// Payload values by flag name.
using PayloadValues = std::map<std::string, PayloadValue>;
// Flag names whose values stay out of a patch.
using LeftOutNames = std::vector<std::string>;

// What a payload flag takes.
enum class FieldKind { Text, Bool, Integer, List };

// One field of a resource that flags set: the visible flag (and its shorthand), its hidden twin
// spelled after the JSON path, what the flag takes, its default and help text, and the JSON
// Pointer of the field. Both flags are registered from the row, the twin hidden (with the same
// default and text, which no listing shows), and a value given to either is written to the
// pointer.
struct PayloadField {
    std::string flag;
    std::string shorthand;  // empty: none
    std::string twin;       // empty: none
    FieldKind kind;
    std::string def;   // the default as text: "" / "true" / "false" / a decimal number; lists
                       // start empty
    std::string help;  // translated
    std::string pointer;
};

// The fields of an application that create and update set, the field only update sets (its
// active version), and the fields of a version.
std::vector<PayloadField> ApplicationFields();
std::vector<PayloadField> ApplicationUpdateFields();
std::vector<PayloadField> VersionFields();

// One flag of a flag table and the JSON Pointer of the field it sets: a field gives a row for its
// flag and one for its twin.
struct FlagRow {
    std::string flag;
    std::string pointer;
};

// The flags that write a resource's fields, derived from its PayloadField rows.
class FlagTable {
  public:
    explicit FlagTable(const std::vector<PayloadField>& fields);
    std::span<const FlagRow> Rows() const { return rows_; }
    // The pointer of `flag`, or null when it has no row.
    const std::string* Find(std::string_view flag) const;

  private:
    std::vector<FlagRow> rows_;
};

// The flags that set fields of an application (those of update included) and of a version.
const FlagTable& ApplicationFlagTable();
const FlagTable& VersionFlagTable();

// A shortcut flag that sets a minimum and a maximum flag to one value.
struct ReplicaShortcut {
    std::string_view shortcut;
    std::string_view min;
    std::string_view max;
};
std::span<const ReplicaShortcut> ReplicaShortcuts();

// Unicode lower-case mapping of a UTF-8 text (invalid bytes stay as they are).
std::string LowerText(std::string_view s);

// The JSON Patch of "replace" operations for the values that have a row in `table` and are not
// left out, in ascending order of flag name:
//   [{"op": "replace", "path": "/name", "value": "demo"},...]
std::string patchJSON(const PayloadValues& values, const FlagTable& table,
                      const LeftOutNames& leftOut);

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
