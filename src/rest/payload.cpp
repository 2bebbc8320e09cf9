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

std::vector<PayloadField> ApplicationFields() {
    using K = FieldKind;
    return {
        {"name", "n", "", K::Text, "",
         T("Unique application name. When created, the name will be parsed to lower case; any "
           "characters outside [^-a-z0-9] regex will be replaced with '-'"),
         "/name"},
        {"auth-plugin-endpoint", "", "signallingServer.authPluginEndpoint", K::Text, "",
         T("Endpoint to use if connecting to a custom authentication plugin"),
         "/signallingServer/authPluginEndpoint"},
        {"custom-domain-name", "", "signallingServer.customDomainName", K::Text, "",
         T("Domain name to access the signalling server and the bundled HTTP server"),
         "/signallingServer/customDomainName"},
        {"peer-connection-options", "", "signallingServer.peerConnectionOptions", K::Text, "",
         T("The WebRTC peer connection options. Primarily useful for specifying STUN and TURN "
           "servers for the ICE protocol"),
         "/signallingServer/peerConnectionOptions"},
        {"auth-type", "", "signallingServer.builtinPlugins.authentication.authType", K::Text,
         "noop", T("Specifies which built-in auth plugin to use, 'noop' or 'oauth2'"),
         "/signallingServer/builtinPlugins/authentication/authType"},
        {"auth-provider", "", "signallingServer.builtinPlugins.authentication.defaultProvider",
         K::Text, "", T("Specifies the default oAuth2 identity provider"),
         "/signallingServer/builtinPlugins/authentication/defaultProvider"},
        {"custom-endpoints", "", "signallingServer.builtinPlugins.instanceManager.customEndpoints",
         K::List, "",
         T("Specifies a list of endpoints for any installed instance customisation plugins"),
         "/signallingServer/builtinPlugins/instanceManager/customEndpoints"},
        {"cloud-params", "", "cloudPlatformParameters", K::Text, "",
         T("A JSON string with configuration specific to the underlying cloud platform"),
         "/cloudPlatformParameters"},
        {"cpu", "", "resources.cpu", K::Text, "",
         T("Specifies the number of CPU cores to be allocated to each instance of the Pixel "
           "Streaming application"),
         "/resources/cpu"},
        {"memory", "", "resources.memory", K::Text, "",
         T("Specifies the amount of RAM to be allocated to each instance of the Pixel Streaming "
           "application. Enter in '#Gi' format.'"),
         "/resources/memory"},
        {"overprovisioning-nodes", "", "overProvisioning.nodes", K::Integer, "0",
         T("Number of overprovisioned worker nodes"), "/overProvisioning/nodes"},
        {"ss-replicas-min", "", "", K::Integer, "1",
         T("Sets the minimum number of replicas of the signalling server"),
         "/signallingServer/minReplicas"},
        {"ss-replicas-max", "", "", K::Integer, "1",
         T("Sets the maximum number of replicas of the signalling server"),
         "/signallingServer/maxReplicas"},
        {"auth-replicas-min", "", "", K::Integer, "1",
         T("Sets the minimum number of replicas of the authentication plugin"),
         "/signallingServer/builtinPlugins/authentication/minReplicas"},
        {"auth-replicas-max", "", "", K::Integer, "1",
         T("Sets the maximum number of replicas of the authentication plugin"),
         "/signallingServer/builtinPlugins/authentication/maxReplicas"},
        {"im-replicas-min", "", "", K::Integer, "1",
         T("Sets the minimum number of replicas of the instance manager plugin"),
         "/signallingServer/builtinPlugins/instanceManager/minReplicas"},
        {"im-replicas-max", "", "", K::Integer, "1",
         T("Sets the maximum number of replicas of the instance manager plugin"),
         "/signallingServer/builtinPlugins/instanceManager/maxReplicas"},
    };
}

std::vector<PayloadField> ApplicationUpdateFields() {
    return {
        {"active-version", "", "activeVersion", FieldKind::Text, "",
         T("Name of a deployed version of this application to be set as `Active`"),
         "/activeVersion"},
    };
}

std::vector<PayloadField> VersionFields() {
    using K = FieldKind;
    return {
        {"name", "", "", K::Text, "",
         T("Version name, e.g. `v1.0.1` or `v2`. When created, the name will be parsed to lower "
           "case; any characters outside [^-a-z0-9] regex will be replaced with '-'"),
         "/name"},
        {"disable-http-server", "", "httpServer.disable", K::Bool, "false",
         T("Disable the bundled HTTP server"), "/httpServer/enable"},
        {"disable-turn-server", "", "turnServer.disable", K::Bool, "false",
         T("Disable the bundled TURN server"), "/turnServer/enable"},
        {"args", "", "runtimeOptions.args", K::List, "",
         T("Specifies additional arguments to run the Unreal application with"),
         "/runtimeOptions/args"},
        {"resx", "", "runtimeOptions.resolution.x", K::Integer, "0",
         T("Specifies the X resolution of the packaged Unreal application. Same as setting -ResX "
           "at runtime"),
         "/runtimeOptions/resolution/x"},
        {"resy", "", "runtimeOptions.resolution.y", K::Integer, "0",
         T("Specifies the Y resolution of the packaged Unreal application. Same as setting -ResY "
           "at runtime"),
         "/runtimeOptions/resolution/y"},
        {"registry", "", "buildOptions.credentials.registry", K::Text, "",
         T("The container registry where the image tag is stored"),
         "/buildOptions/credentials/registry"},
        {"username", "", "buildOptions.credentials.username", K::Text, "",
         T("The username for accessing the container registry"),
         "/buildOptions/credentials/username"},
        {"password", "", "buildOptions.credentials.password", K::Text, "",
         T("The password for accessing the container registry (\"-\" reads it from standard "
           "input)"),
         "/buildOptions/credentials/password"},
        {"type", "", "buildOptions.input.type", K::Text, "imageTag",
         T("The type of input provided to the build process. Currently only `imageTag` is "
           "supported"),
         "/buildOptions/input/type"},
        {"tag", "", "buildOptions.input.containerTag", K::Text, "",
         T("The container image tag used to create a version. Input in this format: "
           "registry-username/repository-name:imagetag"),
         "/buildOptions/input/containerTag"},
        {"external", "", "buildOptions.input.external", K::Bool, "false",
         T("Sets if the container is hosted externally"), "/buildOptions/input/external"},
        {"encapsulation", "", "buildOptions.output.encapsulation", K::Text, "reference",
         T("The type of output that the build process should produce, currently only "
           "`reference` is supported"),
         "/buildOptions/output/encapsulation"},
    };
}

FlagTable::FlagTable(const std::vector<PayloadField>& fields) {
    for (const PayloadField& field : fields) {
        rows_.push_back({field.flag, field.pointer});
        if (!field.twin.empty()) rows_.push_back({field.twin, field.pointer});
    }
}

const std::string* FlagTable::Find(std::string_view flag) const {
    for (const FlagRow& row : rows_) {
        if (row.flag == flag) return &row.pointer;
    }
    return nullptr;
}

const FlagTable& ApplicationFlagTable() {
    static const FlagTable table = [] {
        std::vector<PayloadField> fields = ApplicationFields();
        for (PayloadField& f : ApplicationUpdateFields()) fields.push_back(std::move(f));
        return FlagTable(fields);
    }();
    return table;
}

const FlagTable& VersionFlagTable() {
    static const FlagTable table{VersionFields()};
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
        const std::string* pointer = table.Find(name);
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
