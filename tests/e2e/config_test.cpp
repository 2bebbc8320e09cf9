// End-to-end tests of the `config` command group: registering, listing, viewing, choosing the
// default and deleting servers, and what each leaves in the configuration file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>

#include "e2e_env.hpp"

namespace {

using e2e::ClientTest;

constexpr uid_t kNobody = 65534;

class ConfigCommands : public ClientTest {
  protected:
    void Add(const std::string& name, const std::string& address, const std::string& key) {
        auto r = Run({"config", "add", "--name", name, "--address", address, "--access-key", key,
                      "--skip-health-check"});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // Runs vrx-client with `args` as the unprivileged user "nobody" (in group `gid`) when the
    // test runs as root, else as the test's own user. Empty when the rights cannot be dropped.
    std::optional<testsupport::ProcResult> RunAsUser(const std::vector<std::string>& args,
                                                     gid_t gid = kNobody) {
        std::vector<std::string> argv;
        if (::geteuid() == 0) {
            const char* setpriv = "/usr/bin/setpriv";
            if (::access(setpriv, X_OK) != 0) return std::nullopt;
            argv = {setpriv, "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(gid),
                    "--clear-groups"};
        }
        argv.push_back(VRX_CLIENT_PATH);
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = testsupport::RunProcess(argv, Options());
        if (r.status == 127 || r.err.find("setpriv:") != std::string::npos) return std::nullopt;
        return r;
    }
};

TEST_F(ConfigCommands, GroupAlonePrintsHelpAndRefusesOtherWords) {
    auto alone = Run({"config"});
    EXPECT_EQ(alone.status, 0);
    EXPECT_NE(alone.out.find("Used to configure and display the list of REST API Corvanta"),
              std::string::npos);
    EXPECT_NE(alone.out.find("Available Commands:\n  add         Registers an VRX server\n"),
              std::string::npos)
        << alone.out;

    auto withArg = Run({"config", "extra"});
    EXPECT_EQ(withArg.status, 2);
    EXPECT_EQ(withArg.out, "");
    EXPECT_EQ(withArg.err,
              "Error: unknown command \"extra\" for \"vrx-client config\"\n"
              "Run 'vrx-client config --help' for usage.\n");
}

TEST_F(ConfigCommands, AddWithoutHealthCheckStoresServerAndMakesItDefault) {
    auto r = Run({"config", "add", "--name", "prod", "--address", "http://192.0.2.1:1",
                  "--access-key", "k3y-secret-value", "--skip-health-check"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Server prod has been registered successfully\n");
    EXPECT_EQ(r.err,
              "Configuration file '" + ConfigFile().string() + "' not found and was created\n");
    EXPECT_EQ(ReadConfig(),
              "defaultserver: prod\n"
              "lang: en-AU\n"
              "servers:\n"
              "    - name: prod\n"
              "      address: http://192.0.2.1:1\n"
              "      access_key: k3y-secret-value\n");
    EXPECT_EQ(testsupport::FileMode(ConfigFile()), 0600u);
}

TEST_F(ConfigCommands, AddMissingRequiredFlagsIsAFrameworkError) {
    WriteConfig("");
    auto r = Run({"config", "add", "--name", "a"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Error: required flag(s) \"access-key\", \"address\" not set\nUsage:\n"
                          "  vrx-client config add [flags]\n",
                          0),
              0u)
        << r.err;
}

TEST_F(ConfigCommands, AddDuplicateNameFailsAndKeepsFile) {
    WriteConfig("");
    Add("a", "http://h1", "key-one-123456");
    std::string before = ReadConfig();
    auto r = Run({"config", "add", "--name", "a", "--address", "http://h2", "--access-key", "x",
                  "--skip-health-check"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: server with name a already exists\n");
    EXPECT_EQ(ReadConfig(), before);
    // Names are compared exactly: another letter case is another server.
    Add("A", "http://h3", "key-three-123456");
}

TEST_F(ConfigCommands, ListMarksDefaultAndMasksKeys) {
    WriteConfig("");
    Add("first", "http://one.example", "abcdefghijkl");
    Add("second-server", "https://two.example/api/", "short");
    auto r = Run({"config", "list"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Current  Server Name    Address                   Access Key    \n"
              "         first          http://one.example        ********ijkl  \n"
              "   *     second-server  https://two.example/api/  *****         \n");
}

TEST_F(ConfigCommands, ListOfEmptyRegistryFails) {
    auto r = Run({"config", "list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: no VRX servers have been added to the list. Use this command to "
                         "learn about adding VRX servers: vrx-client config add --help\n"),
              std::string::npos)
        << r.err;
}

TEST_F(ConfigCommands, SetDefaultRewritesRecordsAndRefusesUnknownNames) {
    WriteConfig("");
    Add("a", "http://h1", "key-aaaaaaaa");
    Add("b", "http://h2", "key-bbbbbbbb");

    auto missing = Run({"config", "set-default", "-n", "zzz"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Error: unable to find server: zzz\n");

    auto r = Run({"config", "set-default", "-n", "a"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Default server is now set to: a\n");
    EXPECT_EQ(ReadConfig(),
              "defaultserver: a\n"
              "lang: en-AU\n"
              "servers:\n"
              "    - access_key: key-aaaaaaaa\n"
              "      address: http://h1\n"
              "      name: a\n"
              "    - access_key: key-bbbbbbbb\n"
              "      address: http://h2\n"
              "      name: b\n");
}

TEST_F(ConfigCommands, DeleteDefaultWarnsAndDeleteOtherDoesNot) {
    WriteConfig("");
    Add("a", "http://h1", "key-aaaaaaaa");
    Add("b", "http://h2", "key-bbbbbbbb");
    Add("c", "http://h3", "key-cccccccc");  // default

    auto other = Run({"config", "delete", "--name", "a"});
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.out, "Server a has been deleted\n");
    // The last server takes the deleted one's place.
    auto list = RunOk({"config", "list"});
    EXPECT_LT(list.find(" c "), list.find(" b ")) << list;

    auto def = Run({"config", "delete", "--name", "c"});
    ASSERT_EQ(def.status, 0) << def.err;
    EXPECT_EQ(def.out,
              "Server c has been deleted\n"
              "WARNING! The default server has been deleted and is now empty. Use the following "
              "command to set a new default server: vrx-client config set-default --name "
              "<server-name>\n");
    EXPECT_EQ(ReadConfig().rfind("defaultserver: \"\"\n", 0), 0u) << ReadConfig();

    auto unknown = Run({"config", "delete", "--name", "nope"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "Error: unable to find server: nope\n");
}

// The notice of a first run goes to standard error, so that standard output holds only what
// the command prints (a script piping it to another program reads nothing else).
TEST_F(ConfigCommands, ViewOnFirstRunShowsNewFile) {
    auto r = Run({"config", "view"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "Configuration file '" + ConfigFile().string() + "' not found and was created\n");
    EXPECT_EQ(r.out,
              "defaultserver: \"\"\n"
              "lang: en-AU\n"
              "servers: []\n"
              "\n");
}

TEST_F(ConfigCommands, ViewMasksEveryAccessKey) {
    WriteConfig("");
    Add("a", "http://h1", "supersecretkey-1234");
    Add("b", "http://h2", "tiny");
    auto r = Run({"config", "view"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("supersecretkey"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("access_key: ***************1234\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("access_key: ****\n"), std::string::npos) << r.out;
}

TEST_F(ConfigCommands, ViewOfJsonConfigMasksEscapedKeys) {
    testsupport::TempDir dir;
    auto path = (dir / "c.json").string();
    testsupport::WriteFile(path, "{}");
    auto add = Run({"--config", path, "config", "add", "--name", "j", "--address", "http://h",
                    "--access-key", "key<with>&marks", "--skip-health-check"});
    ASSERT_EQ(add.status, 0) << add.err;
    auto r = Run({"config", "view", "--config", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("with"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("u003c"), std::string::npos) << r.out;
}

TEST_F(ConfigCommands, ViewMasksKeysEscapedByTheFileFormat) {
    testsupport::TempDir dir;
    for (const char* ext : {"yaml", "hcl", "toml", "properties", "ini"}) {
        auto path = (dir / (std::string("c.") + ext)).string();
        testsupport::WriteFile(path, "");
        auto add = Run({"--config", path, "config", "add", "--name", "s", "--address", "http://h",
                        "--access-key", "SECRET\\${x}\t-1234", "--skip-health-check"});
        ASSERT_EQ(add.status, 0) << add.err;
        auto r = Run({"--config", path, "config", "view"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("SECRET"), std::string::npos) << ext << "\n" << r.out;
        EXPECT_NE(r.out.find("*************1234"), std::string::npos) << ext << "\n" << r.out;
    }
}

// A file its owner made read-only is not replaced, although its folder is writable. Root may
// write any file, so the run is made as the unprivileged user "nobody".
TEST_F(ConfigCommands, ReadOnlyFileIsNotReplaced) {
    testsupport::TempDir dir;
    const auto path = dir / "c.yaml";
    const std::string before = "defaultserver: \"\"\nlang: en-AU\nservers: []\n";
    testsupport::WriteFile(path, before);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

    std::vector<std::string> args;
    if (::geteuid() == 0) {
        const char* setpriv = "/usr/bin/setpriv";
        if (::access(setpriv, X_OK) != 0) GTEST_SKIP() << "needs setpriv to drop root's rights";
        const uid_t nobody = 65534;
        ASSERT_EQ(::chown(dir.str().c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
        args = {setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    }
    args.insert(args.end(),
                {VRX_CLIENT_PATH, "--config", path.string(), "config", "add", "--name", "a",
                 "--address", "http://h", "--access-key", "k", "--skip-health-check"});
    auto r = testsupport::RunProcess(args, Options());
    if (r.status == 127 || r.err.find("setpriv:") != std::string::npos) {
        GTEST_SKIP() << "cannot run as nobody: " << r.err;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: open " + path.string() + ": permission denied\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(testsupport::ReadFile(path), before);
    EXPECT_EQ(testsupport::FileMode(path), 0444u);
}

// A change made by root (through sudo, say) to a file of another user leaves the file, and the
// lock file it makes, with that user's owner, group and mode, so that the owner can go on using
// and changing it.
TEST_F(ConfigCommands, AChangeByRootKeepsTheOwnerGroupAndModeOfTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to change a file of another user";
    testsupport::TempDir dir;
    const auto path = dir / "c.yaml";
    const gid_t group = 4242;  // a group of the file's own, not root's
    testsupport::WriteFile(path, "");
    ASSERT_EQ(::chown(dir.str().c_str(), kNobody, group), 0);
    ASSERT_EQ(::chown(path.c_str(), kNobody, group), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    auto add = Run({"--config", path.string(), "config", "add", "--name", "by-root", "--address",
                    "http://h", "--access-key", "k", "--skip-health-check"});
    ASSERT_EQ(add.status, 0) << add.err;
    for (const auto& file : {path, dir / "c.yaml.lock"}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_uid, kNobody) << file;
        EXPECT_EQ(st.st_gid, group) << file;
    }
    EXPECT_EQ(testsupport::FileMode(path), 0640u);

    auto own = RunAsUser({"--config", path.string(), "config", "add", "--name", "by-owner",
                          "--address", "http://h", "--access-key", "k", "--skip-health-check"},
                         group);
    if (!own) GTEST_SKIP() << "cannot run as nobody";
    ASSERT_EQ(own->status, 0) << own->err;
    auto list = RunAsUser({"--config", path.string(), "config", "list"}, group);
    ASSERT_TRUE(list);
    EXPECT_NE(list->out.find("by-root"), std::string::npos) << list->out << list->err;
    EXPECT_NE(list->out.find("by-owner"), std::string::npos) << list->out << list->err;
}

// Only regular files are read: a FIFO in the file's place, given or found in the default
// location, fails at once instead of waiting for a writer. (The runs are bounded by `timeout`
// so that a blocking read shows as a failure, not as a hung test.)
TEST_F(ConfigCommands, AFifoAsConfigurationFailsAtOnce) {
    testsupport::TempDir dir;
    const auto given = dir / "c.yaml";
    ASSERT_EQ(::mkfifo(given.c_str(), 0600), 0);
    std::filesystem::create_directories(ConfigDir());
    ASSERT_EQ(::mkfifo(ConfigFile().c_str(), 0600), 0);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--config", given.string(), "config", "list"}, given.string()},
        {{"config", "list"}, ConfigFile().string()},
    };
    for (const auto& [args, path] : cases) {
        std::vector<std::string> argv = {"/usr/bin/timeout", "20", VRX_CLIENT_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = testsupport::RunProcess(argv, Options());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Failed to load config: read " + path + ": not a regular file\n"),
                  std::string::npos)
            << r.err;
    }
}

// "--access-key -" reads the key from standard input, so that it never shows in the process
// list.
TEST_F(ConfigCommands, AccessKeyFromStandardInput) {
    WriteConfig("");
    struct Case {
        std::string name, input, stored;
    } cases[] = {
        {"lf", "key-from-stdin-1\nignored\n", "key-from-stdin-1"},
        {"crlf", "key-from-stdin-2\r\n", "key-from-stdin-2"},
        {"no-line-end", "key-from-stdin-3", "key-from-stdin-3"},
    };
    for (const auto& c : cases) {
        auto r = Run({"config", "add", "--name", c.name, "--address", "http://h", "--access-key",
                      "-", "--skip-health-check"},
                     c.input);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(ReadConfig().find("access_key: " + c.stored + "\n"), std::string::npos)
            << ReadConfig();
    }
    for (const std::string input : {"", "\n", "\r\n"}) {
        const std::string before = ReadConfig();
        auto r = Run({"config", "add", "--name", "empty", "--address", "http://h", "--access-key",
                      "-", "--skip-health-check"},
                     input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: no access key was read from standard input\n");
        EXPECT_EQ(ReadConfig(), before);
    }
    auto help = RunOk({"config", "add", "--help"});
    EXPECT_NE(help.find("Access key generated by the REST API server (\"-\" reads it from "
                        "standard input)"),
              std::string::npos)
        << help;
}

// "--access-key -" on a terminal: a prompt on standard error, no echo of the key while it is
// typed, and echo back afterwards, also when Ctrl-C ends the run. The tool runs on a
// pseudo-terminal of its own.
class AccessKeyOnATerminal : public ConfigCommands {
  protected:
    struct TerminalRun {
        int status = -1;     // as RunProcess reports it: 128 + signal when killed
        std::string screen;  // everything the terminal showed
        bool echoWhilePrompting = true;
        bool echoAfter = false;
    };

    // Starts `config add ... --access-key -` on a new terminal, waits for the prompt, types
    // `typed` and waits for the end.
    TerminalRun TypeKey(const std::string& config, const std::string& typed) {
        TerminalRun run;
        int master = -1;
        char slaveName[256] = {};
        const pid_t pid = ::forkpty(&master, slaveName, nullptr, nullptr);
        if (pid == 0) {
            ::setenv("HOME", home.str().c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
            ::execl(VRX_CLIENT_PATH, VRX_CLIENT_PATH, "--config", config.c_str(), "config", "add",
                    "--name", "tty", "--address", "http://h", "--access-key", "-",
                    "--skip-health-check", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        EXPECT_GT(pid, 0);
        if (pid <= 0) return run;
        // Whether the terminal echoes (the terminal is opened only for the look, so that it
        // closes when the program ends).
        auto echo = [&] {
            const int slave = ::open(slaveName, O_RDWR | O_NOCTTY);
            struct termios t {};
            const bool on = slave >= 0 && ::tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO) != 0;
            if (slave >= 0) ::close(slave);
            return on;
        };
        // Reads the terminal until `want` shows, the program ends, or ten seconds pass.
        auto readUntil = [&](const std::string& want) {
            for (int waited = 0; waited < 10000 && run.screen.find(want) == std::string::npos;) {
                struct pollfd p {
                    master, POLLIN, 0
                };
                if (::poll(&p, 1, 100) <= 0) {
                    waited += 100;
                    continue;
                }
                char buf[512];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n <= 0) break;
                run.screen.append(buf, static_cast<std::size_t>(n));
            }
        };
        readUntil("Access key: ");
        run.echoWhilePrompting = echo();
        EXPECT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        readUntil("\x01never");  // everything until the program ends
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.echoAfter = echo();
        ::close(master);
        return run;
    }
};

TEST_F(AccessKeyOnATerminal, PromptsWithoutEchoAndPutsEchoBack) {
    testsupport::TempDir dir;
    const std::string config = (dir / "c.yaml").string();
    testsupport::WriteFile(config, "");
    auto run = TypeKey(config, "typed-secret-key-4321\n");
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_NE(run.screen.find("Access key: "), std::string::npos) << run.screen;
    EXPECT_FALSE(run.echoWhilePrompting);
    EXPECT_EQ(run.screen.find("typed-secret"), std::string::npos) << run.screen;
    EXPECT_TRUE(run.echoAfter);
    EXPECT_NE(testsupport::ReadFile(config).find("access_key: typed-secret-key-4321\n"),
              std::string::npos);
}

TEST_F(AccessKeyOnATerminal, CtrlCEndsTheRunWithEchoBack) {
    testsupport::TempDir dir;
    const std::string config = (dir / "c.yaml").string();
    testsupport::WriteFile(config, "");
    auto run = TypeKey(config, "half-typed\x03");
    EXPECT_EQ(run.status, 128 + SIGINT) << run.screen;
    EXPECT_FALSE(run.echoWhilePrompting);
    EXPECT_EQ(run.screen.find("half-typed"), std::string::npos) << run.screen;
    EXPECT_TRUE(run.echoAfter);
    EXPECT_EQ(testsupport::ReadFile(config), "");
}

// What is stored must be what was typed in every format: text that is not UTF-8 is refused
// before anything is stored or sent, and the error does not show it.
TEST_F(ConfigCommands, AddRefusesTextThatIsNotUtf8) {
    WriteConfig("");
    const std::string before = ReadConfig();
    const std::string bad = "SECRET\xff\xfe";
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"name", {"--name", bad, "--address", "http://h", "--access-key", "k"}},
        {"address", {"--name", "n", "--address", "http://" + bad, "--access-key", "k"}},
        {"access-key", {"--name", "n", "--address", "http://h", "--access-key", bad}},
    };
    for (const auto& [flag, flags] : cases) {
        std::vector<std::string> args = {"config", "add"};
        args.insert(args.end(), flags.begin(), flags.end());
        auto r = Run(args);  // with the health check: refused before any request
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: the value of --" + flag + " is not valid UTF-8\n");
        EXPECT_EQ(ReadConfig(), before);
    }
}

// A password in an address is shown as *** by list and view.
TEST_F(ConfigCommands, PasswordsInAddressesAreHidden) {
    testsupport::TempDir dir;
    for (const char* ext : {"yaml", "json", "toml", "properties"}) {
        SCOPED_TRACE(ext);
        const std::string path = (dir / (std::string("c.") + ext)).string();
        testsupport::WriteFile(path, "");
        auto add = Run({"--config", path, "config", "add", "--name", "p", "--address",
                        "http://admin:PA55WORD@h:8080/x", "--access-key", "key-12345678",
                        "--skip-health-check"});
        ASSERT_EQ(add.status, 0) << add.err;
        ASSERT_NE(testsupport::ReadFile(path).find("PA55WORD"), std::string::npos);
        for (const char* command : {"list", "view"}) {
            auto r = Run({"--config", path, "config", command});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out.find("PA55WORD"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("http://admin:***@h:8080/x"), std::string::npos) << r.out;
        }
    }
}

// An access key that TOML's multi-line literal strings cannot hold is stored and read back.
TEST_F(ConfigCommands, TomlKeyWithTripleApostropheAndLineBreak) {
    testsupport::TempDir dir;
    const std::string path = (dir / "c.toml").string();
    testsupport::WriteFile(path, "");
    auto add = Run({"--config", path, "config", "add", "--name", "t", "--address", "http://h",
                    "--access-key", "abc'''\ndef-1234", "--skip-health-check"});
    ASSERT_EQ(add.status, 0) << add.err;
    auto list = Run({"--config", path, "config", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("***********1234"), std::string::npos) << list.out;
    auto del = Run({"--config", path, "config", "delete", "--name", "t"});
    EXPECT_EQ(del.status, 0) << del.err;
}

}  // namespace
