// What a command hands the request constructors, read from its flags by the command itself: the
// target of a request and where the name of the resource it is about comes from. Nothing here
// knows a flag.
#pragma once

#include <optional>
#include <string>

namespace config {
class Configuration;
}  // namespace config

namespace rest {

// Where a request goes and how.
struct Target {
    // The registered server to send to; absent: the default server.
    std::optional<std::string> server;
    // Answer the request with its own payload instead of sending it.
    bool dryRun = false;
    // Send the request to every registered server and print the aggregate.
    bool allServers = false;
    // The registry the server names are looked up in: the run's configuration. None: an empty
    // registry, in which no server, not even a default one, is found.
    const config::Configuration* registry = nullptr;
};

// Where the name of the resource a request is about comes from: the "name" member of a JSON file
// when a file is named, else a name given as text (lower-cased), else nothing (the empty name).
struct NameSource {
    std::optional<std::string> file;  // path of the JSON document
    std::optional<std::string> name;  // the name as typed
};

}  // namespace rest
