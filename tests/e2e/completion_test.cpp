// Shell completion end to end: the scripts printed by `vrx-client completion <shell>` are loaded
// into real bash, zsh and fish, and the test reads what each shell would offer through its own
// completion entry point (bash: COMP_WORDS/COMP_CWORD and the completion function; zsh: the
// completion function with compadd and _files recorded; fish: complete -C).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "e2e_env.hpp"
#include "sim_server.hpp"

namespace {

using e2e::ClientTest;

std::string FindShell(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        std::filesystem::path p = std::filesystem::path(dir) / name;
        if (std::filesystem::exists(p)) return p.string();
    }
    return "";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class ShellCompletion : public ClientTest {
  protected:
    void SetUp() override {
        for (const auto& [name, address] :
             {std::pair{"prod", "http://127.0.0.1:1"}, {"staging", "http://127.0.0.1:2"}}) {
            auto r = Run({"config", "add", "--name", name, "--address", address, "--access-key",
                          "k", "--skip-health-check"});
            ASSERT_EQ(r.status, 0) << r.err;
        }
        std::filesystem::create_directories(home / "files");
        testsupport::WriteFile(home / "files" / "conf-one.yaml", "");
        testsupport::WriteFile(home / "files" / "other.txt", "");
    }

    // Writes the script for `shell` and returns its path.
    std::string Script(const std::string& shell) {
        auto r = Run({"completion", shell});
        EXPECT_EQ(r.status, 0) << r.err;
        auto path = home / ("script." + shell);
        testsupport::WriteFile(path, r.out);
        return path.string();
    }

    // Runs `program` with the tool's folder first on PATH, so that "vrx-client" is the built one.
    testsupport::ProcResult Shell(const std::vector<std::string>& argv) {
        auto opts = Options();
        const char* path = std::getenv("PATH");
        opts.env["PATH"] = std::filesystem::path(VRX_CLIENT_PATH).parent_path().string() + ":" +
                           (path ? path : "/usr/bin:/bin");
        opts.cwd = home.str();
        return testsupport::RunProcess(argv, opts);
    }

    // What bash completes for the words (the last is under the cursor).
    std::vector<std::string> Bash(const std::vector<std::string>& words) {
        std::string assign = "COMP_WORDS=(";
        for (const auto& w : words) assign += "'" + w + "' ";
        assign += "); COMP_CWORD=" + std::to_string(words.size() - 1) + ";";
        auto r = Shell({FindShell("bash"), "--norc", "--noprofile", "-c",
                        "source \"$1\"; " + assign +
                            " __vrx_client_complete; printf '%s\\n' \"${COMPREPLY[@]}\"",
                        "bash", Script("bash")});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        auto lines = Lines(r.out);
        if (lines.size() == 1 && lines[0].empty()) lines.clear();
        return lines;
    }

    // What zsh completes: compadd prints the values and their display lines, _files prints
    // "<files ARGS>".
    std::vector<std::string> Zsh(const std::vector<std::string>& words) {
        std::string assign = "words=(";
        for (const auto& w : words) assign += "'" + w + "' ";
        assign += "); CURRENT=" + std::to_string(words.size()) + ";";
        const std::string stubs =
            "compdef() { :; }; "
            "compadd() { local d=${@[${@[(i)-d]}+1]} a=${@[-1]}; "
            "  print -rl -- ${(P)a}; print -rl -- \"${(@P)d/#/D:}\"; }; "
            "_files() { print -r -- \"<files $*>\"; }; "
            "compset() { :; }; ";
        auto r = Shell({FindShell("zsh"), "-f", "-c",
                        stubs + "source \"$1\"; " + assign + " __vrx_client_complete", "zsh",
                        Script("zsh")});
        EXPECT_EQ(r.err, "");
        return Lines(r.out);
    }

    // What fish completes for the command line: "value<TAB>description" lines.
    std::vector<std::string> Fish(const std::string& line) {
        auto r = Shell({FindShell("fish"), "--no-config", "-c",
                        "source $argv[1]; complete -C $argv[2]", Script("fish"), line});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return Lines(r.out);
    }

    bool Have(const std::string& shell) { return !FindShell(shell).empty(); }
};

using V = std::vector<std::string>;

TEST_F(ShellCompletion, Bash) {
    if (!Have("bash"))
        GTEST_SKIP() << "bash is not installed (scripts/install-deps.sh installs it)";
    const std::string tool = "vrx-client";
    EXPECT_EQ(Bash({tool, "conf"}), V{"config"});
    EXPECT_EQ(Bash({tool, "config", "add", "--na"}), V{"--name"});
    EXPECT_EQ(Bash({tool, "capabilities", "--server", ""}), (V{"prod", "staging"}));
    EXPECT_EQ(Bash({tool, "capabilities", "--server", "st"}), V{"staging"});
    // bash splits "--server=st" at "=".
    EXPECT_EQ(Bash({tool, "capabilities", "--server", "=", "st"}), V{"staging"});
    EXPECT_EQ(Bash({tool, "capabilities", "--server", "="}), (V{"prod", "staging"}));
    // --config completes file names; a flag value without candidates completes nothing.
    EXPECT_EQ(Bash({tool, "--config", "files/con"}), V{"files/conf-one.yaml"});
    EXPECT_EQ(Bash({tool, "config", "add", "--name", ""}), V{});
}

TEST_F(ShellCompletion, Zsh) {
    if (!Have("zsh")) GTEST_SKIP() << "zsh is not installed (scripts/install-deps.sh installs it)";
    const std::string tool = "vrx-client";
    auto commands = Zsh({tool, "conf"});
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], "config");
    EXPECT_EQ(commands[1].rfind("D:config  -- Configures", 0), 0u) << commands[1];
    auto servers = Zsh({tool, "capabilities", "--server", ""});
    EXPECT_EQ(servers, (V{"prod", "staging", "D:prod     -- http://127.0.0.1:1",
                          "D:staging  -- http://127.0.0.1:2"}));
    EXPECT_EQ(Zsh({tool, "config", "add", "--name", "x", "--na"}), V{});
    EXPECT_EQ(Zsh({tool, "--config", "fi"}), V{"<files >"});
}

TEST_F(ShellCompletion, Fish) {
    if (!Have("fish"))
        GTEST_SKIP() << "fish is not installed (scripts/install-deps.sh installs it)";
    auto commands = Fish("vrx-client conf");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].rfind("config\tConfigures", 0), 0u) << commands[0];
    EXPECT_EQ(Fish("vrx-client capabilities --server "),
              (V{"prod\thttp://127.0.0.1:1", "staging\thttp://127.0.0.1:2"}));
    EXPECT_EQ(Fish("vrx-client config add --acc"),
              V{"--access-key\tAccess key generated by the REST API server (\"-\" reads it from "
                "standard input)"});
    EXPECT_EQ(Fish("vrx-client --config files/con"), V{"files/conf-one.yaml"});
    EXPECT_EQ(Fish("vrx-client config add --name "), V{});
}

TEST_F(ShellCompletion, ApplicationAndVersionNamesComeFromTheTargetServer) {
    testsupport::SimServer sim;
    // Registered last, the emulator becomes the default server.
    auto add = Run({"config", "add", "--name", "local", "--address", sim.Url(), "--access-key",
                    sim.Key()});
    ASSERT_EQ(add.status, 0) << add.err;
    for (const char* name : {"demo-one", "demo-two"}) {
        auto r = Run({"application", "create", "--name", name});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    auto v = Run({"version", "create", "-a", "demo-one", "--name", "v7", "--tag", "u/r:1"});
    ASSERT_EQ(v.status, 0) << v.err;

    if (!Have("bash")) GTEST_SKIP() << "bash is not installed";
    EXPECT_EQ(Bash({"vrx-client", "application", "read", "--name", "demo-"}),
              (std::vector<std::string>{"demo-one", "demo-two"}));
    EXPECT_EQ(Bash({"vrx-client", "version", "list", "--application", "demo-t"}),
              std::vector<std::string>{"demo-two"});
    EXPECT_EQ(Bash({"vrx-client", "version", "read", "-a", "demo-one", "--name", ""}),
              std::vector<std::string>{"v7"});
    // Another target that cannot be reached: nothing, and nothing on the terminal.
    EXPECT_EQ(Bash({"vrx-client", "application", "read", "--server", "prod", "--name", ""}),
              std::vector<std::string>{});
}

TEST_F(ShellCompletion, CompletingNeverCreatesTheConfiguration) {
    std::filesystem::remove_all(ConfigDir());
    auto r = Run({"__complete", "capabilities", "--server", ""});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ":4\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(std::filesystem::exists(ConfigDir()));
}

}  // namespace
