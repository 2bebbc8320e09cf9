// Shell completion on the fake tree: what __complete offers for a table of command lines, value
// completions registered by flag name, and the completion command and its scripts.
#include "cli/complete.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_tree.hpp"

namespace {

using clitest::FakeTree;

// The fake tree with value completions registered the way a program does it.
struct CompletionTree : FakeTree {
    CompletionTree() {
        root->RegisterFlagCompletion(
            "name", [](cli::Command&, const cli::Args&, const std::string&) {
                return cli::Completions{{"one\tFirst one", "two"}, cli::kDirectiveNoFileComp};
            });
        root->RegisterFlagCompletion(
            "count", [](cli::Command&, const cli::Args&, const std::string&) {
                return cli::Completions{{"1", "2"}, cli::kDirectiveNoFileComp};
            });
        // Echoes the --name typed earlier on the line: values typed before are readable.
        root->RegisterFlagCompletion(
            "address", [](cli::Command& cmd, const cli::Args& args, const std::string&) {
                auto name = cmd.Flags().GetString("name");
                std::string seen = name.ok() ? *name : "?";
                for (const auto& a : args) seen += "+" + a;
                return cli::Completions{{seen}, cli::kDirectiveNoFileComp};
            });
        root->RegisterFlagCompletion("config", cli::CompleteFiles);
    }

    // The output of "__complete <words>" run through the framework.
    std::string Complete(const std::vector<std::string>& words) {
        std::vector<std::string> line{"__complete"};
        line.insert(line.end(), words.begin(), words.end());
        return Run(line).out;
    }
};

struct Case {
    const char* what;
    std::vector<std::string> words;  // after the program name; the last is being completed
    std::string out;
};

TEST(Complete, OffersWhatTheWordUnderTheCursorCanBe) {
    const std::vector<Case> cases = {
        {"commands in the order added, hidden and unlisted ones left out, help kept",
         {""},
         "zeta\tZeta command\nalpha\tAlpha group\nstrict\tTakes no arguments\n"
         "help\tHelp about any command\n"
         "completion\tGenerate the autocompletion script for the specified shell\n:4\n"},
        {"commands matching the typed start", {"a"}, "alpha\tAlpha group\n:4\n"},
        {"nothing matches", {"x"}, ":4\n"},
        {"subcommands of a group", {"alpha", ""}, "add\tAdds a thing\nlist\tLists things\n:4\n"},
        {"a flag before the command name does not stop the walk",
         {"--config", "c.yaml", "alpha", "l"},
         "list\tLists things\n:4\n"},
        {"flags: hidden left out, a given flag left out, a list flag offered again",
         {"alpha", "add", "--name", "x", "--tags", "t", "--"},
         "--address\tAddress\n--config\tConfig file\n--count\tHow many\n--force\tForce it\n"
         "--help\thelp for add\n--labels\tLabels\n--mode\tMode\n--retries\tRetries\n"
         "--skip\tSkip it\n--tags\tTags\n:4\n"},
        {"a shorthand", {"alpha", "add", "-c"}, "-c\tHow many\n:4\n"},
        {"registered values of a long flag, filtered",
         {"alpha", "add", "--name", "t"},
         "two\n:4\n"},
        {"registered values after --flag=",
         {"alpha", "add", "--name=o"},
         "--name=one\tFirst one\n:4\n"},
        {"registered values of a shorthand", {"alpha", "add", "-c", ""}, "1\n2\n:4\n"},
        {"a shorthand ending a group of booleans", {"alpha", "add", "-sc", ""}, "1\n2\n:4\n"},
        {"values typed before the word are visible to the completion",
         {"alpha", "add", "--name", "srv", "--address", ""},
         "srv\n:4\n"},
        {"positional arguments reach the completion",
         {"alpha", "add", "p1", "--name=n", "--address", ""},
         "n+p1\n:4\n"},
        {"a flag without a registered completion offers nothing",
         {"alpha", "add", "--mode", ""},
         ":4\n"},
        {"a boolean takes no value: the next word is an argument",
         {"alpha", "add", "--skip", ""},
         ":4\n"},
        {"file completion is left to the shell", {"zeta", "--config", ""}, ":0\n"},
        {"after a lone -- every word is an argument", {"zeta", "--", "--"}, ":4\n"},
        {"a given persistent flag is not offered again",
         {"alpha", "--config=x", "list", "--"},
         "--help\thelp for list\n:4\n"},
        {"an unknown command completes nothing", {"bogus", ""}, ":1\n"},
        {"help completes command paths", {"help", "alpha", "l"}, "list\tLists things\n:4\n"},
        {"completion lists its shells",
         {"completion", "f"},
         "fish\tGenerate the autocompletion script for fish\n:4\n"},
    };
    for (const auto& c : cases) {
        CompletionTree t;
        EXPECT_EQ(t.Complete(c.words), c.out) << c.what;
        EXPECT_TRUE(t.events.empty()) << c.what << ": the completion ran " << t.events[0];
    }
}

TEST(Complete, NearestRegistrationWins) {
    CompletionTree t;
    cli::Command* alpha = nullptr;
    for (const auto& c : t.root->Commands()) {
        if (c->Name() == "alpha") alpha = c.get();
    }
    ASSERT_NE(alpha, nullptr);
    alpha->RegisterFlagCompletion("name", [](cli::Command&, const cli::Args&, const std::string&) {
        return cli::Completions{{"near"}, cli::kDirectiveNoFileComp};
    });
    EXPECT_EQ(t.Complete({"alpha", "add", "--name", ""}), "near\n:4\n");
}

TEST(Complete, NoDescAliasLeavesDescriptionsOutAndRunsNoHook) {
    CompletionTree t;
    auto r = t.Run({"__completeNoDesc", "alpha", "add", "--name", ""});
    EXPECT_EQ(r.out, "one\ntwo\n:4\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(t.events.empty());
}

TEST(Complete, DebugNotesGoOnlyToTheNamedFile) {
    const auto dir = std::filesystem::temp_directory_path() / "complete_debug_test";
    std::filesystem::create_directories(dir);
    const auto file = dir / "debug.log";
    std::filesystem::remove(file);
    ::setenv("APP_COMPLETE_DEBUG_FILE", file.c_str(), 1);
    CompletionTree t;
    auto r = t.Run({"__complete", "alpha", ""});
    ::unsetenv("APP_COMPLETE_DEBUG_FILE");
    EXPECT_EQ(r.out, "add\tAdds a thing\nlist\tLists things\n:4\n");
    EXPECT_EQ(r.err, "");
    std::ifstream in(file);
    std::stringstream logged;
    logged << in.rdbuf();
    EXPECT_NE(logged.str().find("[alpha] []"), std::string::npos) << logged.str();
    std::filesystem::remove_all(dir);
}

TEST(CompletionCommand, PrintsTheScriptOfEachShell) {
    struct ShellCase {
        std::string shell;
        std::string registration;  // how the script hooks itself to the program
    };
    for (const auto& c : std::vector<ShellCase>{
             {"bash", "complete -F __app_complete app\n"},
             {"zsh", "compdef __app_complete app\n"},
             {"fish", "complete -c app -f -a '(__app_complete)'\n"},
             {"powershell", "Register-ArgumentCompleter -Native -CommandName 'app'"}}) {
        FakeTree t;
        auto with = t.Run({"completion", c.shell});
        EXPECT_NE(with.out.find(c.registration), std::string::npos) << c.shell << with.out;
        EXPECT_NE(with.out.find(" __complete "), std::string::npos) << c.shell;
        EXPECT_EQ(with.out.find("__completeNoDesc"), std::string::npos) << c.shell;
        auto without = t.Run({"completion", c.shell, "--no-descriptions"});
        EXPECT_NE(without.out.find(" __completeNoDesc "), std::string::npos) << c.shell;
        // The output is the script alone: the hooks (which load the configuration and may say
        // so on standard output) do not run.
        EXPECT_TRUE(t.events.empty()) << c.shell;

        auto extra = t.Run({"completion", c.shell, "extra"});
        EXPECT_EQ(extra.out, "");
        EXPECT_EQ(extra.err.rfind("Error: unknown command \"extra\" for \"app completion " +
                                      c.shell + "\"\nUsage:\n",
                                  0),
                  0u)
            << extra.err;
    }
}

TEST(CompletionCommand, AloneShowsItsHelp) {
    FakeTree t;
    auto r = t.Run({"completion"});
    EXPECT_EQ(r.out.rfind("Generate the autocompletion script for app for the specified shell.\n"
                          "See each sub-command's help for details on how to use the generated "
                          "script.\n\nUsage:\n  app completion [command]\n\nAvailable Commands:\n"
                          "  bash        Generate the autocompletion script for bash\n"
                          "  fish        Generate the autocompletion script for fish\n"
                          "  powershell  Generate the autocompletion script for powershell\n"
                          "  zsh         Generate the autocompletion script for zsh\n",
                          0),
              0u)
        << r.out;
    EXPECT_TRUE(t.events.empty());
    auto bash = t.Run({"completion", "bash", "--help"});
    EXPECT_NE(bash.out.find("source <(app completion bash)"), std::string::npos) << bash.out;
    EXPECT_NE(bash.out.find("      --no-descriptions   disable completion descriptions\n"),
              std::string::npos)
        << bash.out;
}

}  // namespace
