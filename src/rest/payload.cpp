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

util::Result<std::string> GetName(const NameSource& names) {
    if (names.file) {
        auto doc = ReadDocumentFile(*names.file);
        if (!doc) return doc.error();
        auto name = NameFromDocument(doc->text);
        if (!name) return ErrorIn(*doc, name.error());
        return name;
    }
    if (!names.name) return std::string();
    return LowerText(*names.name);
}

std::string EmptyNameText(NameOf what) {
    return what == NameOf::Application ? T("the application name cannot be empty")
                                       : T("the version name cannot be empty");
}

util::Result<std::string> GetRequiredName(const NameSource& names, NameOf what) {
    auto name = GetName(names);
    if (!name || !name->empty()) return name;
    if (!names.file) return util::Error{EmptyNameText(what)};
    const std::string path = util::Printable(*names.file, kMaxShownValue);
    return util::Error{
        what == NameOf::Application
            ? T("file %s gives no application name: its \"name\" member is missing or "
                "empty",
                path)
            : T("file %s gives no version name: its \"name\" member is missing or empty", path)};
}

}  // namespace rest
