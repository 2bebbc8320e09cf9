// Help and usage texts, byte for byte: sections, alignment, defaults, hidden entries.
#include <gtest/gtest.h>

#include "fake_tree.hpp"

namespace {

using clitest::FakeTree;
using Args = std::vector<std::string>;

// averyhiddenname has 15 letters, so each name fills 15 columns plus one space: "alpha" is
// followed by 11 spaces. The trailing spaces of "More.  " are trimmed, and hidden commands and
// topic do not appear while completion and help do.
const std::string kRootHelp =
    "App long text.\n"
    "\n"
    "More.\n"
    "\n"
    "Usage:\n"
    "  app [flags]\n"
    "  app [command]\n"
    "\n"
    "Available Commands:\n"
    // Names are padded to the longest name of all subcommands, hidden ones included.
    "  alpha           Alpha group\n"
    "  completion      Generate the autocompletion script for the specified shell\n"
    "  help            Help about any command\n"
    "  strict          Takes no arguments\n"
    "  zeta            Zeta command\n"
    "\n"
    "Flags:\n"
    "      --config string   Config file\n"
    "  -h, --help            help for app\n"
    "\n"
    "Use \"app [command] --help\" for more information about a command.\n";

// Flags are sorted by name and padded to the longest "--labels strings" entry. Notes appear only
// for non-empty, non-zero defaults (count 3, force true, labels, mode); the required flags carry
// no mark, and the continuation of mode's usage keeps the column.
const std::string kAddUsage =
    "Usage:\n"
    "  app alpha add [flags]\n"
    "\n"
    "Flags:\n"
    "      --address string   Address\n"
    "  -c, --count int        How many (default 3)\n"
    "      --force            Force it (default true)\n"
    "  -h, --help             help for add\n"
    "      --labels strings   Labels (default [a,b c])\n"
    "      --mode string      Mode\n"
    "                         second line (default \"fa\\\"st\")\n"
    "      --name string      Name of it\n"
    "      --retries int      Retries\n"
    "  -s, --skip             Skip it\n"
    "      --tags strings     Tags\n"
    "\n"
    "Global Flags:\n"
    "      --config string   Config file\n";

const std::string kAlphaHelp =
    "Alpha long.\n"
    "\n"
    "Usage:\n"
    "  app alpha [flags]\n"
    "  app alpha [command]\n"
    "\n"
    "Available Commands:\n"
    "  add         Adds a thing\n"
    "  list        Lists things\n"
    "\n"
    "Flags:\n"
    "  -h, --help       help for alpha\n"
    "  -s, --skeleton   Output the template\n"
    "\n"
    "Global Flags:\n"
    "      --config string   Config file\n"
    "\n"
    "Use \"app alpha [command] --help\" for more information about a command.\n";

// The root's help goes to standard output, and the run returns normally without an exit request.
TEST(Help, RootListsVisibleCommandsAndItsOwnFlags) {
    FakeTree t;
    auto r = t.Run({"--help"});
    EXPECT_EQ(r.out, kRootHelp);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.exited);
}

TEST(Help, SubcommandShowsDefaultsAlignmentAndGlobalFlags) {
    FakeTree t;
    auto r = t.Run({"alpha", "add", "-h"});
    EXPECT_EQ(r.out, "Adds a thing\n\n" + kAddUsage);  // no long text: the short one
    EXPECT_EQ(r.err, "");
}

TEST(Help, GroupWithSubcommands) {
    FakeTree t;
    EXPECT_EQ(t.Run({"alpha", "--help"}).out, kAlphaHelp);
}

// The argument hint written after the name in `use` is kept ahead of "[flags]".
TEST(Help, UseLineKeepsArgumentHint) {
    FakeTree t;
    EXPECT_EQ(t.Run({"zeta", "--help"}).out,
              "Zeta command\n"
              "\n"
              "Usage:\n"
              "  app zeta [things...] [flags]\n"
              "\n"
              "Flags:\n"
              "  -h, --help   help for zeta\n"
              "\n"
              "Global Flags:\n"
              "      --config string   Config file\n");
}

// events stays empty, so neither a step nor even the initialize hooks ran for a command with
// nothing to run.
TEST(Help, CommandWithoutStepsOrSubcommandsShowsOnlyItsText) {
    FakeTree t;
    auto r = t.Run({"topic"});
    EXPECT_EQ(r.out, "A topic\n\n");
    EXPECT_TRUE(t.events.empty());
}

TEST(Help, HelpCommandPrintsTheHelpOfAPath) {
    FakeTree t;
    EXPECT_EQ(t.Run({"help", "alpha", "add"}).out, "Adds a thing\n\n" + kAddUsage);
    EXPECT_EQ(t.Run({"help"}).out, kRootHelp);
    EXPECT_EQ(t.Run({"help", "alpha"}).out, kAlphaHelp);
    // The help command's own help.
    EXPECT_EQ(t.Run({"help", "help"}).out,
              "Help provides help for any command in the application.\n"
              "Simply type app help [path to command] for full details.\n"
              "\n"
              "Usage:\n"
              "  app help [command] [flags]\n"
              "\n"
              "Flags:\n"
              "  -h, --help   help for help\n"
              "\n"
              "Global Flags:\n"
              "      --config string   Config file\n");
}

// A path with a word that names no command, at any depth, is a usage error (status 2).
TEST(Help, HelpCommandReportsUnknownTopicsOnStandardError) {
    // The root's usage text: everything in its help from "Usage:" on.
    const std::string rootUsage = kRootHelp.substr(kRootHelp.find("Usage:"));
    struct Case {
        Args line;
        std::string topic;
    };
    const Case cases[] = {
        {{"help", "nope"}, "[`nope`]"},
        {{"help", "no", "pe"}, "[`no` `pe`]"},
        {{"help", "alpha", "nope"}, "[`alpha` `nope`]"},  // below a group
        {{"help", "zeta", "x"}, "[`zeta` `x`]"},          // after a command without any
        {{"help", "alpha", "add", "x"}, "[`alpha` `add` `x`]"},
    };
    for (const auto& c : cases) {
        FakeTree t;
        auto r = t.Run(c.line);
        EXPECT_EQ(r.out, "") << c.topic;
        // Wherever the path stops matching, the message quotes every word of it and is followed by
        // the root's usage, not the usage of the deepest command found.
        EXPECT_EQ(r.err, "Unknown help topic " + c.topic + "\n" + rootUsage) << c.topic;
        EXPECT_TRUE(r.exited) << c.topic;
        EXPECT_EQ(r.status, cli::kUsageErrorStatus) << c.topic;
    }
}

TEST(Help, HiddenCommandsCanStillShowTheirHelp) {
    FakeTree t;
    auto r = t.Run({"ghost", "--help"});
    // rfind at position 0 returns 0 only when the output starts with the expected text, so this is
    // a prefix check.
    EXPECT_EQ(r.out.rfind("Hidden one\n\nUsage:\n  app ghost [flags]\n", 0), 0u) << r.out;
}

TEST(Help, FlagErrorPrintsUsageAfterTheError) {
    FakeTree t;
    auto r = t.Run({"alpha", "add", "--bogus"});
    EXPECT_EQ(r.out, "");
    // The error line, then the command's usage, then one more blank line, all on standard error;
    // events stays empty, so neither the pre-run step nor the hooks ran.
    EXPECT_EQ(r.err, "Error: unknown flag: --bogus\n" + kAddUsage + "\n");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, cli::kUsageErrorStatus);
    EXPECT_TRUE(t.events.empty());
}

TEST(Help, HelpStringWorksOutsideARun) {
    FakeTree t;
    cli::Command* add = t.add;
    // Help is the short text, a blank line, then the usage string, built here without any Execute
    // call.
    EXPECT_EQ(add->HelpString(), "Adds a thing\n\n" + kAddUsage);
    EXPECT_EQ(add->UsageString(), kAddUsage);
}

// A command without a parent or subcommands gets no "Global Flags", no "Available Commands" and no
// closing "Use ..." line.
TEST(Help, FlagTextsOnlyBlockAndNoEmptySections) {
    cli::Command lone;
    lone.use = "lone";
    lone.run = [](cli::Command&, const cli::Args&) {};
    EXPECT_EQ(lone.HelpString(),
              "Usage:\n"
              "  lone [flags]\n"
              "\n"
              "Flags:\n"
              "  -h, --help   help for lone\n");
}

// A flag whose declared default is not what its command uses says what the command does
// instead, whatever the declared default is; the other flags keep their notes.
TEST(Help, AFlagsOwnDefaultTextReplacesTheDeclaredDefault) {
    cli::Command lone;
    lone.use = "lone";
    lone.run = [](cli::Command&, const cli::Args&) {};
    lone.Flags().Int64("timeout", "", 1, "Seconds to wait").defaultText =
        "default 600; 0 waits without limit";
    lone.Flags().Int64("zero", "", 0, "Zero declared").defaultText = "default: the server's";
    lone.Flags().String("mode", "", "fast", "Mode");
    // Timeout is declared as 1 and zero as 0, which would normally get no note, yet both show
    // their own texts, while mode keeps its quoted "fast".
    EXPECT_EQ(lone.UsageString(),
              "Usage:\n"
              "  lone [flags]\n"
              "\n"
              "Flags:\n"
              "  -h, --help          help for lone\n"
              "      --mode string   Mode (default \"fast\")\n"
              "      --timeout int   Seconds to wait (default 600; 0 waits without limit)\n"
              "      --zero int      Zero declared (default: the server's)\n");
}

}  // namespace
