// Shared fixture of the end-to-end tests: runs the built vrx-client with a private HOME and
// XDG_CONFIG_HOME so that every test starts from an empty configuration.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process.hpp"

namespace e2e {

class ClientTest : public ::testing::Test {
  protected:
    testsupport::TempDir home;

    std::filesystem::path ConfigDir() const { return home / ".config" / "vrx-client"; }
    std::filesystem::path ConfigFile() const { return ConfigDir() / "config.yaml"; }

    testsupport::ProcOptions Options(const std::string& input = "") const {
        testsupport::ProcOptions o;
        o.env["HOME"] = home.str();
        o.env["XDG_CONFIG_HOME"] = (home / ".config").string();
        for (const char* v : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY",
                              "no_proxy", "ALL_PROXY", "all_proxy"}) {
            o.env[v] = std::nullopt;
        }
        o.input = input;
        return o;
    }

    testsupport::ProcResult Run(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), VRX_CLIENT_PATH);
        return testsupport::RunProcess(args, Options(input));
    }

    // Runs and expects success, returning standard output.
    std::string RunOk(std::vector<std::string> args) {
        auto r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    void WriteConfig(const std::string& yaml) {
        std::filesystem::create_directories(ConfigDir());
        testsupport::WriteFile(ConfigFile(), yaml);
    }
    std::string ReadConfig() const { return testsupport::ReadFile(ConfigFile()); }
};

}  // namespace e2e
