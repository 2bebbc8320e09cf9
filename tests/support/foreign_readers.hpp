// Test support: reading configuration files the tool wrote with other programs' readers, here
// Python's configparser (INI) and PyYAML (YAML), to check that the files read back there too.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "process.hpp"

namespace testsupport {

// The first python3 on PATH, when it can import `modules` ("configparser, yaml"); absent
// otherwise, so that a test can skip.
inline std::optional<std::string> PythonWith(const std::string& modules) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/python3";
        if (::access(candidate.c_str(), X_OK) == 0) {
            auto run = RunProcess({candidate, "-c", "import " + modules});
            return run.status == 0 ? std::optional(candidate) : std::nullopt;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// A Python program: `-c PROGRAM KIND FILE...` reads each registry FILE with configparser (KIND
// "ini", without interpolation) or PyYAML (KIND "yaml") and prints, one line of JSON per file,
// its default server and its servers (name, address, access_key).
inline constexpr const char* kPythonRegistryReader = R"(
import configparser, json, sys, yaml
def read(kind, path):
    with open(path, encoding="utf-8") as f:
        if kind == "yaml":
            return yaml.safe_load(f)
        cp = configparser.ConfigParser(interpolation=None)
        cp.read_file(f)
    names = sorted((s for s in cp.sections() if s.startswith("servers.")),
                   key=lambda s: int(s.split(".")[1]))
    return {"defaultserver": cp.defaults()["defaultserver"],
            "servers": [{k: cp[s][k] for k in ("name", "address", "access_key")} for s in names]}
for path in sys.argv[2:]:
    print(json.dumps(read(sys.argv[1], path)))
)";

}  // namespace testsupport
