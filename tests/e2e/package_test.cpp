// The Debian packages built by cpack, unpacked into a temporary root: the binaries, man pages and
// completion scripts are where dpkg would put them and where man and the shells look.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_env.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::ClientTest;

bool OnPath(const std::string& tool) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        if (fs::exists(fs::path(dir) / tool)) return true;
    }
    return false;
}

fs::path FindDeb(const fs::path& dir, const std::string& package) {
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.rfind(package + "_1.0.1_", 0) == 0 && name.ends_with(".deb")) return e.path();
    }
    return {};
}

class DebianPackage : public ClientTest {};

TEST_F(DebianPackage, InstallsToolManPagesAndCompletionWhereTheyAreLookedFor) {
    for (const char* tool : {"dpkg-deb", "man"}) {
        if (!OnPath(tool)) {
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
        }
    }
    const fs::path out = home / "packages";
    auto built =
        testsupport::RunProcess({VRX_CPACK_COMMAND, "-G", "DEB", "-B", out.string(), "--config",
                                 std::string(VRX_BUILD_DIR) + "/CPackConfig.cmake"},
                                [] {
                                    testsupport::ProcOptions o;
                                    o.cwd = VRX_BUILD_DIR;
                                    return o;
                                }());
    ASSERT_EQ(built.status, 0) << built.out << built.err;

    const fs::path client = FindDeb(out, "vrx-client");
    const fs::path sim = FindDeb(out, "vrx-sim");
    ASSERT_FALSE(client.empty()) << built.out;
    ASSERT_FALSE(sim.empty()) << built.out;

    auto depends = testsupport::RunProcess({"/usr/bin/dpkg-deb", "-f", client.string(), "Depends"});
    // libcurl is opened at run time, so it is listed by hand; the YAML library and the C++
    // runtime are linked into the binary.
    for (const char* lib : {"libcurl4", "libc6"}) {
        EXPECT_NE(depends.out.find(lib), std::string::npos) << depends.out;
    }

    const fs::path root = home / "root";
    for (const auto& deb : {client, sim}) {
        auto x = testsupport::RunProcess({"/usr/bin/dpkg-deb", "-x", deb.string(), root.string()});
        ASSERT_EQ(x.status, 0) << x.err;
    }
    const fs::path usr = root / "usr";
    ASSERT_TRUE(fs::exists(usr / "bin" / "vrx-client"));
    ASSERT_TRUE(fs::exists(usr / "bin" / "vrx-sim"));

    // The scripts are those the installed tool prints, under the names the shells load.
    struct Script {
        std::string shell;
        fs::path path;
    };
    for (const auto& s :
         {Script{"bash", usr / "share/bash-completion/completions/vrx-client"},
          Script{"zsh", usr / "share/zsh/vendor-completions/_vrx-client"},
          Script{"fish", usr / "share/fish/vendor_completions.d/vrx-client.fish"}}) {
        ASSERT_TRUE(fs::exists(s.path)) << s.path;
        auto printed = Run({"completion", s.shell});
        EXPECT_EQ(testsupport::ReadFile(s.path), printed.out) << s.shell;
    }

    // man finds every command's page in the installed tree.
    const std::string manDir = (usr / "share" / "man").string();
    for (const char* page : {"vrx-client", "vrx-client-config-add", "vrx-client-completion-zsh"}) {
        auto where = testsupport::RunProcess({"/usr/bin/man", "-M", manDir, "-w", page});
        EXPECT_EQ(where.out, manDir + "/man1/" + page + ".1\n") << where.err;
    }
    testsupport::ProcOptions plain;
    plain.env["MANPAGER"] = "cat";
    plain.env["MANWIDTH"] = "80";
    auto shown =
        testsupport::RunProcess({"/usr/bin/man", "-M", manDir, "vrx-client-config-add"}, plain);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("vrx-client-config-add - "), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("--access-key string"), std::string::npos) << shown.out;

    // The installed tool works: completion needs nothing else from the package.
    auto complete = Run({"__complete", "conf"});
    auto installed = testsupport::RunProcess(
        {(usr / "bin" / "vrx-client").string(), "__complete", "conf"}, Options());
    EXPECT_EQ(installed.out, complete.out);
    EXPECT_EQ(installed.out.rfind("config\t", 0), 0u) << installed.out;
}

}  // namespace
