// The configuration file as root and for other users: the lock file, symbolic links planted by
// another user, the owner of what a run creates, extended attributes and access control lists,
// and the lock shared with writers that can make no lock file.
//
// Most cases need root (to give files to another user); they are skipped without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "config/config.hpp"
#include "config/file_io.hpp"
#include "process.hpp"

namespace config {
namespace {

namespace fs = std::filesystem;
using testsupport::FileMode;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kNewFile = "defaultserver: \"\"\nlang: en-AU\nservers: []\n";
constexpr uid_t kUser = 65534;  // nobody
constexpr gid_t kGroup = 4242;  // a group of the user's own, not root's
constexpr uid_t kOther = 4321;  // a third account

bool IsRoot() { return ::geteuid() == 0; }

std::pair<uid_t, gid_t> Owner(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return {st.st_uid, st.st_gid};
}

ino_t Inode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_ino;
}

void Chown(const fs::path& p, uid_t uid, gid_t gid) {
    ASSERT_EQ(::lchown(p.c_str(), uid, gid), 0) << p;
}

// A symbolic link at `link` to `target`, owned by `uid`.
void PlantLink(const std::string& target, const fs::path& link, uid_t uid) {
    fs::create_symlink(target, link);
    Chown(link, uid, uid);
}

util::Status Add(const fs::path& file, const std::string& name) {
    std::ostringstream out;
    auto cfg = Load(file.string(), out);
    if (!cfg) return cfg.error();
    return cfg->AddServer({name, "https://" + name, "key-" + name});
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---- The lock file ----------------------------------------------------------------------------

// Whatever is in the lock file's place, it is never followed, waited on or given to the
// registry's owner: only a regular file serves as lock file.
TEST(LockFile, OnlyARegularFileIsUsed) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& lock, const fs::path& dir)> plant;
    };
    const Case cases[] = {
        {"a symbolic link to another file",
         [](const fs::path& lock, const fs::path& dir) {
             fs::create_symlink(dir / "victim", lock);
         }},
        {"a dangling symbolic link",
         [](const fs::path& lock, const fs::path& dir) {
             fs::create_symlink(dir / "planted", lock);
         }},
        {"a folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
        {"a FIFO",
         [](const fs::path& lock, const fs::path&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto file = dir / "c.yaml";
        WriteFile(file, kNewFile);
        WriteFile(dir / "victim", "secret\n");
        ASSERT_EQ(::chmod((dir / "victim").c_str(), 0600), 0);
        // Made by root for a registry of another user, a followed link would give the victim away.
        if (IsRoot()) Chown(file, kUser, kGroup);
        const auto victimOwner = Owner(dir / "victim");
        c.plant(dir / "c.yaml.lock", dir.path());

        auto e = Add(file, "a");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->message, "cannot use the lock file " + (dir / "c.yaml.lock").string() +
                                  ": it is not a regular file (a symbolic link, a folder or a "
                                  "device is in its place); remove it and try again");
        EXPECT_EQ(ReadFile(file), kNewFile);
        EXPECT_EQ(ReadFile(dir / "victim"), "secret\n");
        EXPECT_EQ(Owner(dir / "victim"), victimOwner);
        EXPECT_FALSE(fs::exists(dir / "planted"));
    }
}

// A lock file that root makes takes the registry's owner so that the owner can still lock it;
// one that was there already keeps its owner.
TEST(LockFile, RootChangesTheOwnerOfOnlyTheLockFileItMade) {
    if (!IsRoot()) GTEST_SKIP() << "needs root";
    for (const bool there : {false, true}) {
        SCOPED_TRACE(there ? "lock file there" : "no lock file");
        TempDir dir;
        const auto file = dir / "c.yaml";
        WriteFile(file, kNewFile);
        Chown(file, kUser, kGroup);
        if (there) {
            WriteFile(dir / "c.yaml.lock", "");
            Chown(dir / "c.yaml.lock", kOther, kOther);
        }
        auto e = Add(file, "a");
        ASSERT_FALSE(e) << e->message;
        EXPECT_EQ(Owner(dir / "c.yaml.lock"),
                  there ? std::pair(kOther, gid_t{kOther}) : std::pair(kUser, kGroup));
        EXPECT_EQ(Owner(file), std::pair(kUser, kGroup));
    }
}

// A writer that can make no lock file (here root, through a user's link into a folder of
// root's) locks the registry itself; a writer that comes by the ordinary path and makes the
// lock file must still wait for it.
TEST(LockFile, WritersWithAndWithoutALockFileExcludeEachOther) {
    if (!IsRoot()) GTEST_SKIP() << "needs root";
    TempDir dir;
    fs::create_directory(dir / "shared");
    fs::create_directory(dir / "user");
    Chown(dir / "user", kUser, kUser);
    const auto file = dir / "shared" / "c.yaml";
    WriteFile(file, kNewFile);
    Chown(file, kUser, kUser);
    PlantLink("../shared/c.yaml", dir / "user" / "link.yaml", kUser);

    auto first = FileLock::Acquire((dir / "user" / "link.yaml").string());
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_TRUE(first->OnFile());
    EXPECT_FALSE(fs::exists(dir / "shared" / "c.yaml.lock"));

    std::optional<FileLock> held(std::move(first).value());
    std::atomic<bool> acquired{false};
    std::thread second([&] {
        auto lock = FileLock::Acquire(file.string());
        EXPECT_TRUE(lock.ok()) << lock.error().message;
        if (lock) {
            EXPECT_FALSE(lock->OnFile());
        }
        acquired = true;
    });
    ::usleep(300000);
    EXPECT_FALSE(acquired) << "the second writer did not wait for the first";
    held.reset();
    second.join();
    EXPECT_TRUE(acquired);
}

// ---- Symbolic links of another user, as root ---------------------------------------------------

// Root with a user's HOME (sudo -E) follows that user's links only to what the user owns: it
// creates nothing in a folder the user does not own and changes no file the user does not own.
class AsRootWithAUsersHome : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!IsRoot()) GTEST_SKIP() << "needs root";
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::umask(022);
        fs::create_directories(home);
        fs::create_directory(dir / "root-owned");
        for (const auto& p : {dir / "home", home, dir / "user-owned"}) {
            fs::create_directories(p);
            Chown(p, kUser, kGroup);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    // Makes `path` (below the home) a folder of the user's, with its parents.
    void UserFolder(const fs::path& path) {
        fs::create_directories(path);
        for (fs::path p = path; p != home; p = p.parent_path()) Chown(p, kUser, kGroup);
    }
    util::Result<Configuration> LoadDefault() {
        std::ostringstream out;
        return Load("", out);
    }

    TempDir dir;
    fs::path home = dir / "home" / "user";
    fs::path appDir = home / ".config" / "vrx-client";

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(AsRootWithAUsersHome, NothingIsCreatedThroughTheirLinksOutsideTheirFolders) {
    const auto outside = dir / "root-owned";
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string error;
    };
    const Case cases[] = {
        {"the file, a dangling link",
         [&] {
             UserFolder(appDir);
             PlantLink((outside / "nologin").string(), appDir / "config.yaml", kUser);
         },
         "unable to create configuration: refusing to create " + (outside / "nologin").string() +
             ": running as root, nothing is created through the symbolic link " +
             (appDir / "config.yaml").string() +
             " of another user in a folder that user does not own"},
        {"the tool's folder, a link to a folder of root's",
         [&] {
             UserFolder(home / ".config");
             PlantLink(outside.string(), appDir, kUser);
         },
         "unable to create configuration: refusing to create " +
             (outside / "config.yaml").string() +
             ": running as root, nothing is created through the symbolic link " + appDir.string() +
             " of another user in a folder that user does not own"},
        {"the configuration folder, a link to a folder of root's",
         [&] { PlantLink(outside.string(), home / ".config", kUser); },
         "unable to create configuration path: refusing to create " +
             (outside / "vrx-client").string() +
             ": running as root, nothing is created through the symbolic link " +
             (home / ".config").string() + " of another user in a folder that user does not own"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home / ".config");
        c.plant();
        auto loaded = LoadDefault();
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error().message.substr(0, c.error.size()), c.error)
            << loaded.error().message;
        EXPECT_TRUE(fs::is_empty(outside)) << Names(outside).front();
    }
}

TEST_F(AsRootWithAUsersHome, TheirLinksToTheirOwnFilesAndFoldersWork) {
    UserFolder(appDir);
    PlantLink((dir / "user-owned" / "dotfile.yaml").string(), appDir / "config.yaml", kUser);
    auto loaded = LoadDefault();
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    ASSERT_FALSE(loaded->AddServer({"a", "https://a", "k"}));
    const auto target = dir / "user-owned" / "dotfile.yaml";
    EXPECT_NE(ReadFile(target).find("name: a"), std::string::npos);
    EXPECT_EQ(Owner(target), std::pair(kUser, kGroup));
    EXPECT_EQ(Owner(dir / "user-owned" / "dotfile.yaml.lock"), std::pair(kUser, kGroup));
    EXPECT_TRUE(fs::is_symlink(appDir / "config.yaml"));
}

// An existing file reached through a user's link is changed only when the user owns it; one of
// the user's in a folder of root's is written in place, with no lock file made there.
TEST_F(AsRootWithAUsersHome, AnExistingFileIsChangedOnlyWhenTheyOwnIt) {
    const auto outside = dir / "root-owned";
    WriteFile(outside / "roots.yaml", kNewFile);
    WriteFile(outside / "users.yaml", kNewFile);
    Chown(outside / "users.yaml", kUser, kGroup);
    UserFolder(appDir);

    PlantLink((outside / "roots.yaml").string(), appDir / "config.yaml", kUser);
    auto loaded = LoadDefault();
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    auto e = loaded->AddServer({"a", "https://a", "k"});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "refusing to change " + (outside / "roots.yaml").string() +
                              ": running as root, no file is changed through the symbolic link " +
                              (appDir / "config.yaml").string() +
                              " of another user unless that user owns the file");
    EXPECT_EQ(ReadFile(outside / "roots.yaml"), kNewFile);

    fs::remove(appDir / "config.yaml");
    PlantLink((outside / "users.yaml").string(), appDir / "config.yaml", kUser);
    const ino_t before = Inode(outside / "users.yaml");
    loaded = LoadDefault();
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    ASSERT_FALSE(loaded->AddServer({"a", "https://a", "k"}));
    EXPECT_NE(ReadFile(outside / "users.yaml").find("name: a"), std::string::npos);
    EXPECT_EQ(Inode(outside / "users.yaml"), before);
    EXPECT_EQ(Owner(outside / "users.yaml"), std::pair(kUser, kGroup));
    EXPECT_EQ(Names(outside), (std::vector<std::string>{"roots.yaml", "users.yaml"}));

    // Root's own links are followed as the system follows them.
    fs::remove(appDir / "config.yaml");
    fs::create_symlink(outside / "roots.yaml", appDir / "config.yaml");
    loaded = LoadDefault();
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    ASSERT_FALSE(loaded->AddServer({"b", "https://b", "k"}));
    EXPECT_NE(ReadFile(outside / "roots.yaml").find("name: b"), std::string::npos);
}

// What root's first run makes in a user's home (the folders, the file, the lock file) belongs
// to the user, so that the user's own runs go on working.
TEST_F(AsRootWithAUsersHome, WhatTheFirstRunMakesTakesTheOwnerOfItsFolder) {
    auto loaded = LoadDefault();
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    ASSERT_FALSE(loaded->AddServer({"a", "https://a", "k"}));
    const std::pair<fs::path, unsigned> made[] = {{home / ".config", 0755u},
                                                  {appDir, 0700u},
                                                  {appDir / "config.yaml", 0600u},
                                                  {appDir / "config.yaml.lock", 0600u}};
    for (const auto& [path, mode] : made) {
        EXPECT_EQ(Owner(path), std::pair(kUser, kGroup)) << path;
        EXPECT_EQ(FileMode(path), mode) << path;
    }
}

// ---- Extended attributes and access control lists ----------------------------------------------

std::optional<std::string> Attribute(const fs::path& p, const char* name) {
    char value[4096];
    const ssize_t n = ::getxattr(p.c_str(), name, value, sizeof value);
    if (n < 0) return std::nullopt;
    return std::string(value, static_cast<std::size_t>(n));
}

bool SetFacl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/setfacl"};
    argv.insert(argv.end(), args.begin(), args.end());
    if (::access(argv[0].c_str(), X_OK) != 0) return false;
    return testsupport::RunProcess(argv).status == 0;
}

constexpr const char* kAcl = "system.posix_acl_access";

// A change keeps what was given to the file beyond its mode: an account given read access with
// setfacl keeps it, and so do the file's own attributes. An access control list that the folder
// would give a new file by default is not added either.
TEST(Attributes, AChangeKeepsTheFilesAttributesAndAccessControlList) {
    TempDir dir;
    const auto file = dir / "c.yaml";
    WriteFile(file, kNewFile);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    if (::setxattr(file.c_str(), "user.origin", "team", 4, 0) != 0) {
        GTEST_SKIP() << "the file system keeps no extended attributes";
    }
    const bool acl = SetFacl({"-m", "u:nobody:r", file.string()});
    const auto aclBefore = Attribute(file, kAcl);

    ASSERT_FALSE(Add(file, "a"));
    ASSERT_FALSE(Add(file, "b"));
    EXPECT_NE(ReadFile(file).find("name: b"), std::string::npos);
    EXPECT_EQ(Attribute(file, "user.origin"), "team");
    if (!acl) GTEST_SKIP() << "setfacl is missing or the file system refuses ACLs";
    ASSERT_TRUE(aclBefore);
    EXPECT_EQ(Attribute(file, kAcl), aclBefore);
    EXPECT_EQ(FileMode(file), 0640u);  // the group bits show the ACL's mask

    const auto plain = dir / "sub" / "c.yaml";
    fs::create_directory(dir / "sub");
    WriteFile(plain, kNewFile);
    ASSERT_EQ(::chmod(plain.c_str(), 0600), 0);
    ASSERT_TRUE(SetFacl({"-d", "-m", "u:nobody:rw", (dir / "sub").string()}));
    ASSERT_FALSE(Add(plain, "a"));
    EXPECT_FALSE(Attribute(plain, kAcl));
    EXPECT_EQ(FileMode(plain), 0600u);
}

}  // namespace
}  // namespace config
