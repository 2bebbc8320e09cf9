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
    }
}

}  // namespace cmdcommon
