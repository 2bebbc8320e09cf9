// The Debian packages built by cpack: what lintian, Debian's package checker, says of them, their
// control fields, and their files unpacked into a temporary root, where dpkg would put them and
// where man and the shells look.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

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
    const std::string prefix = package + "_" VRX_CLIENT_VERSION "_";
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(".deb")) return e.path();
    }
    return {};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string Field(const fs::path& deb, const std::string& name) {
    return testsupport::RunProcess({"/usr/bin/dpkg-deb", "-f", deb.string(), name}).out;
}

// The paths of a package's files, from its listing ("-rw-r--r-- root/root ... ./usr/bin/x").
std::vector<std::string> Contents(const fs::path& deb) {
    std::vector<std::string> files;
    auto listed = testsupport::RunProcess({"/usr/bin/dpkg-deb", "-c", deb.string()});
    for (const std::string& line : Lines(listed.out)) {
        const std::string path = line.substr(line.rfind(' ') + 1);
        if (path.starts_with("./") && !path.ends_with("/")) files.push_back(path.substr(1));
    }
    return files;
}

// The header of a gzip file written with -n keeps no file name (flag 0x08) and no time stamp.
bool GzipWithoutNameOrTime(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[8] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    return in && head[0] == 0x1f && head[1] == 0x8b && (head[3] & 0x08) == 0 && head[4] == 0 &&
           head[5] == 0 && head[6] == 0 && head[7] == 0;
}

class DebianPackage : public ClientTest {};

TEST_F(DebianPackage, PassesLintianAndInstallsEveryFileWhereItIsLookedFor) {
    for (const char* tool : {"dpkg-deb", "man", "lintian", "gzip"}) {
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

    // Lintian finds no error and no warning (informational and pedantic notes may remain).
    auto lint = testsupport::RunProcess(
        {"/usr/bin/lintian", "--fail-on", "error,warning", client.string(), sim.string()});
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
    for (const std::string& line : Lines(lint.out)) {
        EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
    }

    // Each package has a description of its own: the summary, then a long description whose
    // lines start with one blank (" ." between paragraphs), none repeating the summary.
    struct Control {
        fs::path deb;
        std::string summary, section;
    };
    for (const Control& c :
         {Control{client, "Command-line client for Corvanta deployment servers", "utils"},
          Control{sim, "Local emulator of a Corvanta deployment server", "devel"}}) {
        SCOPED_TRACE(c.deb.filename().string());
        const auto description = Lines(Field(c.deb, "Description"));
        ASSERT_GE(description.size(), 3u);
        EXPECT_EQ(description[0], c.summary);
        for (std::size_t i = 1; i < description.size(); ++i) {
            const std::string& line = description[i];
            EXPECT_TRUE(line == " ." || (line.starts_with(" ") && !line.starts_with("  ")))
                << "a verbatim or unindented line: '" << line << "'";
            EXPECT_LE(line.size(), 80u) << line;
            EXPECT_EQ(line.find(c.summary), std::string::npos) << line;
        }
        EXPECT_EQ(Field(c.deb, "Section"), c.section + "\n");
        EXPECT_EQ(Field(c.deb, "Version"), VRX_CLIENT_VERSION "\n");
    }
    // libcurl is opened at run time, so it is listed by hand; the YAML library and the C++
    // runtime are linked into the binary.
    const std::string depends = Field(client, "Depends");
    for (const char* lib : {"libcurl4", "libc6"}) {
        EXPECT_NE(depends.find(lib), std::string::npos) << depends;
    }

    // Files: the emulator and its page in vrx-sim only; every man page and changelog compressed.
    const auto clientFiles = Contents(client), simFiles = Contents(sim);
    auto has = [](const std::vector<std::string>& files, const std::string& path) {
        return std::find(files.begin(), files.end(), path) != files.end();
    };
    for (const char* path :
         {"/usr/bin/vrx-client", "/usr/share/man/man1/vrx-client.1.gz",
          "/usr/share/doc/vrx-client/copyright", "/usr/share/doc/vrx-client/changelog.gz"}) {
        EXPECT_TRUE(has(clientFiles, path)) << path;
    }
    for (const char* path :
         {"/usr/bin/vrx-sim", "/usr/share/man/man1/vrx-sim.1.gz",
          "/usr/share/doc/vrx-sim/copyright", "/usr/share/doc/vrx-sim/changelog.gz"}) {
        EXPECT_TRUE(has(simFiles, path)) << path;
        EXPECT_FALSE(has(clientFiles, path)) << path;
    }

    const fs::path root = home / "root";
    for (const auto& deb : {client, sim}) {
        auto x = testsupport::RunProcess({"/usr/bin/dpkg-deb", "-x", deb.string(), root.string()});
        ASSERT_EQ(x.status, 0) << x.err;
    }
    const fs::path usr = root / "usr";
    for (const auto& files : {clientFiles, simFiles}) {
        for (const std::string& path : files) {
            if (path.find("/man/") != std::string::npos) {
                EXPECT_TRUE(path.ends_with(".1.gz")) << path;
            }
            if (path.ends_with(".gz")) {
                EXPECT_TRUE(GzipWithoutNameOrTime(root / path.substr(1))) << path;
            }
        }
    }

    // The copyright file is in the machine-readable format; the changelog's latest entry is this
    // version of the source package.
    for (const char* package : {"vrx-client", "vrx-sim"}) {
        const fs::path doc = usr / "share/doc" / package;
        EXPECT_EQ(testsupport::ReadFile(doc / "copyright")
                      .rfind("Format: https://www.debian.org/doc/packaging-manuals/"
                             "copyright-format/1.0/\n",
                             0),
                  0u);
        auto changelog =
            testsupport::RunProcess({"/usr/bin/gzip", "-dc", (doc / "changelog.gz").string()});
        EXPECT_EQ(changelog.out.rfind("vrx-client (" VRX_CLIENT_VERSION ") ", 0), 0u)
            << changelog.out;
    }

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

    // man finds every command's page, and the emulator's, in the installed tree.
    const std::string manDir = (usr / "share" / "man").string();
    for (const char* page :
         {"vrx-client", "vrx-client-config-add", "vrx-client-completion-zsh", "vrx-sim"}) {
        auto where = testsupport::RunProcess({"/usr/bin/man", "-M", manDir, "-w", page});
        EXPECT_EQ(where.out, manDir + "/man1/" + page + ".1.gz\n") << where.err;
    }
    testsupport::ProcOptions plain;
    plain.env["MANPAGER"] = "cat";
    plain.env["MANWIDTH"] = "80";
    auto shown =
        testsupport::RunProcess({"/usr/bin/man", "-M", manDir, "vrx-client-config-add"}, plain);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("vrx-client-config-add - "), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("--access-key string"), std::string::npos) << shown.out;

    // The installed programs work: completion needs nothing else from the package, and the
    // emulator tells its version.
    auto complete = Run({"__complete", "conf"});
    auto installed = testsupport::RunProcess(
        {(usr / "bin" / "vrx-client").string(), "__complete", "conf"}, Options());
    EXPECT_EQ(installed.out, complete.out);
    EXPECT_EQ(installed.out.rfind("config\t", 0), 0u) << installed.out;
    auto version = testsupport::RunProcess({(usr / "bin" / "vrx-sim").string(), "--version"});
    EXPECT_EQ(version.out, "vrx-sim " VRX_CLIENT_VERSION "\n");
}

}  // namespace
