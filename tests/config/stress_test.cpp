// Many processes changing one configuration file: none loses another's change, and killing
// them at any moment never leaves a file that is empty, partial or inconsistent.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config.hpp"
#include "process.hpp"

namespace config {
namespace {

using testsupport::Background;
using testsupport::ProcResult;
using testsupport::ReadFile;
using testsupport::RunProcess;
using testsupport::TempDir;
using testsupport::WriteFile;

// Path of the driver program, taken from the REGISTRY_DRIVER macro.
const std::string kDriver = REGISTRY_DRIVER;

// Unlike the registry tests' loader, it ignores what Load prints and shows the file's text when
// loading fails, so the output shows what a killed writer left.
Configuration LoadOrDie(const std::filesystem::path& path) {
    std::ostringstream out;
    auto cfg = Load(path.string(), out);
    EXPECT_TRUE(cfg.ok()) << (cfg.ok() ? "" : cfg.error().message) << "\n--- file:\n"
                          << ReadFile(path);
    return cfg.ok() ? std::move(cfg).value() : Configuration{};
}

// Twenty drivers each load the empty registry and wait for the go file, so their adds race. Every
// one of them must survive with its own address, and the default must be one of them.
TEST(Stress, ConcurrentRegistrationsAreAllKept) {
    TempDir dir;
    const auto file = dir / "config.yaml";
    WriteFile(file, "defaultserver: \"\"\nlang: en-AU\nservers: []\n");
    const auto go = dir / "go";
    constexpr int kRuns = 20;

    std::vector<ProcResult> results(kRuns);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i) {
        threads.emplace_back([&, i] {
            const std::string name = "server-" + std::to_string(i);
            results[i] = RunProcess({kDriver, file.string(), "add", name, "https://" + name,
                                     "key-" + std::to_string(i), go.string()});
        });
    }
    ::usleep(200000);  // let them all load the empty registry first
    // Creating the go file releases every waiting driver at once.
    WriteFile(go, "");
    for (auto& t : threads) t.join();

    for (int i = 0; i < kRuns; ++i) EXPECT_EQ(results[i].status, 0) << results[i].err;
    Configuration cfg = LoadOrDie(file);
    std::set<std::string> names;
    for (const auto& s : cfg.Servers) {
        names.insert(s.Name);
        EXPECT_EQ(s.Address, "https://" + s.Name);
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kRuns)) << ReadFile(file);
    EXPECT_EQ(cfg.Servers.size(), static_cast<std::size_t>(kRuns));
    EXPECT_TRUE(names.count(cfg.DefaultServer)) << cfg.DefaultServer;
}

// With an empty config path, the driver uses a file under HOME, and XDG_CONFIG_HOME is removed so
// that HOME alone decides the place. Eight runs start with no file there; exactly one must report
// creating it, and all eight servers must end up in it.
TEST(Stress, SimultaneousFirstRunsCreateTheFileOnce) {
    TempDir dir;
    constexpr int kRuns = 8;
    std::vector<ProcResult> results(kRuns);
    std::vector<std::thread> threads;
    testsupport::ProcOptions opts;
    opts.env["HOME"] = (dir / "home").string();
    opts.env["XDG_CONFIG_HOME"] = std::nullopt;
    for (int i = 0; i < kRuns; ++i) {
        threads.emplace_back([&, i] {
            const std::string name = "s" + std::to_string(i);
            results[i] = RunProcess({kDriver, "", "add", name, "https://" + name, "k"}, opts);
        });
    }
    for (auto& t : threads) t.join();

    int created = 0;
    for (const auto& r : results) {
        EXPECT_EQ(r.status, 0) << r.err;
        if (r.out.find("not found and was created") != std::string::npos) ++created;
    }
    EXPECT_EQ(created, 1);
    const auto file = dir / "home" / ".config" / "vrx-client" / "config.yaml";
    EXPECT_EQ(LoadOrDie(file).Servers.size(), static_cast<std::size_t>(kRuns)) << ReadFile(file);
}

// Each round starts three churn drivers, waits a random 0 to 20 ms and kills them all with
// SIGKILL; the fixed seed 12345 gives the same pauses on every run. The file left behind must be
// non-empty and load. It must hold no duplicate, keep each record's churn-derived address and key,
// name an existing or empty default and keep the unknown key.
TEST(Stress, KilledWritersNeverLeaveABrokenFile) {
    TempDir dir;
    const auto file = dir / "config.yaml";
    WriteFile(file, "defaultserver: \"\"\nlang: en-AU\nservers: []\nkeep: me\n");
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(0, 20000);
    constexpr int kRounds = 40;
    constexpr int kWriters = 3;

    for (int round = 0; round < kRounds; ++round) {
        {
            std::vector<std::unique_ptr<Background>> writers;
            for (int w = 0; w < kWriters; ++w) {
                writers.push_back(std::make_unique<Background>(std::vector<std::string>{
                    kDriver, file.string(), "churn",
                    "r" + std::to_string(round) + "w" + std::to_string(w)}));
            }
            // Waiting for started means each driver has loaded the file and is in its write loop
            // before the pause begins.
            for (auto& w : writers) ASSERT_EQ(w->ReadLine(), "started");
            ::usleep(static_cast<useconds_t>(pause(random)));
            for (auto& w : writers) w->Stop(SIGKILL);
        }
        const std::string text = ReadFile(file);
        ASSERT_FALSE(text.empty()) << "round " << round;
        Configuration cfg = LoadOrDie(file);
        // Stops at the first broken round, showing its text, rather than piling up failures from
        // later rounds.
        ASSERT_FALSE(::testing::Test::HasFailure()) << "round " << round << "\n" << text;
        std::set<std::string> names;
        for (const auto& s : cfg.Servers) {
            EXPECT_TRUE(names.insert(s.Name).second) << "duplicate " << s.Name << "\n" << text;
            EXPECT_EQ(s.Address, "https://" + s.Name + "/api") << text;
            EXPECT_EQ(s.Access_Key, "key-" + s.Name) << text;
        }
        EXPECT_TRUE(cfg.DefaultServer.empty() || names.count(cfg.DefaultServer)) << text;
        EXPECT_NE(text.find("keep: me\n"), std::string::npos) << text;
        ASSERT_FALSE(::testing::Test::HasFailure()) << "round " << round;
    }

    // The next complete change clears away temporary files of killed writers.
    ProcResult last = RunProcess({kDriver, file.string(), "add", "last", "https://l", "k"});
    // After this run, only the configuration and its lock file may remain in the directory.
    ASSERT_EQ(last.status, 0) << last.err;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"config.yaml", "config.yaml.lock"}));
}

}  // namespace
}  // namespace config
