#include "config/config.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "config/decode.hpp"
#include "config/file_io.hpp"
#include "config/store.hpp"
#include "config/text_escape.hpp"
#include "i18n/i18n.hpp"
#include "util/printable.hpp"

namespace config {

using i18n::T;

namespace {

constexpr const char* kDefaultLanguage = "en-AU";

// ---- Registry helpers -----------------------------------------------------------------------

void NormaliseLanguage(Configuration& cfg) {
    auto first = cfg.Language.find_first_not_of(" \t\r\n\v\f");
    auto last = cfg.Language.find_last_not_of(" \t\r\n\v\f");
    cfg.Language = first == std::string::npos ? "" : cfg.Language.substr(first, last - first + 1);
    if (cfg.Language.empty()) cfg.Language = kDefaultLanguage;
}

util::Status Decode(Configuration& cfg) {
    if (auto e = DecodeSettings(cfg.store->Merged(), cfg, cfg.store->Path())) return e;
    NormaliseLanguage(cfg);
    return std::nullopt;
}

void StoreServers(Configuration& cfg) {
    cfg.store->serversChanged = true;
    cfg.store->Set("servers", EncodeServers(cfg.Servers, cfg.store->FileFormat() == Format::Json));
}

// Writes the configuration to its file, when it has one (`lock` is then the file's lock).
util::Status Write(Configuration& cfg, const FileLock* lock) {
    return cfg.store && lock ? cfg.store->Write(*lock) : std::nullopt;
}

// Runs a registry change against the file as it is now: takes the file's lock, re-reads the
// file into the configuration, applies `change` (which checks and writes through the lock it is
// given, null for a configuration without a file) and releases the lock.
util::Status Synchronised(Configuration& cfg,
                          const std::function<util::Status(const FileLock*)>& change) {
    if (!cfg.store) return change(nullptr);
    auto lock = FileLock::Acquire(cfg.store->Path());
    if (!lock) return lock.error();
    if (auto e = cfg.store->Read(*lock)) return e;
    cfg.store->ClearSet();
    if (auto e = Decode(cfg)) return e;
    if (cfg.store->serversChanged) StoreServers(cfg);
    return change(&*lock);
}

util::Status SetDefaultUnlocked(Configuration& cfg, const std::string& name, const FileLock* lock) {
    auto server = cfg.ReadServer(name);
    if (!server) return server.error();
    cfg.DefaultServer = server->Name;
    if (cfg.store) cfg.store->Set("defaultServer", server->Name);
    return Write(cfg, lock);
}

util::Status ClearDefaultUnlocked(Configuration& cfg, const FileLock* lock) {
    cfg.DefaultServer.clear();
    if (cfg.store) cfg.store->Set("defaultServer", "");
    return Write(cfg, lock);
}

// ---- Locating the file ----------------------------------------------------------------------

// The extension of the file name (after its last dot); empty when there is none.
std::string ExtensionOf(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    auto dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

util::Result<std::string> UserConfigDir() {
    const char* home = std::getenv("HOME");
    const bool haveHome = home != nullptr && *home != '\0';
#ifdef __APPLE__
    if (!haveHome) return util::Error{"$HOME is not defined"};
    return std::string(home) + "/Library/Application Support";
#else
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg != '\0') {
        if (xdg[0] != '/') return util::Error{"path in $XDG_CONFIG_HOME is relative"};
        return std::string(xdg);
    }
    if (!haveHome) return util::Error{"neither $XDG_CONFIG_HOME nor $HOME are defined"};
    return std::string(home) + "/.config";
#endif
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Whether `path` exists; an error when that cannot be told (a folder on the way that may not
// be searched), so that an existing file is never taken for a missing one and created anew.
util::Result<bool> Present(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return OsError("stat", path, errno);
}

using Found = std::optional<std::pair<std::string, Format>>;

// The configuration file present in `dir`, looked up by name in a fixed order, with its format.
util::Result<Found> FindConfigFile(const std::string& dir) {
    auto candidates = Extensions();
    for (std::size_t i = 0; i <= candidates.size(); ++i) {
        const bool plain = i == candidates.size();
        std::string path =
            plain ? dir + "/config" : dir + "/config." + std::string(candidates[i].name);
        auto present = Present(path);
        if (!present) return present.error();
        if (*present) return Found(std::pair{path, plain ? Format::Yaml : candidates[i].format});
    }
    return Found();
}

void RegisterDefaults(Store& store) {
    store.SetDefault("defaultServer", "");
    store.SetDefault("servers", Tree::array());
    store.SetDefault("lang", kDefaultLanguage);
}

// The store of the file at `path`, read in `format`.
util::Result<std::shared_ptr<Store>> ReadStore(const std::string& path, Format format) {
    auto store = std::make_shared<Store>(path, format);
    RegisterDefaults(*store);
    if (auto e = store->Read()) return *e;
    return store;
}

// Loads the file in the default location, creating it on a first run.
// Folders and files made here (as root, for a user whose HOME this is) take the owner and group
// of the folder they are made in (file_place.hpp), and are never made through a symbolic link
// of another user outside that user's folders.
util::Result<std::shared_ptr<Store>> LoadDefaultLocation(std::ostream& notices) {
    auto userDir = UserConfigDir();
    if (!userDir) return userDir.error();
    if (!Exists(*userDir)) {
        if (auto e = MakeFolders(*userDir, 0777)) return *e;
    }
    const std::string dir = *userDir + "/vrx-client";
    const std::string file = dir + "/config.yaml";

    auto found = FindConfigFile(dir);
    if (!found) return found.error();
    if (*found) return ReadStore((*found)->first, (*found)->second);

    if (!Exists(dir)) {
        if (auto e = MakeFolders(dir, 0700)) {
            return util::Error{T("unable to create configuration path: %s", e->message)};
        }
    }
    auto store = std::make_shared<Store>(file, Format::Yaml);
    RegisterDefaults(*store);
    // Another run may be creating the file at the same moment: decide under the lock.
    auto lock = FileLock::Acquire(store->Path());
    if (!lock) return util::Error{T("unable to create configuration: %s", lock.error().message)};
    found = FindConfigFile(dir);
    if (!found) return found.error();
    if (*found) {
        store = std::make_shared<Store>((*found)->first, (*found)->second);
        RegisterDefaults(*store);
        if (auto e = store->Read()) return *e;
        return store;
    }
    // A new file holds the defaults; it is written whole, so no run leaves it empty.
    if (auto e = store->Write(*lock)) {
        return util::Error{T("unable to create configuration: %s", e->message)};
    }
    notices << T("Configuration file '%s' not found and was created", util::Printable(file, 4096))
            << "\n";
    return store;
}

}  // namespace

// ---- Server ---------------------------------------------------------------------------------

namespace {

// A server name in an error text: it comes from the command line or the file, and is printed
// on a terminal, so control and format characters are escaped and a long name is cut.
std::string ShownName(const std::string& name) { return util::Printable(name, 512); }

}  // namespace

std::string Server::GetAddress() const {
    std::string base = Address;
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.ends_with("api")) return base;
    return base + "/api";
}

// ---- Configuration --------------------------------------------------------------------------

util::Result<Server> Configuration::ReadServer(const std::string& name) const {
    for (const auto& s : Servers) {
        if (s.Name == name) return s;
    }
    return util::Error{"unable to find server: " + ShownName(name)};
}

util::Result<Server> Configuration::ReadDefaultServer() const {
    if (DefaultServer.empty()) return util::Error{"Warning! Default server is not set"};
    return ReadServer(DefaultServer);
}

util::Status Configuration::AddServer(const Server& server, std::string* previousDefault) {
    return Synchronised(*this, [&](const FileLock* lock) -> util::Status {
        if (ReadServer(server.Name)) {
            return util::Error{"server with name " + ShownName(server.Name) + " already exists"};
        }
        // The default as the file had it when the change was made, not when it was loaded.
        if (previousDefault) *previousDefault = DefaultServer;
        // The new server and its becoming the default are one write, so that no reader ever
        // sees one without the other.
        Servers.push_back(server);
        DefaultServer = server.Name;
        if (store) {
            StoreServers(*this);
            store->Set("defaultServer", server.Name);
        }
        return Write(*this, lock);
    });
}

util::Status Configuration::SetDefaultServer(const std::string& name) {
    return Synchronised(
        *this, [&](const FileLock* lock) { return SetDefaultUnlocked(*this, name, lock); });
}

util::Status Configuration::ClearDefaultServer() {
    return Synchronised(*this,
                        [&](const FileLock* lock) { return ClearDefaultUnlocked(*this, lock); });
}

util::Status Configuration::DeleteServer(const std::string& name) {
    return Synchronised(*this, [&](const FileLock* lock) -> util::Status {
        if (auto found = ReadServer(name); !found) return found.error();
        std::size_t last = 0;
        for (std::size_t i = 0; i < Servers.size(); ++i) {
            if (Servers[i].Name == name) last = i;
        }
        // The former last server takes the deleted one's place.
        Servers[last] = Servers.back();
        Servers.pop_back();
        // Deleting the default clears it in the same write: the file never names a default
        // server that is not in its list.
        if (name == DefaultServer) DefaultServer.clear();
        if (store) {
            StoreServers(*this);
            store->Set("defaultServer", DefaultServer);
        }
        return Write(*this, lock);
    });
}

std::string Configuration::FilePath() const { return store ? store->Path() : std::string(); }

// ---- Loading --------------------------------------------------------------------------------

namespace {

// The store of a file named by the user, in the format of its extension.
util::Result<std::shared_ptr<Store>> ReadNamed(const std::string& path) {
    const std::string ext = ExtensionOf(path);
    auto format = FormatForExtension(ext);
    if (!format) return util::Error{"Unsupported Config Type " + EscapedQuoted(ext)};
    return ReadStore(path, *format);
}

// The store of the file in the default location, when there is one; creates nothing.
util::Result<std::shared_ptr<Store>> ReadDefaultLocation() {
    auto userDir = UserConfigDir();
    if (!userDir) return userDir.error();
    auto found = FindConfigFile(*userDir + "/vrx-client");
    if (!found) return found.error();
    if (!*found) return util::Error{"no configuration file"};
    return ReadStore((**found).first, (**found).second);
}

util::Result<Configuration> Decoded(std::shared_ptr<Store> store) {
    Configuration cfg;
    cfg.store = std::move(store);
    if (auto e = Decode(cfg)) return *e;
    return cfg;
}

}  // namespace

namespace {

// The most warnings about unknown keys that one run prints; a file that has more gets a line
// that counts the rest.
constexpr std::size_t kMostKeyWarnings = 10;
constexpr std::size_t kShownKeyBytes = 256;

// Warns on `notices` of each key of a server record that nothing reads (a misspelt "adress"
// leaves the server without an address), with the known key it most likely stands for.
void WarnOfUnknownServerKeys(const Store& store, std::ostream& notices) {
    const std::vector<UnknownKey> unknown = UnknownServerKeys(store.Merged());
    const std::string file = util::Printable(store.Path(), 4096);
    const auto quoted = [](const std::string& text) {
        return "'" + util::Printable(text, kShownKeyBytes) + "'";
    };
    for (std::size_t i = 0; i < unknown.size() && i < kMostKeyWarnings; ++i) {
        const UnknownKey& u = unknown[i];
        const std::string server = u.server.empty()
                                       ? T("the server record %s", std::to_string(u.record + 1))
                                       : T("server %s", quoted(u.server));
        if (u.nearest.empty()) {
            notices << T("Warning: %s: %s has an unknown key %s, which is ignored (the keys of a "
                         "server are name, address and access_key)",
                         file, server, quoted(u.key))
                    << "\n";
        } else {
            notices << T("Warning: %s: %s has an unknown key %s, which is ignored; did you mean "
                         "%s?",
                         file, server, quoted(u.key), quoted(u.nearest))
                    << "\n";
        }
    }
    if (unknown.size() > kMostKeyWarnings) {
        notices << T("Warning: %s: %s more unknown keys in server records", file,
                     std::to_string(unknown.size() - kMostKeyWarnings))
                << "\n";
    }
}

}  // namespace

util::Result<Configuration> Load(const std::string& path, std::ostream& notices) {
    auto store = path.empty() ? LoadDefaultLocation(notices) : ReadNamed(path);
    if (!store) return store.error();
    auto cfg = Decoded(std::move(store).value());
    if (cfg) WarnOfUnknownServerKeys(*cfg->store, notices);
    return cfg;
}

util::Result<Configuration> ReadExisting(const std::string& path) {
    auto store = path.empty() ? ReadDefaultLocation() : ReadNamed(path);
    if (!store) return store.error();
    return Decoded(std::move(store).value());
}

}  // namespace config
