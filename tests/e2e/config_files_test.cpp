// End-to-end tests of the configuration file as root and for other users: a file mounted in
// place, files that only an in-place write can change, and root's first run in a user's home.
// The runs as another user use the unprivileged account "nobody"; tests that need root, or a
// mount, are skipped where they cannot be had.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e_env.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::FileMode;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr uid_t kNobody = 65534;
constexpr gid_t kGroup = 4242;  // a group of the user's own, not root's
const std::string kNewFile = "defaultserver: \"\"\nlang: en-AU\nservers: []\n";

struct stat StatOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st;
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ConfigFiles : public e2e::ClientTest {
  protected:
    static std::vector<std::string> AddArgs(const fs::path& file, const std::string& name) {
        return {"--config",
                file.string(),
                "config",
                "add",
                "--name",
                name,
                "--address",
                "http://h",
                "--access-key",
                "k-" + name,
                "--skip-health-check"};
    }

    // Runs vrx-client with `args` as "nobody" (in group `gid`); empty when the test does not run
    // as root or the rights cannot be dropped.
    std::optional<testsupport::ProcResult> RunAsUser(const std::vector<std::string>& args,
                                                     gid_t gid = kNobody) {
        const char* setpriv = "/usr/bin/setpriv";
        if (::geteuid() != 0 || ::access(setpriv, X_OK) != 0) return std::nullopt;
        std::vector<std::string> argv = {setpriv, "--reuid=" + std::to_string(kNobody),
                                         "--regid=" + std::to_string(gid), "--clear-groups",
                                         VRX_CLIENT_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = testsupport::RunProcess(argv, Options());
        if (r.status == 127 || r.err.find("setpriv:") != std::string::npos) return std::nullopt;
        return r;
    }
};

// A file bind-mounted in place (as containers get one) cannot be renamed over: it is written in
// place, a shorter text included, and keeps its mode.
TEST_F(ConfigFiles, ABindMountedFileIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount";
    TempDir dir;
    const auto source = dir / "source.yaml";
    const auto mounted = dir / "c.yaml";
    const std::string keep =
        "keep: a value long enough that a shorter text must not leave its tail\n";
    WriteFile(source, kNewFile + keep);
    ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
    WriteFile(mounted, "");

    const std::string script =
        "mount --bind \"$1\" \"$2\" || exit 99\n"
        "\"$3\" --config \"$2\" config add --name a --address http://h --access-key k "
        "--skip-health-check || exit 1\n"
        "exec \"$3\" --config \"$2\" config delete --name a\n";
    auto r = testsupport::RunProcess({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh",
                                      source.string(), mounted.string(), VRX_CLIENT_PATH},
                                     Options());
    if (r.status == 99 || r.err.find("unshare:") != std::string::npos) {
        GTEST_SKIP() << "cannot mount here: " << r.err;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out.rfind("Server a has been registered successfully\nServer a has been deleted\n", 0),
        0u)
        << r.out;
    EXPECT_EQ(ReadFile(source), "defaultserver: \"\"\n" + keep + "lang: en-AU\nservers: []\n");
    EXPECT_EQ(FileMode(source), 0640u);
    EXPECT_EQ(Names(dir.path()),
              (std::vector<std::string>{"c.yaml", "c.yaml.lock", "source.yaml"}));
}

// A file the user may write but that no new file can replace is written in place: one in a
// folder the user may not write (with or without a lock file there), one whose owner the user
// cannot give a new file. Owner, group, mode and the file itself stay.
TEST_F(ConfigFiles, AFileThatCannotBeReplacedIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    struct Case {
        const char* what;
        // Prepares `dir` and its c.yaml (made by root, mode 0600).
        std::function<void(const fs::path& dir, const fs::path& file)> prepare;
    };
    const Case cases[] = {
        {"a folder the user may not write",
         [](const fs::path& dir, const fs::path& file) {
             ASSERT_EQ(::chown(file.c_str(), kNobody, kGroup), 0);
             ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
         }},
        {"a folder the user may not write, with a lock file",
         [](const fs::path& dir, const fs::path& file) {
             ASSERT_EQ(::chown(file.c_str(), kNobody, kGroup), 0);
             WriteFile(dir / "c.yaml.lock", "");
             ASSERT_EQ(::chown((dir / "c.yaml.lock").c_str(), kNobody, kGroup), 0);
             ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
         }},
        {"a file of root's that the user's group may write",
         [](const fs::path& dir, const fs::path& file) {
             ASSERT_EQ(::chown(dir.c_str(), kNobody, kGroup), 0);
             ASSERT_EQ(::chown(file.c_str(), 0, kGroup), 0);
             ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto file = dir / "c.yaml";
        WriteFile(file, kNewFile);
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        c.prepare(dir.path(), file);
        const struct stat before = StatOf(file);
        const auto namesBefore = Names(dir.path());

        for (const auto& args : {AddArgs(file, "a"), AddArgs(file, "b"),
                                 std::vector<std::string>{"--config", file.string(), "config",
                                                          "delete", "--name", "a"}}) {
            auto r = RunAsUser(args, kGroup);
            if (!r) GTEST_SKIP() << "cannot run as nobody";
            ASSERT_EQ(r->status, 0) << r->err;
        }
        EXPECT_EQ(ReadFile(file),
                  "defaultserver: b\nlang: en-AU\nservers:\n"
                  "    - name: b\n      address: http://h\n      access_key: k-b\n");
        const struct stat after = StatOf(file);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // Nothing new beside it: no temporary file; a lock file only where the user may make one.
        auto namesAfter = Names(dir.path());
        namesAfter.erase(std::remove(namesAfter.begin(), namesAfter.end(), "c.yaml.lock"),
                         namesAfter.end());
        auto namesWithoutLock = namesBefore;
        namesWithoutLock.erase(
            std::remove(namesWithoutLock.begin(), namesWithoutLock.end(), "c.yaml.lock"),
            namesWithoutLock.end());
        EXPECT_EQ(namesAfter, namesWithoutLock);
    }
}

// An in-place write that fails midway (here at a limit on the size of the user's files, as a
// full disk would) puts the earlier content back and says so.
TEST_F(ConfigFiles, AnInPlaceWriteThatFailsPutsTheFileBack) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    TempDir dir;
    const auto file = dir / "c.yaml";
    // Just below the limit of 1024 bytes (two blocks of 512): a new server goes past it.
    const std::string before =
        "defaultserver: \"\"\nkeep: " + std::string(950, 'x') + "\nlang: en-AU\nservers: []\n";
    WriteFile(file, before);
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);  // root's: the file is written in place

    std::vector<std::string> argv = {"/usr/bin/setpriv",
                                     "--reuid=" + std::to_string(kNobody),
                                     "--regid=" + std::to_string(kNobody),
                                     "--clear-groups",
                                     "/bin/sh",
                                     "-c",
                                     "trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\"",
                                     VRX_CLIENT_PATH};
    const auto args = AddArgs(file, "a");
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = testsupport::RunProcess(argv, Options());
    if (r.status == 127 || r.err.find("setpriv:") != std::string::npos) {
        GTEST_SKIP() << "cannot run as nobody: " << r.err;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: write " + file.string() +
                         ": file too large; the file was put back as it was\n");
    EXPECT_EQ(ReadFile(file), before);
}

// Root's first run with a user's HOME (sudo -E) leaves the folders, the file and its lock file
// to the user, whose own runs then go on as before.
TEST_F(ConfigFiles, RootsFirstRunInAUsersHomeLeavesItToTheUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    ASSERT_EQ(::chown(home.str().c_str(), kNobody, kGroup), 0);
    auto byRoot = Run({"config", "add", "--name", "by-root", "--address", "http://h",
                       "--access-key", "k", "--skip-health-check"});
    ASSERT_EQ(byRoot.status, 0) << byRoot.err;
    EXPECT_EQ(byRoot.err,
              "Configuration file '" + ConfigFile().string() + "' not found and was created\n");
    for (const auto& p :
         {home / ".config", ConfigDir(), ConfigFile(), fs::path(ConfigFile().string() + ".lock")}) {
        EXPECT_EQ(StatOf(p).st_uid, kNobody) << p;
        EXPECT_EQ(StatOf(p).st_gid, kGroup) << p;
    }

    auto byUser = RunAsUser({"config", "add", "--name", "by-user", "--address", "http://h",
                             "--access-key", "k", "--skip-health-check"},
                            kGroup);
    if (!byUser) GTEST_SKIP() << "cannot run as nobody";
    EXPECT_EQ(byUser->status, 0) << byUser->err;
    EXPECT_EQ(byUser->err, "");
    auto list = RunAsUser({"config", "list"}, kGroup);
    ASSERT_TRUE(list);
    EXPECT_NE(list->out.find("by-root"), std::string::npos) << list->out << list->err;
    EXPECT_NE(list->out.find("by-user"), std::string::npos) << list->out << list->err;
}

// A configuration folder the user may not look into is reported as such: the file in it is
// not taken for missing and made again.
TEST_F(ConfigFiles, AFolderThatCannotBeSearchedIsReported) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder another user cannot open";
    WriteConfig(kNewFile);
    ASSERT_EQ(::chmod(ConfigDir().c_str(), 0700), 0);  // root's
    ASSERT_EQ(::chown(home.str().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown((home / ".config").c_str(), kNobody, kNobody), 0);
    auto r = RunAsUser({"config", "list"});
    if (!r) GTEST_SKIP() << "cannot run as nobody";
    EXPECT_EQ(r->status, 1);
    EXPECT_NE(r->err.find("Failed to load config: stat " + (ConfigDir() / "config.json").string() +
                          ": permission denied\n"),
              std::string::npos)
        << r->err;
    EXPECT_EQ(r->err.find("not found and was created"), std::string::npos) << r->err;
    EXPECT_EQ(Names(ConfigDir()), std::vector<std::string>{"config.yaml"});
}

}  // namespace
