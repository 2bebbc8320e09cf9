// Turning the flags a user gave into the JSON Patch that describes a resource.
//
// A create or update request calls setFlags (replica shortcuts, fixed values, given flags), then
// fetches or reads its base document, then writes the patch with patchJSON over its resource's
// flag table, then applies it (rest/patch_apply.hpp). Flag defaults never reach a payload: only
// flags with the changed mark do.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/flags.hpp"
#include "util/error.hpp"

namespace rest {

// The value of one given flag: boolean, 64-bit integer, text or list of texts.
using PayloadValue = std::variant<bool, std::int64_t, std::string, std::vector<std::string>>;
// Payload values by flag name.
using PayloadValues = std::map<std::string, PayloadValue>;
// Values a caller fixes by flag name (set on the flag set before the given flags are read).
using FixedValues = std::map<std::string, std::string>;
// Flag names whose values stay out of a patch.
using LeftOutNames = std::vector<std::string>;

// One row of a flag table: the flag and the JSON Pointer of the field it sets. Twins (a visible
// flag and its hidden spelling after the JSON path) have a row each, pointing at the same field.
struct FlagRow {
    std::string_view flag;
    std::string_view pointer;
};

class FlagTable {
  public:
    constexpr explicit FlagTable(std::span<const FlagRow> rows) : rows_(rows) {}
    std::span<const FlagRow> Rows() const { return rows_; }
    // The pointer of `flag`, or null when it has no row.
    const std::string_view* Find(std::string_view flag) const;

  private:
    std::span<const FlagRow> rows_;
};

// The fields of an application and of a version that flags may set.
const FlagTable& ApplicationFlagTable();
const FlagTable& VersionFlagTable();

// A shortcut flag that sets a minimum and a maximum flag to one value.
struct ReplicaShortcut {
    std::string_view shortcut;
    std::string_view min;
    std::string_view max;
};
std::span<const ReplicaShortcut> ReplicaShortcuts();

// How a command's flags and a flag table disagree. `nonPayload` names the command's flags that
// steer a request (or act through another flag) and so need no row.
struct TableDrift {
    std::vector<std::string> flagsWithoutRow;  // payload flags of the command the table lacks
    std::vector<std::string> rowsWithoutFlag;  // rows naming no flag of the command
};
TableDrift CompareWithTable(const cli::FlagSet& flags, const FlagTable& table,
                            std::span<const std::string_view> nonPayload);

// Unicode lower-case mapping of a UTF-8 text (invalid bytes stay as they are).
std::string LowerText(std::string_view s);

// The given flags (changed mark) by name: the four server-disabling booleans yield false
// whatever their value; "name", "application", "activeVersion" and "active-version" are
// lower-cased. The error is that of a flag that cannot be read as its type.
util::Result<PayloadValues> FlagsToMap(const cli::FlagSet& flags);

// For each replica shortcut that was given while not both its minimum and maximum were: sets
// both to the shortcut's value. Errors of setting are ignored; the error is that of reading the
// shortcut.
util::Status ConvertReplicasFlag(cli::FlagSet& flags);

// ConvertReplicasFlag, then the fixed values (each set on the flag set, errors ignored, and kept
// as text), then FlagsToMap over them.
util::Result<PayloadValues> setFlags(cli::FlagSet& flags, const FixedValues& fixed);

// The JSON Patch of "replace" operations for the values that have a row in `table` and are not
// left out, in ascending order of flag name:
//   [{"op": "replace", "path": "/name", "value": "demo"},...]
std::string patchJSON(const PayloadValues& values, const FlagTable& table,
                      const LeftOutNames& leftOut);

// The "name" member of a JSON document (matched exactly, else without regard to letter case),
// as written; empty when the document is null or has no such member.
util::Result<std::string> NameFromDocument(std::string_view text);

// The name of the resource a command is about: from the file named by --filepath when that was
// given (as written there), else --name lower-cased, else empty. The error says why the file
// cannot be read or decoded (naming the file).
util::Result<std::string> GetName(const cli::FlagSet& flags);

// What a name names, for the messages about a missing one.
enum class NameOf { Application, Version };

// GetName for a request that names one resource: an empty name, which would address the whole
// collection, is an error ("file <path> gives no application name: ...", or "the application
// name cannot be empty").
util::Result<std::string> GetRequiredName(const cli::FlagSet& flags, NameOf what);

// The message about an empty name given on the command line or by the program.
std::string EmptyNameText(NameOf what);

// A text flag value that flags added at run time hold.
class FlagValue : public cli::Value {
  public:
    explicit FlagValue(std::string value) : value_(std::move(value)) {}
    std::string String() const override { return value_; }
    util::Status Set(const std::string& text) override {
        value_ = text;
        return {};
    }
    std::string Type() const override { return "string"; }

  private:
    std::string value_;
};
std::unique_ptr<FlagValue> NewFlagValue(std::string value);

}  // namespace rest
