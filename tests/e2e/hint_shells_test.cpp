// End-to-end tests of the commands the tool suggests (the hints after a deploy, and the account of
// what a deploy left): each printed command line, pasted into bash, zsh, fish and PowerShell
// (those installed), gives the command exactly the words the tool meant and runs nothing else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "deploy_env.hpp"

namespace {

using e2e::DeployTest;

// The shells the tool ships completion for, as far as they are installed here.
std::vector<std::string> InstalledShells() {
    std::vector<std::string> shells;
    for (const char* shell : {"/bin/bash", "/usr/bin/zsh", "/usr/bin/fish", "/usr/bin/pwsh",
                              "/opt/microsoft/powershell/7/pwsh", "/snap/bin/pwsh"}) {
        if (::access(shell, X_OK) == 0) shells.push_back(shell);
    }
    return shells;
}

// The suggested command lines in a run's output: each line that begins with "\t vrx-client ".
std::vector<std::string> CommandLines(const std::string& text) {
    std::vector<std::string> lines;
    const std::string lead = "\t vrx-client ";
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind(lead, 0) == 0) lines.push_back(line.substr(2));
        at = end + 1;
    }
    return lines;
}

std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (std::size_t next; (next = text.find(sep, at)) != std::string::npos; at = next + 1) {
        parts.push_back(text.substr(at, next - at));
    }
    return parts;
}

class HintShells : public DeployTest {
  protected:
    // A stand-in vrx-client first on PATH that writes the words it was given, each followed by
    // a NUL byte, to ARGS_FILE.
    std::filesystem::path stubDir = home / "stub";
    std::filesystem::path argsFile = home / "args";
    // Where the pasted line runs: anything it creates lands here.
    std::filesystem::path workDir = home / "work";

    void SetUp() override {
        std::filesystem::create_directories(stubDir);
        std::filesystem::create_directories(workDir);
        testsupport::WriteFile(stubDir / "vrx-client",
                               "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > "
                               "\"$ARGS_FILE\"\n");
        std::filesystem::permissions(stubDir / "vrx-client", std::filesystem::perms::owner_all);
    }

    // The words `line` passes to vrx-client when `shell` runs it; each shell must agree.
    std::vector<std::string> WordsIn(const std::string& shell, const std::string& line) {
        std::filesystem::remove(argsFile);
        const std::filesystem::path script = home / "line";
        testsupport::WriteFile(script, line + "\n");
        testsupport::ProcOptions opts = Options();
        opts.env["PATH"] = stubDir.string() + ":/usr/local/bin:/usr/bin:/bin";
        opts.env["ARGS_FILE"] = argsFile.string();
        opts.cwd = workDir.string();
        testsupport::ProcResult r = testsupport::RunProcess({shell, script.string()}, opts);
        EXPECT_EQ(r.status, 0) << shell << ": " << line << "\n" << r.err;
        if (!std::filesystem::exists(argsFile)) return {"(vrx-client was not run)"};
        return Split(testsupport::ReadFile(argsFile), '\0');
    }

    // Runs every suggested command line of `text` in every installed shell and checks that each
    // gives `expected(i)` for the i-th line, and that nothing else ran.
    void CheckLines(const std::string& text,
                    const std::vector<std::vector<std::string>>& expected) {
        const std::vector<std::string> lines = CommandLines(text);
        ASSERT_EQ(lines.size(), expected.size()) << text;
        for (const std::string& shell : InstalledShells()) {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                EXPECT_EQ(WordsIn(shell, lines[i]), expected[i]) << shell << ": " << lines[i];
            }
        }
        EXPECT_TRUE(std::filesystem::is_empty(workDir)) << "a pasted line created a file";
    }
};

TEST_F(HintShells, EveryShellPassesTheDeploysHintsAsTheWordsMeant) {
    StartSim("0");
    // A registry in a folder whose name a shell would split or expand.
    const std::filesystem::path odd = home / "my $(touch pwned) {a,b} cfg";
    std::filesystem::create_directories(odd);
    const std::string config = (odd / "vrx.yaml").string();
    std::filesystem::copy_file(ConfigFile(), config);
    ASSERT_FALSE(InstalledShells().empty());
    for (const std::string name : {"demo", "My Game", "$(touch pwned)", "a;b", "caf\xC3\xA9"}) {
        SCOPED_TRACE(name);
        auto r = Run({"quickdeploy", "--name", name, "--tag", "user/repo:1", "--server", "local",
                      "--config", config});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::string sent = name;  // the name the application was created under
        for (char& c : sent) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto words = [&](const char* verb) {
            return std::vector<std::string>{"application", verb,    "--name",   sent,
                                            "--server",    "local", "--config", config};
        };
        CheckLines(r.out, {words("delete"), words("read"), words("info")});

        // The delete hint, run as printed, removes the application this run created.
        const std::string remove = CommandLines(r.out).front();
        testsupport::ProcOptions opts = Options();
        opts.cwd = workDir.string();
        auto removed = testsupport::RunProcess(
            {"/bin/bash", "-c", "vrx-client() { \"$VRX\" \"$@\"; }; " + remove}, [&] {
                opts.env["VRX"] = VRX_CLIENT_PATH;
                return opts;
            }());
        EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
        auto gone = Run({"application", "read", "--name", sent, "--config", config});
        EXPECT_EQ(gone.status, 1) << gone.out;
    }
}

TEST_F(HintShells, ANameNoShellFormCarriesGetsNoCommandLine) {
    StartSim("0");
    // fish reads \' inside single quotes: a POSIX quoting of this name runs touch there.
    const std::string name = "x\\'; touch pwned; #";
    auto r = Run({"quickdeploy", "--name", name, "--tag", "user/repo:1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Whatever line is printed runs nothing in any shell ...
    for (const std::string& shell : InstalledShells()) {
        for (const std::string& line : CommandLines(r.out)) (void)WordsIn(shell, line);
    }
    EXPECT_TRUE(std::filesystem::is_empty(workDir)) << "a pasted line created a file";
    // ... and none is: the values are given escaped, to type by hand.
    EXPECT_TRUE(CommandLines(r.out).empty()) << r.out;
    EXPECT_NE(r.out.find("No command line can carry the application's names safely in every "
                         "shell: to delete, view or inspect it, type them by hand (--name "
                         "\"x\\\\'; touch pwned; #\").\n"),
              std::string::npos)
        << r.out;
}

// The account of what a failed deploy left names the version with the words meant, in every
// shell.
TEST_F(HintShells, EveryShellPassesTheAccountsCommandAsTheWordsMeant) {
    StartSim("0");
    ASSERT_EQ(Run({"quickdeploy", "--name", "My App", "--tag", "user/repo:1"}).status, 0);
    auto r = Run({"version", "create", "--application", "my app", "--name", "V 1;x", "--tag",
                  "user/fail-build:1", "--set-active"});
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    CheckLines(r.err, {{"version", "delete", "--application", "my app", "--name", "v 1;x"}});
}

}  // namespace
