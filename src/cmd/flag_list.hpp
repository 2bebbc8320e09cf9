// Flags registered from tables: commands with many payload flags list them as data, one row per
// flag, instead of one registration call each.
#pragma once

#include <string>
#include <vector>

#include "cli/flags.hpp"

namespace cmdcommon {

struct PayloadField;
struct Shortcut;

// What a flag takes.
enum class Kind { Text, Bool, Integer, List };

// One flag without shorthand.
struct FlagDef {
    std::string name;
    Kind kind;
    std::string
        def;  // text of the default: "" / "true" / "false" / a decimal number; lists start empty
    std::string help;
    bool hidden = false;
    // What help says of the default instead of the declared one (see cli::Flag::defaultText).
    std::string defaultText = "";
};

// Registers the flags in order.
void AddFlags(cli::FlagSet& flags, const std::vector<FlagDef>& defs);

// Registers the flags of payload fields: each field's flag (with its shorthand) and its hidden
// twin.
void AddFieldFlags(cli::FlagSet& flags, const std::vector<PayloadField>& fields);

// Registers the flags of shortcuts, hidden.
void AddShortcutFlags(cli::FlagSet& flags, const std::vector<Shortcut>& shortcuts);

}  // namespace cmdcommon
