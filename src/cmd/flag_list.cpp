/*
 * Turns flag-table rows into registrations on a cli::FlagSet. The row's Kind picks the typed
 * registration, and the row's text default is parsed into that type.
 */
#include "cmd/flag_list.hpp"

#include "cmd/payload_fields.hpp"

namespace cmdcommon {

namespace {

cli::Flag& addFlag(cli::FlagSet& flags, const std::string& name, const std::string& shorthand,
                   Kind kind, const std::string& def, const std::string& help) {
    switch (kind) {
        case Kind::Text:
            return flags.String(name, shorthand, def, help);
        case Kind::Bool:
            // Any default text other than exactly "true" gives false.
            return flags.Bool(name, shorthand, def == "true", help);
        case Kind::Integer:
            // std::stoll throws on a default that is not a number, so Integer rows need a decimal
            // def.
            return flags.Int64(name, shorthand, std::stoll(def), help);
        case Kind::List:
            break;
    }
    // List rows start empty, and their def is ignored.
    return flags.StringSlice(name, shorthand, {}, help);
}

}  // namespace

void AddFlags(cli::FlagSet& flags, const std::vector<FlagDef>& defs) {
    for (const FlagDef& s : defs) {
        cli::Flag& f = addFlag(flags, s.name, "", s.kind, s.def, s.help);
        f.hidden = s.hidden;
        f.defaultText = s.defaultText;
    }
}

void AddFieldFlags(cli::FlagSet& flags, const std::vector<PayloadField>& fields) {
    for (const PayloadField& field : fields) {
        addFlag(flags, field.flag, field.shorthand, field.kind, field.def, field.help);
        if (!field.twin.empty()) {
            // The twin shares the kind, default and help, takes no shorthand, and is hidden.
            addFlag(flags, field.twin, "", field.kind, field.def, field.help).hidden = true;
        }
    }
}

void AddShortcutFlags(cli::FlagSet& flags, const std::vector<Shortcut>& shortcuts) {
    for (const Shortcut& s : shortcuts) {
        flags.Int64(s.flag, "", s.def, s.help).hidden = true;
    }
}

}  // namespace cmdcommon
