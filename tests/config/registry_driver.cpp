// A small program that changes the registry of a configuration file, for the tests that run
// many of them at once or kill them mid-write.
//
//   registry_driver <config> add <name> <address> <key> [<start-file>]
//       registers one server; with <start-file>, first waits until that file exists so that
//       many drivers start together.
//   registry_driver <config> churn <prefix>
//       until killed: registers <prefix>-<n>, makes it the default, deletes <prefix>-<n-1>.
#include <unistd.h>

#include <iostream>
#include <string>

#include "config/config.hpp"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: registry_driver <config> add|churn ...\n";
        return 2;
    }
    const std::string path = argv[1], op = argv[2];
    auto loaded = config::Load(path, std::cout);
    if (!loaded) {
        std::cerr << loaded.error().message << "\n";
        return 1;
    }
    config::Configuration& cfg = *loaded;
    if (op == "add" && argc >= 6) {
        if (argc >= 7) {
            while (::access(argv[6], F_OK) != 0) ::usleep(500);
        }
        if (auto e = cfg.AddServer({argv[3], argv[4], argv[5]})) {
            std::cerr << e->message << "\n";
            return 1;
        }
        return 0;
    }
    if (op == "churn") {
        const std::string prefix = argv[3];
        std::cout << "started" << std::endl;
        for (long n = 0;; ++n) {
            const std::string name = prefix + "-" + std::to_string(n);
            if (auto e = cfg.AddServer({name, "https://" + name + "/api", "key-" + name})) {
                std::cerr << e->message << "\n";
                return 1;
            }
            if (auto e = cfg.SetDefaultServer(name)) {
                std::cerr << e->message << "\n";
                return 1;
            }
            if (n > 0) {
                if (auto e = cfg.DeleteServer(prefix + "-" + std::to_string(n - 1))) {
                    std::cerr << e->message << "\n";
                    return 1;
                }
            }
        }
    }
    std::cerr << "unknown operation " << op << "\n";
    return 2;
}
