// The configuration file and the server registry.
//
// One configuration is loaded per run (Load, from the root command's initialisation hook) and
// held by that run (rest::Env::config), which hands it to its commands and requests. Every
// registry change is written to the file at once.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace config {

struct Server {
    std::string Name;
    std::string Address;
    std::string Access_Key;

    // The base URL of the server's REST API: trailing "/" removed, "/api" appended unless the
    // address already ends in "api".
    std::string GetAddress() const;

    bool operator==(const Server&) const = default;
};

class Store;  // the settings store behind a configuration (defined in store.hpp)

class Configuration {
  public:
    std::string DefaultServer;
    std::vector<Server> Servers;
    std::string Language;

    // Error texts are fixed (not translated).
    util::Result<Server> ReadServer(const std::string& name) const;  // "unable to find server: %s"
    util::Result<Server> ReadDefaultServer() const;  // "Warning! Default server is not set"
    // Adds the server and makes it the default; `previousDefault`, when given, receives the
    // default it replaced (empty when there was none).
    util::Status AddServer(const Server& server,  // "server with name %s already exists"
                           std::string* previousDefault = nullptr);
    util::Status SetDefaultServer(const std::string& name);
    util::Status ClearDefaultServer();
    util::Status DeleteServer(const std::string& name);

    // The path of the configuration file in use (found, created, or given with --config).
    std::string FilePath() const;

    // Implementation detail: the backing store of a loaded configuration. Without one (a
    // configuration built in memory) the registry operations change only the fields above.
    // With one, each operation takes an exclusive lock on the file, re-reads it, applies its
    // change to what it read and writes the file, so concurrent runs lose no change; the fields
    // above then show the file as written.
    std::shared_ptr<Store> store;
};

// Loads the configuration: from `path` when not empty, else from the default location (creating
// the file there on a first run and printing the not-found-and-created line on `notices`; the
// tool passes standard error). A key of a server record that nothing reads is warned of on
// `notices`, with the known key it most likely misspells; other keys the tool does not know are
// kept silently.
util::Result<Configuration> Load(const std::string& path, std::ostream& notices);

// Reads the configuration as Load does, from `path` or, when it is empty, from the file in the
// default location when there is one. Unlike Load it creates nothing and prints nothing.
util::Result<Configuration> ReadExisting(const std::string& path);

}  // namespace config
