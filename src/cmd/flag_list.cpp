#include "cmd/flag_list.hpp"

namespace cmdcommon {

void AddFlags(cli::FlagSet& flags, const std::vector<FlagDef>& defs) {
    for (const FlagDef& s : defs) {
        cli::Flag* f = nullptr;
        switch (s.kind) {
            case Kind::Text:
                f = &flags.String(s.name, "", s.def, s.help);
                break;
            case Kind::Bool:
                f = &flags.Bool(s.name, "", s.def == "true", s.help);
                break;
            case Kind::Integer:
                f = &flags.Int64(s.name, "", std::stoll(s.def), s.help);
                break;
            case Kind::List:
                f = &flags.StringSlice(s.name, "", {}, s.help);
                break;
        }
        f->hidden = s.hidden;
        f->defaultText = s.defaultText;
    }
}

namespace {

cli::Flag& addField(cli::FlagSet& flags, const std::string& name, const std::string& shorthand,
                    const rest::PayloadField& field) {
    switch (field.kind) {
        case rest::FieldKind::Text:
            return flags.String(name, shorthand, field.def, field.help);
        case rest::FieldKind::Bool:
            return flags.Bool(name, shorthand, field.def == "true", field.help);
        case rest::FieldKind::Integer:
            return flags.Int64(name, shorthand, std::stoll(field.def), field.help);
        case rest::FieldKind::List:
            break;
    }
    return flags.StringSlice(name, shorthand, {}, field.help);
}

}  // namespace

void AddFieldFlags(cli::FlagSet& flags, const std::vector<rest::PayloadField>& fields) {
    for (const rest::PayloadField& field : fields) {
        addField(flags, field.flag, field.shorthand, field);
        if (!field.twin.empty()) addField(flags, field.twin, "", field).hidden = true;
    }
}

}  // namespace cmdcommon
