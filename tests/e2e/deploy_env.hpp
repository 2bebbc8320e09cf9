// Shared fixture of the end-to-end tests that deploy: the local server emulator, registered as
// the default server of a fresh configuration, and a small archive to upload.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e_env.hpp"
#include "sim_server.hpp"

namespace e2e {

class DeployTest : public ClientTest {
  protected:
    std::unique_ptr<testsupport::SimServer> sim;

    // Starts the emulator with each lifecycle step lasting `delay` seconds and registers it.
    void StartSim(const std::string& delay, std::vector<std::string> args = {}) {
        testsupport::SimOptions opts;
        opts.delay = delay;
        opts.args = std::move(args);
        sim = std::make_unique<testsupport::SimServer>(opts);
        auto r = Run({"config", "add", "--name", "local", "--address", sim->Url(), "--access-key",
                      sim->Key()});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // An archive of `size` bytes in the test's home folder.
    std::string Archive(std::size_t size, const std::string& name = "game.zip") {
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 26);
        auto path = home / name;
        testsupport::WriteFile(path, content);
        return path.string();
    }
};

}  // namespace e2e
