// Dispatch: finding the command, unknown commands and suggestions, the order of hooks and steps,
// required flags, positional arguments and exit statuses.
#include <gtest/gtest.h>

#include "fake_tree.hpp"

namespace {

using clitest::FakeTree;
using Args = std::vector<std::string>;

TEST(Dispatch, FindsCommandsAmongFlagsAndTheirValues) {
    struct Case {
        Args line;
        std::string ran;
        Args positional;
        std::string config;
    };
    const Case cases[] = {
        {{"zeta"}, "run zeta", {}, ""},
        {{"zeta", "one", "two"}, "run zeta", {"one", "two"}, ""},
        {{"--config", "c.yaml", "zeta", "x"}, "run zeta", {"x"}, "c.yaml"},
        // A flag value that happens to name a command is a value.
        {{"--config", "alpha", "zeta"}, "run zeta", {}, "alpha"},
        {{"zeta", "--config=alpha", "alpha"}, "run zeta", {"alpha"}, "alpha"},
        {{"alpha", "list", "--config", "x"}, "run list", {}, "x"},
        {{"alpha", "-s", "--config", "alpha"}, "run alpha", {}, "alpha"},
        {{"zeta", "--", "--config", "x"}, "run zeta", {"--config", "x"}, ""},
        {{"ghost"}, "run ghost", {}, ""},  // hidden commands are accepted
    };
    for (const auto& c : cases) {
        FakeTree t;
        auto r = t.Run(c.line);
        ASSERT_EQ(r.err, "") << c.line[0];
        ASSERT_FALSE(t.events.empty()) << c.line[0];
        EXPECT_EQ(t.events.back(), c.ran) << c.line[0];
        EXPECT_EQ(t.lastArgs, c.positional) << c.line[0];
        EXPECT_EQ(t.configPath, c.config) << c.line[0];
    }
}

TEST(Dispatch, LocalFlagsOfAGroupAreNotAcceptedBelowIt) {
    FakeTree t;
    auto r = t.Run({"alpha", "-s", "list"});
    EXPECT_EQ(r.err.rfind("Error: unknown shorthand flag: 's' in -s\nUsage:\n  app alpha list", 0),
              0u)
        << r.err;
    EXPECT_TRUE(t.events.empty());
}

TEST(Dispatch, PersistentFlagGivenBelowTheRootMarksTheSharedFlag) {
    FakeTree t;
    t.Run({"alpha", "list", "--config", "x"});
    EXPECT_TRUE(t.root->PersistentFlags().Changed("config"));
    EXPECT_TRUE(t.root->Flags().Changed("config"));
}

TEST(Dispatch, RootAloneRunsItsStepWhichEndsTheRun) {
    FakeTree t;
    auto r = t.Run({});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(t.events, (Args{"hook 1", "hook 2", "run app"}));
    EXPECT_EQ(r.out.rfind("App long text.\n\nMore.\n\nUsage:\n", 0), 0u);
}

// A word that names no command where a command name may stand is an unknown command at every
// level, with the names close to it; after a lone "--", a command that takes no positional
// arguments refuses them the same way (with its usage). Either is a usage error: status 2, and
// neither the hooks nor a step run.
TEST(Dispatch, WordsThatNameNoCommandAreRefusedAtEveryLevel) {
    struct Case {
        Args line;
        std::string err;
    };
    const std::string alphaHint = "Run 'app alpha --help' for usage.\n";
    const Case cases[] = {
        {{"alpha", "nope"}, "Error: unknown command \"nope\" for \"app alpha\"\n" + alphaHint},
        {{"alpha", "lsit"},
         "Error: unknown command \"lsit\" for \"app alpha\"\n\nDid you mean this?\n\tlist\n\n" +
             alphaHint},
        {{"alpha", "A"},  // a prefix, ignoring case
         "Error: unknown command \"A\" for \"app alpha\"\n\nDid you mean this?\n\tadd\n\n" +
             alphaHint},
        // "-s" is a boolean, so "x" is no flag value but a word where a command may stand.
        {{"alpha", "-s", "x"}, "Error: unknown command \"x\" for \"app alpha\"\n" + alphaHint},
        {{"alpha", "list", "multi"}, "Error: unknown command \"multi\" for \"app alpha list\"\n"},
        {{"alpha", "--", "x"}, "Error: unknown command \"x\" for \"app alpha\"\n"},
        {{"--", "extra"}, "Error: unknown command \"extra\" for \"app\"\n"},
        {{"ghost", "x"}, "Error: unknown command \"x\" for \"app ghost\"\n"},
    };
    for (const auto& c : cases) {
        FakeTree t;
        auto r = t.Run(c.line);
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, cli::kUsageErrorStatus) << c.err;
        EXPECT_TRUE(t.events.empty()) << c.err;
    }
    // A refused argument is reported with the usage of the command that refused it.
    FakeTree t;
    EXPECT_EQ(
        t.Run({"alpha", "list", "multi"})
            .err.rfind(
                "Error: unknown command \"multi\" for \"app alpha list\"\nUsage:\n  app alpha "
                "list [flags]\n",
                0),
        0u);
}

TEST(Dispatch, CommandsThatDeclareTheirArgumentsStillTakeThem) {
    FakeTree t;
    auto r = t.Run({"zeta", "one", "--", "alpha"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(t.lastArgs, (Args{"one", "alpha"}));
    FakeTree help;  // help takes a command path
    EXPECT_EQ(help.Run({"help", "alpha", "list"}).status, 0);
}

TEST(Dispatch, UnknownRootCommandWithSuggestions) {
    struct Case {
        std::string word, suggestions;
    };
    const Case cases[] = {
        {"alpah", "\talpha\n"},
        {"zet", "\tzeta\n"},    // prefix
        {"ZETA", "\tzeta\n"},   // exact names only, but suggested ignoring case
        {"Str", "\tstrict\n"},  // prefix ignoring case
        {"a", "\talpha\n"},     // prefix
        {"ghos", ""},           // hidden: never suggested
        {"hel", ""},            // help: never suggested
        {"topi", ""},           // not runnable, nothing below: not suggested
        {"qqqqqq", ""},
    };
    for (const auto& c : cases) {
        FakeTree t;
        auto r = t.Run({c.word, "--config", "x"});
        std::string want = "Error: unknown command \"" + c.word + "\" for \"app\"";
        if (!c.suggestions.empty()) want += "\n\nDid you mean this?\n" + c.suggestions;
        want += "\nRun 'app --help' for usage.\n";
        EXPECT_EQ(r.err, want) << c.word;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, cli::kUsageErrorStatus) << c.word;
        EXPECT_TRUE(t.events.empty()) << c.word;  // no hook, no step
    }
}

TEST(Dispatch, SuggestionsFollowTheOrderOfAddition) {
    FakeTree t;
    auto later = std::make_unique<cli::Command>();
    later->use = "zeaa";  // sorts before zeta, but was added after it
    later->run = t.Recorder("zeaa");
    t.root->AddCommand(std::move(later));
    auto r = t.Run({"ze"});
    EXPECT_EQ(r.err,
              "Error: unknown command \"ze\" for \"app\"\n\nDid you mean this?\n\tzeta\n\tzeaa\n\n"
              "Run 'app --help' for usage.\n");
}

TEST(Dispatch, HooksAndStepsRunInOrder) {
    FakeTree t;
    auto r = t.Run({"alpha", "add", "--name", "n", "--address", "a"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(t.events, (Args{"hook 1", "hook 2", "prerun add", "run add"}));
}

TEST(Dispatch, HooksDoNotRunForHelpOrFailedParsing) {
    for (const Args& line : std::vector<Args>{{"alpha", "add", "--help"},
                                              {"alpha", "add", "-sh"},
                                              {"--help", "alpha"},
                                              {"topic"},
                                              {"alpha", "add", "--count", "x"},
                                              {"alpha", "add", "-x"}}) {
        FakeTree t;
        t.Run(line);
        EXPECT_TRUE(t.events.empty()) << line.back();
    }
    // help given as false is no help request
    FakeTree t;
    t.Run({"zeta", "--help=false"});
    EXPECT_EQ(t.events, (Args{"hook 1", "hook 2", "run zeta"}));
}

TEST(Dispatch, HelpFlagBeforeTheCommandNameShowsThatCommandsHelp) {
    FakeTree t;
    auto r = t.Run({"--help", "alpha"});
    EXPECT_EQ(r.out.rfind("Alpha long.\n", 0), 0u) << r.out;
}

TEST(Dispatch, HelpCommandRunsTheHooks) {
    FakeTree t;
    t.Run({"help", "zeta"});
    EXPECT_EQ(t.events, (Args{"hook 1", "hook 2"}));
}

TEST(Dispatch, RequiredFlagsAreCheckedAfterThePreRunStep) {
    FakeTree t;
    auto r = t.Run({"alpha", "add"});
    EXPECT_EQ(t.events, (Args{"hook 1", "hook 2", "prerun add"}));
    EXPECT_EQ(r.err.rfind("Error: required flag(s) \"address\", \"name\" not set\nUsage:\n"
                          "  app alpha add [flags]\n",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - 2), "\n\n");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, cli::kUsageErrorStatus);

    FakeTree one;
    auto r1 = one.Run({"alpha", "add", "--address", "x"});
    EXPECT_EQ(r1.err.rfind("Error: required flag(s) \"name\" not set\n", 0), 0u);

    FakeTree empty;  // given with an empty value counts as given
    empty.Run({"alpha", "add", "--address=", "--name", ""});
    EXPECT_EQ(empty.events.back(), "run add");
}

TEST(Dispatch, PreRunErrorStopsBeforeTheRequiredCheck) {
    FakeTree t;
    t.preRunError = util::Error{"unable to add! Please specify a name"};
    auto r = t.Run({"alpha", "add"});
    EXPECT_EQ(t.events, (Args{"hook 1", "hook 2", "prerun add"}));
    EXPECT_EQ(r.err.rfind("Error: unable to add! Please specify a name\nUsage:\n", 0), 0u);
    EXPECT_EQ(r.status, cli::kUsageErrorStatus);
}

TEST(Dispatch, ArgumentValidatorRefusesBeforeTheHooks) {
    FakeTree t;
    auto r = t.Run({"strict", "extra"});
    EXPECT_TRUE(t.events.empty());
    EXPECT_EQ(r.status, cli::kUsageErrorStatus);
    EXPECT_EQ(r.err.rfind("Error: unknown command \"extra\" for \"app strict\"\nUsage:\n  app "
                          "strict [flags]\n",
                          0),
              0u)
        << r.err;
    FakeTree ok;
    ok.Run({"strict"});
    EXPECT_EQ(ok.events.back(), "run strict");
}

TEST(Dispatch, FatalFailureInARunStepPropagatesWithStatusOne) {
    FakeTree t;
    t.add->run = [](cli::Command&, const cli::Args&) { util::Fail("server down"); };
    auto r = t.Run({"alpha", "add", "--name", "n", "--address", "a"});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: server down\n");  // no usage
}

TEST(Dispatch, RunStepWithErrorResultIsReportedWithUsage) {
    FakeTree t;
    t.add->run = nullptr;
    t.add->runE = [](cli::Command&, const cli::Args&) -> util::Status {
        return util::Error{"bad input"};
    };
    auto r = t.Run({"alpha", "add", "--name", "n", "--address", "a"});
    EXPECT_EQ(r.status, cli::kUsageErrorStatus);
    EXPECT_EQ(r.err.rfind("Error: bad input\nUsage:\n  app alpha add [flags]\n", 0), 0u);
}

TEST(Dispatch, RawCommandReceivesTheRestOfTheLine) {
    FakeTree t;
    auto r = t.Run({"raw", "alpha", "--na", "-h", "--", "x"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(t.events.back(), "run raw");
    EXPECT_EQ(t.lastArgs, (Args{"alpha", "--na", "-h", "--", "x"}));
    FakeTree alias;
    alias.Run({"rawAlias", "zeta"});
    EXPECT_EQ(alias.lastArgs, Args{"zeta"});
}

TEST(Dispatch, StepsWriteToTheStreamsOfTheRun) {
    FakeTree t;
    t.add->run = [](cli::Command& c, const cli::Args&) {
        std::string line;
        std::getline(c.In(), line);
        c.Out() << "got " << line << "\n";
        c.Err() << "note\n";
    };
    auto r = clitest::RunLine(*t.root, {"alpha", "add", "--name=n", "--address=a"}, "yes\n");
    EXPECT_EQ(r.out, "got yes\n");
    EXPECT_EQ(r.err, "note\n");
}

TEST(Dispatch, FlagsAddedDuringTheRunAreReadable) {
    FakeTree t;
    std::string seen;
    t.add->run = [&](cli::Command& c, const cli::Args&) {
        c.Flags().String("application", "", "", "");
        EXPECT_FALSE(c.Flags().Changed("application"));
        EXPECT_FALSE(c.Flags().Set("application", "demo"));
        seen = *c.Flags().GetString("application");
        EXPECT_TRUE(c.Flags().Changed("application"));
    };
    t.Run({"alpha", "add", "--name=n", "--address=a"});
    EXPECT_EQ(seen, "demo");
}

}  // namespace

// A group added with AddLazyCommand behaves as if it had been added whole, and is built only by
// the command lines that need more of it than its summary.
TEST(LazyGroup, RunsLikeTheWholeGroupAndIsBuiltOnlyWhenNeeded) {
    struct Case {
        Args line;
        int builds;  // builds of the lazy group that the line causes
    };
    const Case cases[] = {
        {{}, 0},                          // root help lists the summary
        {{"--help"}, 0},                  //
        {{"zeta", "x"}, 0},               // another command
        {{"alpah"}, 0},                   // unknown command with suggestions
        {{"alpha", "lsit"}, 1},           // unknown command in the group
        {{"__complete", ""}, 0},          // command names and descriptions
        {{"__complete", "al"}, 0},        //
        {{"__complete", "help", ""}, 0},  // `help <Tab>` lists names
        {{"help"}, 0},                    //
        {{"alpha"}, 1},                   // the group's own run step
        {{"alpha", "--help"}, 1},         //
        {{"alpha", "-h"}, 1},             //
        {{"help", "alpha", "add"}, 1},    //
        {{"alpha", "add", "--name", "n", "--address", "a", "-c", "7"}, 1},
        {{"alpha", "add"}, 1},                      // required flags missing
        {{"alpha", "list", "--bogus"}, 1},          // unknown flag: usage of the built command
        {{"__complete", "alpha", "add", "--"}, 1},  // flags of a command in the group
        {{"__complete", "alpha", ""}, 1},           // subcommands of the group
        {{"completion", "bash"}, 0},                // the script asks the tool at each Tab
    };
    for (const auto& c : cases) {
        FakeTree whole;
        FakeTree lazy(FakeTree::Build::kLazyGroup);
        ASSERT_EQ(lazy.alphaBuilds, 0);
        auto want = whole.Run(c.line);
        auto got = lazy.Run(c.line);
        std::string line = c.line.empty() ? "(empty)" : c.line[0];
        for (std::size_t i = 1; i < c.line.size(); ++i) line += " " + c.line[i];
        EXPECT_EQ(got.out, want.out) << line;
        EXPECT_EQ(got.err, want.err) << line;
        EXPECT_EQ(got.status, want.status) << line;
        EXPECT_EQ(got.exited, want.exited) << line;
        EXPECT_EQ(lazy.events, whole.events) << line;
        EXPECT_EQ(lazy.lastArgs, whole.lastArgs) << line;
        EXPECT_EQ(lazy.alphaBuilds, c.builds) << line;
    }
}

TEST(LazyGroup, CommandsBuildsEverySummaryOnceAndKeepsTheTreeLinked) {
    FakeTree t(FakeTree::Build::kLazyGroup);
    EXPECT_EQ(t.alphaBuilds, 0);
    const cli::Command* alpha = nullptr;
    for (const auto& c : t.root->Commands()) {
        if (c->Name() == "alpha") alpha = c.get();
    }
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(t.alphaBuilds, 1);
    EXPECT_EQ(alpha->Parent(), t.root.get());
    EXPECT_EQ(alpha->Commands().size(), 2u);
    EXPECT_EQ(t.add->CommandPath(), "app alpha add");
    t.root->Commands();
    EXPECT_EQ(t.alphaBuilds, 1);
    // Built after the tree was prepared for a run: the help flag is there all the same.
    FakeTree late(FakeTree::Build::kLazyGroup);
    late.Run({"zeta"});
    auto r = late.Run({"alpha", "list", "-h"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Lists things\n\nUsage:\n  app alpha list [flags]", 0), 0u) << r.out;
}
