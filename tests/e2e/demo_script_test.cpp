// scripts/demo.sh, the README's first command, as a newcomer runs it: in a checkout of its own, on
// a machine without the test packages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "process.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The demo says each phase as it begins and the build's progress while it builds; it checks for
// none of the test packages and configures build/ without the tests, which a checkout without
// GoogleTest needs (this copy of the sources has no tests folder at all: a build folder that
// asked for them could not be configured); it ends with the deploys done and the way to run the
// built tool. The build comes from the compiler cache, which sources in any folder share.
TEST(DemoScript, SaysEachPhaseAndTheBuildsProgressWithoutTheTestPackages) {
    testsupport::TempDir dir;
    const fs::path checkout = dir / "checkout";
    fs::create_directories(checkout);
    for (const auto& entry : fs::directory_iterator(VRX_SOURCE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("build") || name == ".git" || name == "tests") continue;
        fs::copy(entry.path(), checkout / name, fs::copy_options::recursive);
    }

    // dpkg-query as on a machine without GoogleTest, writing down every package it is asked
    // about.
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    const fs::path asked = dir / "asked";
    testsupport::WriteFile(asked, "\n");
    testsupport::WriteFile(bin / "dpkg-query",
                           "#!/bin/sh\n"
                           "for a; do\n"
                           "  case \"$a\" in -*) continue ;; esac\n"
                           "  echo \"$a\" >>'" +
                               asked.string() +
                               "'\n"
                               "  case \"$a\" in libgtest-dev|libgmock-dev)\n"
                               "    echo \"dpkg-query: no packages found matching $a\" >&2; "
                               "exit 1 ;;\n"
                               "  esac\n"
                               "done\n"
                               "exec /usr/bin/dpkg-query \"$@\"\n");
    fs::permissions(bin / "dpkg-query", fs::perms::owner_all);

    testsupport::ProcOptions o;
    const char* path = std::getenv("PATH");
    o.env["PATH"] = bin.string() + ":" + (path ? path : "/usr/bin:/bin");
    o.cwd = checkout.string();
    auto r = testsupport::RunProcess({"/bin/bash", "scripts/demo.sh"}, o);
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    // The phases, in order, each on a line of its own.
    const std::vector<std::string> lines = Lines(r.out);
    const std::vector<std::string> phases = {
        "== Checking the packages the build needs",
        "== Configuring build/",
        "== Building vrx-client and vrx-sim in build/: a first build takes about 6 CPU-minutes",
        "== Built in ",
        "== Starting the emulator",
        "== Registering it in a temporary configuration",
        "== Deploying a generated archive, then an image tag",
        "== Stopping the emulator",
    };
    std::vector<std::size_t> at;
    for (const std::string& phase : phases) {
        std::size_t i = 0;
        while (i < lines.size() && !lines[i].starts_with(phase)) ++i;
        ASSERT_LT(i, lines.size()) << phase << " is not said:\n" << r.out;
        if (!at.empty()) {
            EXPECT_GT(i, at.back()) << phase << " comes too early:\n" << r.out;
        }
        at.push_back(i);
    }
    // The build's progress: its steps, counted, between the two build lines.
    int steps = 0;
    for (std::size_t i = at[2] + 1; i < at[3]; ++i) {
        if (lines[i].starts_with("[") && lines[i].find("/") != std::string::npos) ++steps;
    }
    EXPECT_GE(steps, 10) << r.out;
    EXPECT_EQ(lines.back(),
              "Done. Run the tool you built as build/vrx-client (the README says how to "
              "install it).");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Application endpoints retrieved"), 2)
        << r.out;

    EXPECT_THAT(testsupport::ReadFile(checkout / "build" / "CMakeCache.txt"),
                HasSubstr("\nVRX_BUILD_TESTS:BOOL=OFF\n"));
    const std::string packages = testsupport::ReadFile(asked);
    EXPECT_THAT(packages, HasSubstr("\ncmake\n"));
    for (const char* test : {"clang", "lintian", "zsh", "fish", "python3-yaml"}) {
        EXPECT_THAT(packages, Not(HasSubstr(std::string("\n") + test + "\n"))) << test;
    }
}

}  // namespace
