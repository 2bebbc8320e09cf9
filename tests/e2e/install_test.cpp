// `cmake --install` of the built tree into a staging folder (DESTDIR) under the prefixes a user
// chooses: every file lands where the shells, man and the documentation look for that prefix,
// and the real shells load the completion scripts from there.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_env.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::ClientTest;

std::string FindShell(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/bin"}) {
        if (fs::exists(fs::path(dir) / name)) return (fs::path(dir) / name).string();
    }
    return "";
}

class Install : public ClientTest {
  protected:
    // Installs `component` with `prefix` below the staging folder and returns the folder that
    // stands for the prefix.
    fs::path InstallTo(const std::string& prefix, const std::string& component) {
        const fs::path stage = home / "stage";
        testsupport::ProcOptions o;
        o.env["DESTDIR"] = stage.string();
        auto r = testsupport::RunProcess({VRX_CMAKE_COMMAND, "--install", VRX_BUILD_DIR, "--prefix",
                                          prefix, "--component", component},
                                         o);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return stage / fs::path(prefix).relative_path();
    }

    // Runs a shell with the built tool first on PATH (the scripts call it back).
    testsupport::ProcResult Shell(std::vector<std::string> argv,
                                  std::map<std::string, std::string> env = {}) {
        auto o = Options();
        const char* path = std::getenv("PATH");
        o.env["PATH"] = fs::path(VRX_CLIENT_PATH).parent_path().string() + ":" +
                        (path ? path : "/usr/bin:/bin");
        for (auto& [k, v] : env) o.env[k] = v;
        o.cwd = home.str();
        return testsupport::RunProcess(argv, o);
    }
};

TEST_F(Install, PutsEachFileWhereItIsLookedForUnderThePrefix) {
    struct Case {
        std::string prefix;
        std::string zsh;  // the folder of the zsh function below the prefix
    };
    // zsh on Debian searches share/zsh/vendor-completions below /usr only, and
    // share/zsh/site-functions below /usr/local (and any prefix it was built for).
    for (const Case& c : {Case{"/usr", "share/zsh/vendor-completions"},
                          Case{"/usr/local", "share/zsh/site-functions"},
                          Case{"/usr/local/", "share/zsh/site-functions"},
                          Case{"/opt/vrx", "share/zsh/site-functions"}}) {
        SCOPED_TRACE(c.prefix);
        fs::remove_all(home / "stage");
        const fs::path root = InstallTo(c.prefix, "client");
        const fs::path share = root / "share";
        for (const fs::path& file : {
                 root / "bin/vrx-client",
                 share / "bash-completion/completions/vrx-client",
                 share / "fish/vendor_completions.d/vrx-client.fish",
                 root / c.zsh / "_vrx-client",
                 share / "man/man1/vrx-client.1.gz",
                 share / "man/man1/vrx-client-config-add.1.gz",
                 share / "doc/vrx-client/copyright",
                 share / "doc/vrx-client/changelog.gz",
             }) {
            EXPECT_TRUE(fs::is_regular_file(file)) << file;
        }
        // Only one zsh folder, and no uncompressed page.
        const std::string other = c.zsh.ends_with("site-functions") ? "share/zsh/vendor-completions"
                                                                    : "share/zsh/site-functions";
        EXPECT_FALSE(fs::exists(root / other)) << other;
        EXPECT_FALSE(fs::exists(share / "man/man1/vrx-client.1"));
        EXPECT_EQ(testsupport::FileMode(share / "bash-completion/completions/vrx-client"), 0644u);
        EXPECT_EQ(testsupport::FileMode(root / c.zsh / "_vrx-client"), 0644u);
        EXPECT_EQ(testsupport::FileMode(share / "man/man1"), 0755u);
        EXPECT_FALSE(fs::exists(root / "bin/vrx-sim")) << "the emulator is a component of its own";
    }

    fs::remove_all(home / "stage");
    const fs::path sim = InstallTo("/usr/local", "sim");
    for (const char* file : {"bin/vrx-sim", "share/man/man1/vrx-sim.1.gz",
                             "share/doc/vrx-sim/copyright", "share/doc/vrx-sim/changelog.gz"}) {
        EXPECT_TRUE(fs::is_regular_file(sim / file)) << file;
    }
    EXPECT_FALSE(fs::exists(sim / "bin/vrx-client"));
}

TEST_F(Install, RealShellsLoadTheScriptsFromTheFoldersOfTheirPrefix) {
    const fs::path local = InstallTo("/usr/local", "client");
    const std::string zsh = FindShell("zsh"), fish = FindShell("fish"), bash = FindShell("bash");

    if (!zsh.empty()) {
        // The folders the installs use are in zsh's own search path.
        auto fpath = Shell({zsh, "-f", "-c", "print -l $fpath"});
        EXPECT_NE(fpath.out.find("/usr/local/share/zsh/site-functions\n"), std::string::npos)
            << fpath.out;
        EXPECT_NE(fpath.out.find("/usr/share/zsh/vendor-completions\n"), std::string::npos)
            << fpath.out;
        // The installed file is the completion function compinit binds to the tool.
        auto bound = Shell({zsh, "-f", "-c",
                            "fpath=(\"$1\" $fpath); autoload -U compinit; compinit -u -D; "
                            "print -r -- $_comps[vrx-client]",
                            "zsh", (local / "share/zsh/site-functions").string()});
        EXPECT_EQ(bound.out, "_vrx-client\n") << bound.err;
    }
    if (!fish.empty()) {
        // fish (with its own configuration, which sets the search path up) searches
        // share/fish/vendor_completions.d of every folder of XDG_DATA_DIRS; with
        // the prefix's share folder there it completes the tool's commands.
        auto offered = Shell({fish, "-c", "complete -C 'vrx-client conf'"},
                             {{"XDG_DATA_DIRS", (local / "share").string() + ":/usr/share"}});
        EXPECT_EQ(offered.out.rfind("config\t", 0), 0u) << offered.out << offered.err;
        auto without =
            Shell({fish, "-c", "complete -C 'vrx-client conf'"}, {{"XDG_DATA_DIRS", "/usr/share"}});
        EXPECT_EQ(without.out.find("config\t"), std::string::npos) << without.out;
    }
    if (!bash.empty() && fs::exists("/usr/share/bash-completion/bash_completion")) {
        // bash-completion loads a command's script from share/bash-completion/completions of
        // each folder of XDG_DATA_DIRS (/usr/local/share:/usr/share when it is not set).
        auto loaded = Shell(
            {bash, "--norc", "--noprofile", "-c",
             "source /usr/share/bash-completion/bash_completion; __load_completion vrx-client "
             "&& complete -p vrx-client"},
            {{"XDG_DATA_DIRS", (local / "share").string()}});
        EXPECT_NE(loaded.out.find("vrx-client"), std::string::npos) << loaded.out << loaded.err;
    }
}

}  // namespace
