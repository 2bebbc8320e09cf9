/*
 * Turns a command's flags into typed request inputs without changing the flags. GivenText is the
 * base check: a flag counts only when it was changed, so a default value never counts as given.
 * TargetOf and NamesOf build on it. PayloadOf first resolves --cloud-params-file and the
 * shortcuts, then calls FlagsToMap, then writes the file content and shortcut values over that
 * map.
 */
#include "cmd/request_inputs.hpp"

#include "rest/files.hpp"

namespace cmdcommon {

std::optional<std::string> GivenText(const cli::FlagSet& flags, const std::string& name) {
    // The Changed check comes first, so a flag that has a default but was not given gives absent
    // rather than its default.
    if (!flags.Changed(name)) return std::nullopt;
    auto value = flags.GetString(name);
    if (!value) return std::nullopt;
    return std::move(value).value();
}

rest::Target TargetOf(const cli::FlagSet& flags, const rest::Env& env) {
    rest::Target target;
    target.registry = env.config;
    target.server = GivenText(flags, "server");
    target.dryRun = flags.Changed("dry-run");
    auto all = flags.GetBool("all-servers");
    // A lookup error, such as a set without --all-servers, counts as false instead of failing the
    // target.
    target.allServers = all.ok() && *all;
    return target;
}

rest::NameSource NamesOf(const cli::FlagSet& flags) {
    return rest::NameSource{GivenText(flags, "filepath"), GivenText(flags, "name")};
}

util::Result<PayloadValues> FlagsToMap(const cli::FlagSet& flags,
                                       const std::vector<PayloadField>& fields) {
    PayloadValues values;
    for (const PayloadField& field : fields) {
        // Both the flag and its twin are read and stored under their own names, so one field can
        // leave two entries; an empty twin name is skipped.
        for (const std::string* name : {&field.flag, &field.twin}) {
            if (name->empty() || !flags.Has(*name) || !flags.Changed(*name)) continue;
            switch (field.kind) {
                case Kind::Bool: {
                    auto v = flags.GetBool(*name);
                    if (!v) return v.error();
                    // With SwitchOff, a given flag always stores false, so --x=true also gives
                    // false.
                    values[*name] = field.rule == Rule::SwitchOff ? false : *v;
                    break;
                }
                case Kind::Integer: {
                    auto v = flags.GetInt64(*name);
                    if (!v) return v.error();
                    values[*name] = *v;
                    break;
                }
                case Kind::Text: {
                    auto v = flags.GetString(*name);
                    if (!v) return v.error();
                    values[*name] = field.rule == Rule::LowerCase ? rest::LowerText(*v) : *v;
                    break;
                }
                case Kind::List: {
                    auto v = flags.GetStringSlice(*name);
                    if (!v) return v.error();
                    values[*name] = std::move(v).value();
                    break;
                }
            }
        }
    }
    return values;
}

util::Result<PayloadValues> PayloadOf(const cli::FlagSet& flags,
                                      const std::vector<PayloadField>& fields,
                                      const std::vector<Shortcut>& shortcuts) {
    // The content of --cloud-params-file stands for --cloud-params unless that was given too;
    // the file must be readable either way.
    std::optional<std::string> cloudParams;
    if (flags.Changed("cloud-params-file")) {
        auto path = flags.GetString("cloud-params-file");
        if (!path) return path.error();
        auto content = rest::ReadInputFile(*path);
        if (!content) return content.error();
        if (!flags.Changed("cloud-params")) {
            // The file's content would otherwise be lost, so a set without --cloud-params is an
            // error here.
            if (!flags.Has("cloud-params")) return util::Error{"no such flag -cloud-params"};
            cloudParams = std::move(content).value();
        }
    }
    // A shortcut given while not all the fields it sets were given sets them all.
    PayloadValues set;
    for (const Shortcut& shortcut : shortcuts) {
        if (!flags.Changed(shortcut.flag)) continue;
        bool all = true;
        // Example: a shortcut sets {a, b} and only a was given, so both a and b get the shortcut's
        // value.
        for (const std::string& name : shortcut.sets) all = all && flags.Changed(name);
        if (all) continue;
        auto value = flags.GetInt64(shortcut.flag);
        if (!value) return value.error();
        for (const std::string& name : shortcut.sets) {
            // When two shortcuts set the same name, the later one in the list overwrites the
            // earlier one in `set`.
            if (flags.Has(name)) set[name] = *value;
        }
    }
    auto values = FlagsToMap(flags, fields);
    if (!values) return values.error();
    if (cloudParams) (*values)["cloud-params"] = std::move(*cloudParams);
    // These writes come after FlagsToMap, so shortcut values override the given flags of the same
    // name.
    for (auto& [name, v] : set) (*values)[name] = std::move(v);
    return values;
}

}  // namespace cmdcommon
