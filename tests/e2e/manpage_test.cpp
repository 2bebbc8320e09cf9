// The man pages as a user reads them: every page the build writes (the tool's, with the sections
// added to vrx-client(1), and vrx-sim(1)) rendered by man at 80 columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "e2e_env.hpp"

namespace {

namespace fs = std::filesystem;

// Build folder of the generated pages: the tool's pages are in its man folder and the emulator's
// page in its sim folder.
const fs::path kShellFiles = fs::path(VRX_BUILD_DIR) / "shell-files";

// Each test skips without this binary, since Render runs /usr/bin/man by its full path.
bool HaveMan() { return fs::exists("/usr/bin/man"); }

// Strips spaces only, not tabs; an empty or all-space string gives "". Example: "  ab  " has first
// 2 and last 3, so substr(2, 2) is "ab".
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A final newline adds no empty entry, but blank lines inside the text stay as "" entries, which
// the sequences below match.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Columns of a rendered line: its UTF-8 characters (man draws a few, such as the bullet).
std::size_t Columns(const std::string& line) {
    // UTF-8 continuation bytes have 10 as their top two bits and are skipped, so a three-byte
    // character counts as one column.
    return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The page at `path` as man shows it on an 80-column terminal, with groff's warnings.
testsupport::ProcResult Render(const fs::path& path) {
    testsupport::ProcOptions o;
    // cat writes the page straight to standard output; MANWIDTH fixes the width whatever the
    // terminal; a UTF-8 locale lets man draw its own characters, which Columns then counts as one
    // each.
    o.env["MANPAGER"] = "cat";
    o.env["MANWIDTH"] = "80";
    o.env["LANG"] = "C.UTF-8";
    // --warnings sends groff's complaints to standard error, which the first test requires to be
    // empty; -l reads this file instead of searching the man path.
    return testsupport::RunProcess({"/usr/bin/man", "--warnings", "-l", path.string()}, o);
}

std::vector<fs::path> AllPages() {
    std::vector<fs::path> pages;
    // A directory iterator yields entries in no set order, so the list is sorted to keep failures
    // in a stable order; the emulator's page comes last, from its own folder.
    for (const auto& e : fs::directory_iterator(kShellFiles / "man")) pages.push_back(e.path());
    std::sort(pages.begin(), pages.end());
    pages.push_back(kShellFiles / "sim" / "vrx-sim.1");
    return pages;
}

TEST(ManPages, EveryPageRendersWithoutWarningsWithin80Columns) {
    if (!HaveMan()) GTEST_SKIP() << "man is not installed (scripts/install-deps.sh installs it)";
    const auto pages = AllPages();
    // Keeps a missing or half-written man folder from passing with nothing checked.
    ASSERT_GT(pages.size(), 20u);
    for (const fs::path& page : pages) {
        auto r = Render(page);
        EXPECT_EQ(r.status, 0) << page;
        EXPECT_EQ(r.err, "") << page;
        for (const std::string& line : Lines(r.out)) {
            EXPECT_LE(Columns(line), 80u) << page.filename() << ": " << line;
        }
    }
}

// Lines that must follow each other on a rendered page (compared without their indent; "" is an
// empty line).
struct Sequence {
    std::string page;
    std::vector<std::string> lines;
};

// Slides a window of want.size() lines over the page and compares each trimmed line. The bound i +
// want.size() <= lines.size() avoids unsigned underflow when want is longer than the page; an
// empty want matches at once.
bool HasSequence(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
    for (std::size_t i = 0; i + want.size() <= lines.size(); ++i) {
        bool all = true;
        for (std::size_t j = 0; all && j < want.size(); ++j) all = Trim(lines[i + j]) == want[j];
        if (all) return true;
    }
    return false;
}

TEST(ManPages, ExamplesStandOnLinesOfTheirOwn) {
    if (!HaveMan()) GTEST_SKIP() << "man is not installed (scripts/install-deps.sh installs it)";
    // Most cases begin and end with "", so the example must be set off by blank lines; the lines
    // ending in a backslash check that each continuation stays at the end of its line.
    const Sequence cases[] = {
        {"vrx-client-config-add",
         {"", "vrx-client config add --name <server-name> --address <address> \\",
          "--access-key <access-key>", ""}},
        {"vrx-client-quickdeploy",
         {"Example commands:", "Deploying from archive:", "",
          "vrx-client quickdeploy --archive <path/to/application.zip>", "",
          "Deploying from a public container image:", "",
          "vrx-client quickdeploy --tag <registry/repo:tag>", "",
          "Deploying from a private container image:", "",
          "vrx-client quickdeploy --tag <registry/repo:tag> \\",
          "--registry <registry> --username <username> \\", "--password <password>", ""}},
        {"vrx-client-config",
         {"", "vrx-client config view", "", "To get a list of all available VRX servers:", "",
          "vrx-client config list", ""}},
        {"vrx-client-config-set-default",
         {"", "vrx-client config set-default --name <server-name>",
          "vrx-client config set-default -n <server-name>", ""}},
        {"vrx-client-completion-zsh",
         {"", "mkdir -p ~/.zfunc", "vrx-client completion zsh > ~/.zfunc/_vrx-client",
          "# and in ~/.zshrc, before compinit:  fpath=(~/.zfunc $fpath)", ""}},
    };
    for (const Sequence& c : cases) {
        // Each case names a page by its file name without the .1 suffix.
        auto r = Render(kShellFiles / "man" / (c.page + ".1"));
        ASSERT_EQ(r.status, 0) << c.page << r.err;
        EXPECT_TRUE(HasSequence(Lines(r.out), c.lines)) << c.page << ":\n" << r.out;
    }
}

TEST(ManPages, ToolPageTellsExitStatusFilesEnvironmentAndExamples) {
    if (!HaveMan()) GTEST_SKIP() << "man is not installed (scripts/install-deps.sh installs it)";
    auto r = Render(kShellFiles / "man" / "vrx-client.1");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> headings;
    for (const std::string& line : Lines(r.out)) {
        // Section headings start at column 0 with a capital; the header and footer lines are left
        // out by the "(1)" they carry.
        if (!line.empty() && line[0] >= 'A' && line[0] <= 'Z' && line.find("(1)") == line.npos) {
            headings.push_back(line);
        }
    }
    // Compares the whole list, so a missing, extra or reordered section fails.
    EXPECT_EQ(headings, (std::vector<std::string>{"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS",
                                                  "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES",
                                                  "DIAGNOSTICS", "EXAMPLES", "SEE ALSO"}));
    // The description carries the build's version.
    EXPECT_TRUE(HasSequence(Lines(r.out), {"DESCRIPTION", "vrx-client v" VRX_CLIENT_VERSION}))
        << r.out;

    // Everything from EXIT STATUS to the end, which takes in ENVIRONMENT and FILES; if the heading
    // were absent, find gives npos and substr throws.
    const std::string section = r.out.substr(r.out.find("\nEXIT STATUS\n"));
    const std::vector<std::string> lines = Lines(section);
    for (const char* name : {
             // every variable the tool reads
             "XDG_CONFIG_HOME",
             "HOME",
             "https_proxy, HTTPS_PROXY",
             "http_proxy, HTTP_PROXY",
             "no_proxy, NO_PROXY",
             "SSL_CERT_FILE",
             "SSL_CERT_DIR",
             "VRX_CLIENT_COMPLETE_DEBUG_FILE",
             // the files
             "$XDG_CONFIG_HOME/vrx-client/config.yaml",
             "~/.config/vrx-client/config.yaml",
             "config.yaml.lock",
             "--config FILE",
         }) {
        const std::string term = name;
        // An entry's tag stands at the start of a line of the section, alone or with its text
        // after a few blanks (a short tag).
        const bool entry = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            // Tags are indented seven blanks and must end the line or be followed by two blanks.
            // For "HOME" (4 characters), "       HOME" has size 11 and matches, while "
            // HOMEDIR" does not, nor does a mention inside running text.
            return l.starts_with("       " + term) &&
                   (l.size() == 7 + term.size() || l.compare(7 + term.size(), 2, "  ") == 0);
        });
        EXPECT_TRUE(entry) << term << " is not an entry of its own:\n" << section;
    }
    // Both exit statuses, and the examples as command lines.
    EXPECT_NE(section.find("\n       0      The command completed"), std::string::npos);
    // A short tag shares its line with the text, so "1" is followed by blanks up to the text
    // column.
    EXPECT_NE(section.find("\n       1      A failure after"), std::string::npos);
    // An example sits on a line of its own, indented deeper than the entries.
    EXPECT_NE(section.find("\n           vrx-client capabilities --all-servers\n"),
              std::string::npos);
}

TEST(ManPages, EmulatorPageDescribesEveryOptionOfItsHelp) {
    if (!HaveMan()) GTEST_SKIP() << "man is not installed (scripts/install-deps.sh installs it)";
    auto help = testsupport::RunProcess({VRX_SIM_PATH, "--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    auto r = Render(kShellFiles / "sim" / "vrx-sim.1");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto page = Lines(r.out);
    ASSERT_FALSE(page.empty());
    // The footer is the last rendered line and must start with the emulator's name and the build's
    // version.
    EXPECT_EQ(page.back().rfind("vrx-sim " VRX_CLIENT_VERSION " ", 0), 0u) << page.back();
    EXPECT_TRUE(HasSequence(page, {"NAME",
                                   "vrx-sim - local emulator of a Corvanta deployment "
                                   "server"}))
        << r.out;

    // The help's option lines ("  --port N   port to ...", "  -q, --quiet   ...") name the
    // options; each is an entry of the page's OPTIONS section.
    int options = 0;
    for (const std::string& line : Lines(help.out)) {
        // Only option lines start with two blanks and a dash; descriptions and wrapped lines are
        // skipped.
        if (!line.starts_with("  -")) continue;
        std::string option = Trim(line);
        // The option ends at the first double blank: "  -q, --quiet   be quiet" trims to "-q,
        // --quiet   be quiet", the gap is at 11, and "-q, --quiet" remains.
        const std::size_t gap = option.find("  ");
        if (gap != std::string::npos) option.resize(gap);
        ++options;
        // The whole trimmed line must equal the option, so the page has to give it as a tag of its
        // own.
        EXPECT_TRUE(std::any_of(page.begin(), page.end(),
                                [&](const std::string& l) { return Trim(l) == option; }))
            << option << " is not on the page";
    }
    // Fails if a change to the help's layout leaves few or no lines recognised as options.
    EXPECT_GE(options, 10);
    // Headings must be whole lines of the page, not text inside one.
    for (const char* section : {"OPTIONS", "LIFECYCLE", "EXIT STATUS", "ENVIRONMENT", "EXAMPLES"}) {
        EXPECT_TRUE(std::find(page.begin(), page.end(), section) != page.end()) << section;
    }
}

}  // namespace
