// Man pages of the fake tree: what a page holds, how descriptions become man text (filled
// paragraphs, example blocks kept line by line, long command lines folded), and the pages that
// the hidden __manpages command writes.
#include "cli/manpage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "fake_tree.hpp"

namespace {

using clitest::FakeTree;

// Walks `path` by name from the root: each name is looked for among the children of the command
// reached so far. A name that matches no child leaves the walk where it was, and an empty path
// gives the root's page.
std::string PageOf(FakeTree& t, const std::vector<std::string>& path) {
    t.Run({"__complete", ""});  // prepares the tree: help flags, completion commands
    cli::Command* cmd = t.root.get();
    for (const auto& name : path) {
        for (const auto& c : cmd->Commands()) {
            if (c->Name() == name) cmd = c.get();
        }
    }
    // The first two header members show up as the source and manual fields of `.TH`, as the first
    // test checks.
    return cli::ManPage(*cmd, {"app 9.9", "User Commands", ""});
}

// The DESCRIPTION section of the root's page made from `longDesc`.
std::string DescriptionOf(const std::string& longDesc) {
    FakeTree t;
    t.root->longDesc = longDesc;
    const std::string page = PageOf(t, {});
    // The body starts after this heading and runs up to the next `.SH`, so each case compares only
    // the text its description produced.
    const std::string head = ".SH DESCRIPTION\n";
    const std::size_t start = page.find(head);
    // If there is no DESCRIPTION section, the whole page comes back behind a marker, so the
    // failing comparison shows what was made instead.
    if (start == std::string::npos) return "(no description)\n" + page;
    // If DESCRIPTION is the last section, `end` is npos. `end + 1` then wraps to 0, and the length
    // below wraps to a huge value, which substr cuts down to the rest of the page.
    const std::size_t end = page.find("\n.SH ", start);
    // For a page `.SH DESCRIPTION\nX\n.SH OPTIONS`, `end` points at the newline before `.SH`. The
    // `+ 1` keeps that newline, so the result is "X\n".
    return page.substr(start + head.size(), end + 1 - start - head.size());
}

TEST(ManPage, DescribesACommandFromTheTree) {
    FakeTree t;
    std::string page = PageOf(t, {"alpha", "add"});
    // Each literal becomes a std::string so that find compares whole fragments. Hyphens come out
    // as `\-`. A default's backslash comes out as `\e`, the roff escape for a literal backslash.
    for (const std::string part : {
             ".TH \"APP-ALPHA-ADD\" \"1\" \"\" \"app 9.9\" \"User Commands\"\n",
             ".SH NAME\napp\\-alpha\\-add \\- Adds a thing\n",
             ".SH SYNOPSIS\n\\fBapp alpha add [flags]\\fR\n",
             ".SH DESCRIPTION\nAdds a thing\n",
             ".TP\n\\fB\\-c\\fR, \\fB\\-\\-count\\fR \\fIint\\fR\nHow many (default 3)\n",
             ".TP\n\\fB\\-\\-mode\\fR \\fIstring\\fR\nMode\nsecond line (default \"fa\\e\"st\")\n",
             ".SH GLOBAL OPTIONS\n.TP\n\\fB\\-\\-config\\fR \\fIstring\\fR\nConfig file\n",
             ".SH SEE ALSO\n\\fBapp\\-alpha\\fR(1)\n",
         }) {
        // Fragments may appear anywhere and in any order. On failure the message shows the
        // fragment, then the whole page.
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n---\n" << page;
    }
    // No part of the page may carry the word, neither in OPTIONS nor in GLOBAL OPTIONS.
    EXPECT_EQ(page.find("secret"), std::string::npos) << "hidden flag shown";
}

TEST(ManPage, DescriptionsKeepTheirExamplesAndLeadInLines) {
    struct Case {
        const char* what;
        std::string text;
        std::string man;
    };
    // Worked tab case: in "  two blanks\n\ta tab" the shared indent is 2 columns and the tab
    // reaches column 8. 8 − 2 leaves 6 blanks before "a tab". Several blank lines collapse into
    // one `.PP`, trailing blanks go, and `\&` keeps a leading dot or quote from being read as a
    // roff request.
    const Case cases[] = {
        {"lines that continue a sentence are filled together", "One two\nthree four.\nFive.",
         "One two\nthree four.\nFive.\n"},
        {"a line ending in a colon keeps its line break", "Examples:\nFrom a file:\nEnd.",
         "Examples:\n.br\nFrom a file:\n.br\nEnd.\n"},
        {"a command line of the tool written flush left is an example",
         "Add one. For example: \napp alpha add --name x\n",
         "Add one. For example:\n.PP\n.RS 4\n.nf\napp alpha add \\-\\-name x\n.fi\n.RE\n"},
        {"the tool's name before a word that names no command is prose",
         "app v9.9\napp zetas are many.", "app v9.9\napp zetas are many.\n"},
        {"indented lines are examples with a blank line before and after",
         "Deploy:\n\tapp zeta one\nThen:\n\tapp zeta two",
         "Deploy:\n.PP\n.RS 4\n.nf\napp zeta one\n.fi\n.RE\n.PP\nThen:\n.PP\n.RS 4\n.nf\n"
         "app zeta two\n.fi\n.RE\n"},
        {"an empty line inside a block stays, one at its end does not",
         "Intro:\n\tapp one\n\t\t\n\tapp two\n\t\t\nMore:",
         "Intro:\n.PP\n.RS 4\n.nf\napp one\n\napp two\n.fi\n.RE\n.PP\nMore:\n"},
        {"the indent the lines share goes, the rest stays", "\tapp one\n\t  --more\n\t\tdeeper",
         ".RS 4\n.nf\napp one\n  \\-\\-more\n        deeper\n.fi\n.RE\n"},
        {"a tab indents to the next multiple of eight columns", "  two blanks\n\ta tab",
         ".RS 4\n.nf\ntwo blanks\n      a tab\n.fi\n.RE\n"},
        {"paragraphs stay paragraphs", "First.\n\n\nSecond.  \n", "First.\n.PP\nSecond.\n"},
        {"lines that look like macros are protected",
         ".SH not a macro\n'also not\n\n\t.hidden file",
         "\\&.SH not a macro\n\\&'also not\n.PP\n.RS 4\n.nf\n\\&.hidden file\n.fi\n.RE\n"},
    };
    // Each description is put on a fresh tree's root, so the cases cannot affect one another.
    for (const Case& c : cases) {
        EXPECT_EQ(DescriptionOf(c.text), c.man) << c.what;
    }
}

TEST(ManPage, LongExampleLinesFoldIntoShellContinuationLines) {
    struct Case {
        const char* what;
        std::string line;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"breaks before options, keeping each option with its value",
         "\tapp zeta create --name <version-name> --application <application-name> --tag "
         "<registry/repo:tag>",
         {"app zeta create \\-\\-name <version\\-name> \\e",
          "    \\-\\-application <application\\-name> \\-\\-tag <registry/repo:tag>"}},
        {"breaks before a redirection when no option fits",
         "\tapp completion bash > ~/.local/share/bash-completion/completions/app-with-long-name",
         {"app completion bash \\e",
          "    > ~/.local/share/bash\\-completion/completions/app\\-with\\-long\\-name"}},
        {"never inside quotes",
         "\tapp zeta \"a quoted text that is much too long to fit on one line of the page\" "
         "tail",
         {"app zeta \\e",
          "    \"a quoted text that is much too long to fit on one line of the page\" tail"}},
        {"a comment stays whole",
         "\t# a comment that is much longer than the width of an example line on the page",
         {"# a comment that is much longer than the width of an example line on the page"}},
        {"a word longer than the line stays whole",
         "\thttps://example.com/a/very/long/path/without/any/blank/in/it/at/all/anywhere",
         {"https://example.com/a/very/long/path/without/any/blank/in/it/at/all/anywhere"}},
    };
    // A description that is only an example line gets a block with no `.PP` around it. Each
    // expected piece is one line of that block, and every piece but the last ends in ` \e`, the
    // roff spelling of a shell continuation.
    for (const Case& c : cases) {
        std::string man = ".RS 4\n.nf\n";
        for (const std::string& piece : c.pieces) man += piece + "\n";
        man += ".fi\n.RE\n";
        EXPECT_EQ(DescriptionOf(c.line), man) << c.what;
    }

    // Every piece of a folded line fits, and the pieces make up the line again.
    const std::string words =
        "app zeta --one 1 --two 22 --three 333 --four 4444 --five 55555 --six 666666 --seven "
        "7777777 --eight 88888888 --nine 999999999";
    // The example is a single indented line of about 130 characters, so it has to fold into
    // several pieces.
    std::istringstream lines(DescriptionOf("\t" + words));
    std::string line, joined;
    while (std::getline(lines, line)) {
        // Roff requests such as `.RS` and `.nf` are framing, not pieces of the line.
        if (line.starts_with('.')) continue;
        // The width is counted without backslashes, so `\-` counts as one column and ` \e` as two.
        // 67 is the limit every piece must keep.
        EXPECT_LE(line.size() - std::count(line.begin(), line.end(), '\\'), 67u) << line;
        // Cutting two characters from " \e" keeps its blank, so the next piece joins on with
        // exactly one space.
        if (line.ends_with(" \\e")) line.resize(line.size() - 2);
        // Continuation pieces carry four blanks of indent that are not part of the command.
        joined += line.starts_with("    ") ? line.substr(4) : line;
    }
    std::string escaped;
    // The expected text is the command with each hyphen written `\-`, as the page prints it.
    for (char c : words) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_EQ(joined, escaped);
}

// The page writer is added as a subcommand of the fake root and run like any other command.
TEST(ManPage, WritesOnePagePerVisibleCommand) {
    FakeTree t;
    const auto dir = std::filesystem::temp_directory_path() / "manpage_test_pages";
    // Leftover files from an earlier run would add names to the listing.
    std::filesystem::remove_all(dir);
    t.root->AddCommand(cli::NewManPagesCommand({"app 9.9", "User Commands", ""}));
    auto r = t.Run({"__manpages", dir.string()});
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(t.events.empty()) << "the pages need no configuration";
    std::vector<std::string> names;
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "app-alpha-add.1", "app-alpha-list.1", "app-alpha.1", "app-completion-bash.1",
                  "app-completion-fish.1", "app-completion-powershell.1", "app-completion-zsh.1",
                  "app-completion.1", "app-help.1", "app-strict.1", "app-zeta.1", "app.1"}));
    std::filesystem::remove_all(dir);

    // The directory argument is required: without it the command's own argument check refuses the
    // run.
    auto missing = t.Run({"__manpages"});
    EXPECT_NE(missing.err.find("Error: accepts 1 arg(s), received 0"), std::string::npos)
        << missing.err;
}

// Options say what help says of a default, the flag's own default text included.
TEST(ManPage, OptionsShowAFlagsOwnDefaultText) {
    // The value default of 1 is not shown; the flag's own default text takes its place inside the
    // parentheses.
    FakeTree t;
    t.add->Flags().Int64("timeout", "", 1, "Seconds to wait").defaultText =
        "default 600; 0 waits without limit";
    const std::string page = PageOf(t, {"alpha", "add"});
    EXPECT_NE(page.find(".TP\n\\fB\\-\\-timeout\\fR \\fIint\\fR\n"
                        "Seconds to wait (default 600; 0 waits without limit)\n"),
              std::string::npos)
        << page;
}

// A hidden command that asks for a page gets one: not listed among its group's commands, but
// named under SEE ALSO of its group's page and of the root's, where a user looks for it. Other
// hidden commands still get none.
TEST(ManPage, HiddenCommandThatAsksForAPageIsNamedByTheRootsPage) {
    FakeTree t;
    // `add` sits under alpha, so its parent is the group that gets the hidden child.
    cli::Command* alpha = t.add->Parent();
    auto peek = std::make_unique<cli::Command>();
    peek->use = "peek";
    peek->shortDesc = "Peeks at a thing";
    peek->hidden = true;
    // Both flags are set: the command is hidden, yet it still asks for a page.
    peek->pageWhenHidden = true;
    peek->run = [](cli::Command&, const cli::Args&) {};
    alpha->AddCommand(std::move(peek));

    const auto dir = std::filesystem::temp_directory_path() / "manpage_test_hidden_pages";
    std::filesystem::remove_all(dir);
    // WriteManPages is expected to give a false result when it writes every page without error.
    ASSERT_FALSE(cli::WriteManPages(*t.root, dir.string(), {"app 9.9", "User Commands", ""}));
    EXPECT_TRUE(std::filesystem::exists(dir / "app-alpha-peek.1"));
    EXPECT_FALSE(std::filesystem::exists(dir / "app-ghost.1"));
    std::filesystem::remove_all(dir);

    // PageOf walks Commands() by name, so it reaches a hidden child as well.
    const std::string peekPage = PageOf(t, {"alpha", "peek"});
    EXPECT_NE(peekPage.find(".SH NAME\napp\\-alpha\\-peek \\- Peeks at a thing\n"),
              std::string::npos)
        << peekPage;
    EXPECT_NE(peekPage.find(".SH SEE ALSO\n\\fBapp\\-alpha\\fR(1)\n"), std::string::npos)
        << peekPage;

    const std::string alphaPage = PageOf(t, {"alpha"});
    // The COMMANDS list ends with `list` right before the next `.SH`, so peek is not listed among
    // the group's commands.
    EXPECT_NE(alphaPage.find(".SH COMMANDS\n.TP\n\\fBadd\\fR\nAdds a thing\n.TP\n\\fBlist\\fR\n"
                             "Lists things\n.SH "),
              std::string::npos)
        << alphaPage;
    // In SEE ALSO, entries are joined by ",\n", and peek follows the group's listed children.
    EXPECT_NE(alphaPage.find("\\fBapp\\-alpha\\-list\\fR(1),\n\\fBapp\\-alpha\\-peek\\fR(1)\n"),
              std::string::npos)
        << alphaPage;

    const std::string rootPage = PageOf(t, {});
    // On the root's page, peek is the last SEE ALSO entry, after the root's own children.
    EXPECT_TRUE(rootPage.ends_with("\\fBapp\\-completion\\fR(1),\n\\fBapp\\-alpha\\-peek\\fR(1)\n"))
        << rootPage;
    EXPECT_EQ(rootPage.find("ghost"), std::string::npos) << rootPage;

    // Help still leaves it out.
    EXPECT_EQ(t.Run({"alpha", "--help"}).out.find("peek"), std::string::npos);
}

}  // namespace
