#include "cmd/request_inputs.hpp"

#include <algorithm>
#include <array>

#include "rest/files.hpp"

namespace cmdcommon {

namespace {

// Booleans that switch a server off: given at all, they set its "enable" field to false.
constexpr std::array<std::string_view, 4> kDisableFlags = {
    "httpServer.disable", "turnServer.disable", "disable-http-server", "disable-turn-server"};

// Text flags whose value names a resource; names are kept in lower case.
constexpr std::array<std::string_view, 4> kLowerCasedFlags = {"name", "application",
                                                              "activeVersion", "active-version"};

bool contains(std::span<const std::string_view> list, std::string_view s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

std::optional<std::string> GivenText(const cli::FlagSet& flags, const std::string& name) {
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
    target.allServers = all.ok() && *all;
    return target;
}

rest::NameSource NamesOf(const cli::FlagSet& flags) {
    return rest::NameSource{GivenText(flags, "filepath"), GivenText(flags, "name")};
}

util::Result<rest::PayloadValues> FlagsToMap(const cli::FlagSet& flags) {
    rest::PayloadValues values;
    util::Status bad;
    flags.VisitChanged([&](const cli::Flag& f) {
        if (bad) return;
        const std::string type = f.value->Type();
        if (type == "bool") {
            auto v = flags.GetBool(f.name);
            if (!v) bad = v.error();
            if (v) values[f.name] = contains(kDisableFlags, f.name) ? false : *v;
        } else if (type == "int64") {
            auto v = flags.GetInt64(f.name);
            if (!v) bad = v.error();
            if (v) values[f.name] = *v;
        } else if (type == "string") {
            auto v = flags.GetString(f.name);
            if (!v) bad = v.error();
            if (v) values[f.name] = contains(kLowerCasedFlags, f.name) ? rest::LowerText(*v) : *v;
        } else if (type == "stringSlice") {
            auto v = flags.GetStringSlice(f.name);
            if (!v) bad = v.error();
            if (v) values[f.name] = std::move(v).value();
        } else {
            values[f.name] = f.value->String();
        }
    });
    if (bad) return *bad;
    return values;
}

util::Result<rest::PayloadValues> PayloadOf(const cli::FlagSet& flags) {
    // The content of --cloud-params-file stands for --cloud-params unless that was given too;
    // the file must be readable either way.
    std::optional<std::string> cloudParams;
    if (flags.Changed("cloud-params-file")) {
        auto path = flags.GetString("cloud-params-file");
        if (!path) return path.error();
        auto content = rest::ReadInputFile(*path);
        if (!content) return content.error();
        if (!flags.Changed("cloud-params")) {
            if (!flags.Has("cloud-params")) return util::Error{"no such flag -cloud-params"};
            cloudParams = std::move(content).value();
        }
    }
    // A replica shortcut given while not both its bounds were sets both bounds.
    rest::PayloadValues bounds;
    for (const rest::ReplicaShortcut& row : rest::ReplicaShortcuts()) {
        const std::string shortcut(row.shortcut), min(row.min), max(row.max);
        if (!flags.Changed(shortcut) || (flags.Changed(min) && flags.Changed(max))) continue;
        auto value = flags.GetInt64(shortcut);
        if (!value) return value.error();
        for (const std::string& bound : {min, max}) {
            if (flags.Has(bound)) bounds[bound] = *value;
        }
    }
    auto values = FlagsToMap(flags);
    if (!values) return values.error();
    if (cloudParams) (*values)["cloud-params"] = std::move(*cloudParams);
    for (auto& [name, v] : bounds) (*values)[name] = std::move(v);
    return values;
}

}  // namespace cmdcommon
