#include "rest/payload.hpp"

#include <algorithm>
#include <array>
#include <locale>
#include <optional>

#include "i18n/i18n.hpp"
#include "json/json.hpp"
#include "rest/files.hpp"
#include "util/printable.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace rest {

using i18n::T;

namespace {

constexpr std::array kApplicationRows = {
    FlagRow{"name", "/name"},
    FlagRow{"activeVersion", "/activeVersion"},
    FlagRow{"cloudPlatformParameters", "/cloudPlatformParameters"},
    FlagRow{"overProvisioning.nodes", "/overProvisioning/nodes"},
    FlagRow{"signallingServer.authPluginEndpoint", "/signallingServer/authPluginEndpoint"},
    FlagRow{"signallingServer.customDomainName", "/signallingServer/customDomainName"},
    FlagRow{"signallingServer.peerConnectionOptions", "/signallingServer/peerConnectionOptions"},
    FlagRow{"signallingServer.builtinPlugins.authentication.authType",
            "/signallingServer/builtinPlugins/authentication/authType"},
    FlagRow{"signallingServer.builtinPlugins.authentication.defaultProvider",
            "/signallingServer/builtinPlugins/authentication/defaultProvider"},
    FlagRow{"signallingServer.builtinPlugins.instanceManager.customEndpoints",
            "/signallingServer/builtinPlugins/instanceManager/customEndpoints"},
    FlagRow{"resources.cpu", "/resources/cpu"},
    FlagRow{"resources.memory", "/resources/memory"},
    FlagRow{"cpu", "/resources/cpu"},
    FlagRow{"memory", "/resources/memory"},
    FlagRow{"overprovisioning-nodes", "/overProvisioning/nodes"},
    FlagRow{"auth-plugin-endpoint", "/signallingServer/authPluginEndpoint"},
    FlagRow{"active-version", "/activeVersion"},
    FlagRow{"custom-domain-name", "/signallingServer/customDomainName"},
    FlagRow{"peer-connection-options", "/signallingServer/peerConnectionOptions"},
    FlagRow{"auth-type", "/signallingServer/builtinPlugins/authentication/authType"},
    FlagRow{"auth-provider", "/signallingServer/builtinPlugins/authentication/defaultProvider"},
    FlagRow{"custom-endpoints", "/signallingServer/builtinPlugins/instanceManager/customEndpoints"},
    FlagRow{"cloud-params", "/cloudPlatformParameters"},
    FlagRow{"ss-replicas-min", "/signallingServer/minReplicas"},
    FlagRow{"ss-replicas-max", "/signallingServer/maxReplicas"},
    FlagRow{"auth-replicas-min", "/signallingServer/builtinPlugins/authentication/minReplicas"},
    FlagRow{"auth-replicas-max", "/signallingServer/builtinPlugins/authentication/maxReplicas"},
    FlagRow{"im-replicas-min", "/signallingServer/builtinPlugins/instanceManager/minReplicas"},
    FlagRow{"im-replicas-max", "/signallingServer/builtinPlugins/instanceManager/maxReplicas"},
};

constexpr std::array kVersionRows = {
    FlagRow{"name", "/name"},
    FlagRow{"httpServer.disable", "/httpServer/enable"},
    FlagRow{"turnServer.disable", "/turnServer/enable"},
    FlagRow{"runtimeOptions.args", "/runtimeOptions/args"},
    FlagRow{"runtimeOptions.resolution.x", "/runtimeOptions/resolution/x"},
    FlagRow{"runtimeOptions.resolution.y", "/runtimeOptions/resolution/y"},
    FlagRow{"buildOptions.credentials.registry", "/buildOptions/credentials/registry"},
    FlagRow{"buildOptions.credentials.username", "/buildOptions/credentials/username"},
    FlagRow{"buildOptions.credentials.password", "/buildOptions/credentials/password"},
    FlagRow{"buildOptions.input.type", "/buildOptions/input/type"},
    FlagRow{"buildOptions.input.containerTag", "/buildOptions/input/containerTag"},
    FlagRow{"buildOptions.input.external", "/buildOptions/input/external"},
    FlagRow{"buildOptions.output.encapsulation", "/buildOptions/output/encapsulation"},
    FlagRow{"disable-http-server", "/httpServer/enable"},
    FlagRow{"disable-turn-server", "/turnServer/enable"},
    FlagRow{"args", "/runtimeOptions/args"},
    FlagRow{"resx", "/runtimeOptions/resolution/x"},
    FlagRow{"resy", "/runtimeOptions/resolution/y"},
    FlagRow{"registry", "/buildOptions/credentials/registry"},
    FlagRow{"username", "/buildOptions/credentials/username"},
    FlagRow{"password", "/buildOptions/credentials/password"},
    FlagRow{"type", "/buildOptions/input/type"},
    FlagRow{"tag", "/buildOptions/input/containerTag"},
    FlagRow{"external", "/buildOptions/input/external"},
    FlagRow{"encapsulation", "/buildOptions/output/encapsulation"},
};

constexpr std::array kReplicaShortcuts = {
    ReplicaShortcut{"signallingServer.replicas", "ss-replicas-min", "ss-replicas-max"},
    ReplicaShortcut{"signallingServer.builtinPlugins.authentication.replicas", "auth-replicas-min",
                    "auth-replicas-max"},
    ReplicaShortcut{"signallingServer.builtinPlugins.instanceManager.replicas", "im-replicas-min",
                    "im-replicas-max"},
};

// Booleans that switch a server off: given at all, they set its "enable" field to false.
constexpr std::array<std::string_view, 4> kDisableFlags = {
    "httpServer.disable", "turnServer.disable", "disable-http-server", "disable-turn-server"};

// Text flags whose value names a resource; names are kept in lower case.
constexpr std::array<std::string_view, 4> kLowerCasedFlags = {"name", "application",
                                                              "activeVersion", "active-version"};

bool contains(std::span<const std::string_view> list, std::string_view s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// A JSON string with only the escapes JSON requires (quote, backslash, control characters).
void appendPlainJSONString(std::string& out, std::string_view s) {
    out += '"';
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (const char* e = util::ShortEscape(ch)) {
            out += e;
        } else if (ch == '\b') {
            out += "\\b";
        } else if (ch == '\f') {
            out += "\\f";
        } else if (c < 0x20) {
            out += "\\u00";
            util::AppendHexByte(out, c);
        } else {
            out += ch;
        }
    }
    out += '"';
}

std::string encodeValue(const PayloadValue& v) {
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const std::string* s = std::get_if<std::string>(&v)) return json::Quote(*s);
    const auto& list = std::get<std::vector<std::string>>(v);
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        appendPlainJSONString(out, list[i]);
    }
    out += ']';
    return out;
}

// The facet that maps characters to lower case; null when the platform has no UTF-8 locale
// (then only ASCII letters are mapped).
const std::ctype<wchar_t>* lowerFacet() {
    static const std::optional<std::locale> locale = []() -> std::optional<std::locale> {
        for (const char* name : {"C.UTF-8", "en_US.UTF-8"}) {
            try {
                return std::locale(name);
            } catch (const std::exception&) {
            }
        }
        return std::nullopt;
    }();
    if (!locale) return nullptr;
    return &std::use_facet<std::ctype<wchar_t>>(*locale);
}

}  // namespace

const std::string_view* FlagTable::Find(std::string_view flag) const {
    for (const FlagRow& row : rows_) {
        if (row.flag == flag) return &row.pointer;
    }
    return nullptr;
}

const FlagTable& ApplicationFlagTable() {
    static const FlagTable table{kApplicationRows};
    return table;
}

const FlagTable& VersionFlagTable() {
    static const FlagTable table{kVersionRows};
    return table;
}

std::span<const ReplicaShortcut> ReplicaShortcuts() { return kReplicaShortcuts; }

TableDrift CompareWithTable(const cli::FlagSet& flags, const FlagTable& table,
                            std::span<const std::string_view> nonPayload) {
    TableDrift drift;
    for (const cli::Flag* f : flags.Sorted()) {
        if (f->name == "help" || contains(nonPayload, f->name)) continue;
        if (!table.Find(f->name)) drift.flagsWithoutRow.push_back(f->name);
    }
    for (const FlagRow& row : table.Rows()) {
        if (!flags.Has(std::string(row.flag))) drift.rowsWithoutFlag.emplace_back(row.flag);
    }
    return drift;
}

std::string LowerText(std::string_view s) {
    const std::ctype<wchar_t>* facet = lowerFacet();
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += util::AsciiLower(s[i]);
            ++i;
            continue;
        }
        util::Rune r = util::DecodeRune(s, i);
        if (!r.valid || !facet) {
            out.append(s.substr(i, r.size));
        } else {
            auto lower = static_cast<char32_t>(facet->tolower(static_cast<wchar_t>(r.value)));
            util::AppendUtf8(out, lower);
        }
        i += r.size;
    }
    return out;
}

util::Result<PayloadValues> FlagsToMap(const cli::FlagSet& flags) {
    PayloadValues values;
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
            if (v) values[f.name] = contains(kLowerCasedFlags, f.name) ? LowerText(*v) : *v;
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

util::Status ConvertReplicasFlag(cli::FlagSet& flags) {
    for (const ReplicaShortcut& row : kReplicaShortcuts) {
        const std::string shortcut(row.shortcut), min(row.min), max(row.max);
        if (!flags.Changed(shortcut) || (flags.Changed(min) && flags.Changed(max))) continue;
        auto value = flags.GetInt64(shortcut);
        if (!value) return value.error();
        const std::string text = std::to_string(*value);
        (void)flags.Set(min, text);
        (void)flags.Set(max, text);
    }
    return {};
}

util::Result<PayloadValues> setFlags(cli::FlagSet& flags, const FixedValues& fixed) {
    if (util::Status bad = ConvertReplicasFlag(flags)) return *bad;
    PayloadValues values;
    for (const auto& [name, text] : fixed) {
        (void)flags.Set(name, text);
        values[name] = text;
    }
    auto given = FlagsToMap(flags);
    if (!given) return given.error();
    for (auto& [name, v] : *given) values[name] = std::move(v);
    return values;
}

std::string patchJSON(const PayloadValues& values, const FlagTable& table,
                      const LeftOutNames& leftOut) {
    std::string out = "[";
    bool first = true;
    for (const auto& [name, value] : values) {
        const std::string_view* pointer = table.Find(name);
        if (!pointer || std::find(leftOut.begin(), leftOut.end(), name) != leftOut.end()) continue;
        if (!first) out += ',';
        first = false;
        out += "{\"op\": \"replace\", \"path\": \"";
        out += *pointer;
        out += "\", \"value\": ";
        out += encodeValue(value);
        out += '}';
    }
    out += ']';
    return out;
}

util::Result<std::string> NameFromDocument(std::string_view text) {
    auto doc = json::Decode(text);
    if (!doc.ok()) return doc.error();
    if (doc->is_null()) return std::string();
    if (!doc->is_object()) {
        return util::Error{i18n::T("the JSON document is not an object, so it names nothing")};
    }
    const json::Value* member = nullptr;
    if (auto it = doc->find("name"); it != doc->end()) {
        member = &*it;
    } else {
        for (const auto& [key, v] : doc->items()) {
            if (key.size() == 4 && LowerText(key) == "name") {
                member = &v;
                break;
            }
        }
    }
    if (!member || member->is_null()) return std::string();
    if (!member->is_string()) {
        return util::Error{i18n::T("the member \"name\" of the JSON document is not a text")};
    }
    return member->get<std::string>();
}

util::Result<std::string> GetName(const cli::FlagSet& flags) {
    if (flags.Changed("filepath")) {
        auto path = flags.GetString("filepath");
        if (!path) return path.error();
        auto doc = ReadDocumentFile(*path);
        if (!doc) return doc.error();
        auto name = NameFromDocument(doc->text);
        if (!name) return ErrorIn(*doc, name.error());
        return name;
    }
    if (!flags.Changed("name")) return std::string();
    auto name = flags.GetString("name");
    if (!name) return name.error();
    return LowerText(*name);
}

std::string EmptyNameText(NameOf what) {
    return what == NameOf::Application ? T("the application name cannot be empty")
                                       : T("the version name cannot be empty");
}

util::Result<std::string> GetRequiredName(const cli::FlagSet& flags, NameOf what) {
    auto name = GetName(flags);
    if (!name || !name->empty()) return name;
    if (!flags.Changed("filepath")) return util::Error{EmptyNameText(what)};
    auto given = flags.GetString("filepath");
    if (!given) return given.error();
    const std::string path = util::Printable(*given, kMaxShownValue);
    return util::Error{
        what == NameOf::Application
            ? T("file %s gives no application name: its \"name\" member is missing or "
                "empty",
                path)
            : T("file %s gives no version name: its \"name\" member is missing or empty", path)};
}

std::unique_ptr<FlagValue> NewFlagValue(std::string value) {
    return std::make_unique<FlagValue>(std::move(value));
}

}  // namespace rest
