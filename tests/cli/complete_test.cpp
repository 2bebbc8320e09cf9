// Shell completion on the fake tree: what __complete offers for a table of command lines, value
// completions registered by flag name, and the completion command and its scripts.
#include "cli/complete.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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
        {"nor does one below a group", {"alpha", "lsit", "--"}, ":1\n"},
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

// Sets an environment variable for the life of a test step.
struct ScopedEnv {
    std::string name;
    ScopedEnv(std::string n, const std::string& value) : name(std::move(n)) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv() { ::unsetenv(name.c_str()); }
};

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- values for each shell -------------------------------------------------------------------

// Names as a server may send them, each with a status that tries to drive the terminal.
const std::vector<std::string> kAwkwardNames = {
    "a b; rm -rf ~\tRunning \x1b[2J\x1b]0;title\x07",
    "it's",
    "$(touch x)",
    "back\\slash",
    "nl\nx",
    "esc\x1b[31m",
    "c1\xc2\x9bx",
};

TEST(Complete, EachShellGetsValuesAsItInsertsOneWord) {
    struct Case {
        std::string shell;               // the value of APP_COMPLETE_SHELL ("" for none)
        std::vector<std::string> words;  // after __complete
        std::string out;
    };
    const std::string status = "\tRunning \\x1b[2J\\x1b]0;title\\x07\n";
    const std::vector<Case> cases = {
        // A caller that names no shell (a script of an earlier version) gets plain values,
        // without those it would insert or show with their control characters.
        {"",
         {"alpha", "add", "--name", ""},
         "a b; rm -rf ~" + status + "it's\n$(touch x)\nback\\slash\n:4\n"},
        {"bash",
         {"alpha", "add", "--name", ""},
         "a\\ b\\;\\ rm\\ -rf\\ \\~" + status +
             "it\\'s\n\\$\\(touch\\ x\\)\nback\\\\slash\n$'nl\\x0ax'\n$'esc\\x1b[31m'\n"
             "$'c1\\xc2\\x9bx'\n:4\n"},
        // bash completes the text after an opened quote and closes the quote itself.
        {"bash", {"alpha", "add", "--name", "'it"}, "it'\\''s\n:4\n"},
        {"bash", {"alpha", "add", "--name", "\"\\$("}, "\\$(touch x)\n:4\n"},
        {"bash", {"alpha", "add", "--name", "$'es"}, "esc\\x1b[31m\n:4\n"},
        {"bash",
         {"alpha", "add", "--name", "a\\ b"},
         "a\\ b\\;\\ rm\\ -rf\\ \\~" + status + ":4\n"},
        // zsh quotes the values itself; backslashes and control bytes come escaped.
        {"zsh",
         {"alpha", "add", "--name", ""},
         "a b; rm -rf ~" + status +
             "it's\n$(touch x)\nback\\\\slash\nnl\\x0ax\nesc\\x1b[31m\nc1\\xc2\\x9bx\n:4\n"},
        // fish escapes what it inserts, but not C1 controls, and reads the answer by lines.
        {"fish",
         {"alpha", "add", "--name", ""},
         "a b; rm -rf ~" + status + "it's\n$(touch x)\nback\\slash\nesc\x1b[31m\n:4\n"},
        {"powershell",
         {"alpha", "add", "--name", ""},
         "'a b; rm -rf ~'" + status + "'it''s'\n'$(touch x)'\n'back\\slash'\n:4\n"},
        {"powershell", {"alpha", "add", "--name", "'it''"}, "'it''s'\n:4\n"},
    };
    for (const auto& c : cases) {
        CompletionTree t;
        t.root->RegisterFlagCompletion(
            "name", [](cli::Command&, const cli::Args&, const std::string&) {
                return cli::Completions{kAwkwardNames, cli::kDirectiveNoFileComp};
            });
        std::unique_ptr<ScopedEnv> env;
        if (!c.shell.empty()) env = std::make_unique<ScopedEnv>("APP_COMPLETE_SHELL", c.shell);
        EXPECT_EQ(t.Complete(c.words), c.out) << c.shell << " " << c.words.back();
    }
}

TEST(Complete, BashAndPowerShellWordsAreReadAsTheShellReadsThem) {
    // The completion of --address echoes the --name typed before it.
    struct Case {
        std::string shell, typed, seen;
    };
    for (const auto& c : std::vector<Case>{
             {"bash", "'my srv'", "my\\ srv"},
             {"bash", "my\\ \"s\"rv", "my\\ srv"},
             {"powershell", "'it''s'", "'it''s'"},
             {"powershell", "plain", "plain"},
             {"zsh", "as-given", "as-given"},
         }) {
        CompletionTree t;
        ScopedEnv env("APP_COMPLETE_SHELL", c.shell);
        EXPECT_EQ(t.Complete({"alpha", "add", "--name", c.typed, "--address", ""}),
                  c.seen + "\n:4\n")
            << c.shell << " " << c.typed;
    }
}

TEST(ShellWords, BashWordsAreReadWithoutExpandingAnything) {
    struct Case {
        std::string typed, value;
        char open;
        std::size_t kept;
    };
    for (const auto& c : std::vector<Case>{
             {"my\\ s", "my s", 0, 0},
             {"'my s", "my s", '\'', 0},
             {"\"my s", "my s", '"', 0},
             {"ab'c d", "abc d", '\'', 2},
             {"'a b'c", "a bc", 0, 0},
             {"\"a\\\"b\\$c\\d\"", "a\"b$c\\d", 0, 0},
             {"$'a\\nb\\x41\\101\\e\\u00e9\\'", "a\nbAA\x1b\xc3\xa9'", '$', 0},
             {"$\"x", "x", '"', 0},
             {"$(rm -rf ~) `id` $HOME", "$(rm -rf ~) `id` $HOME", 0, 0},
             {"trailing\\", "trailing", 0, 0},
         }) {
        cli::TypedWord w = cli::ReadTypedWord(cli::Shell::kBash, c.typed);
        EXPECT_EQ(w.value, c.value) << c.typed;
        EXPECT_EQ(w.open, c.open) << c.typed;
        EXPECT_EQ(w.kept, c.kept) << c.typed;
    }
}

TEST(ShellWords, PowerShellWordsAreReadWithoutExpandingAnything) {
    for (const auto& [typed, value] : std::vector<std::pair<std::string, std::string>>{
             {"'it''s'", "it's"},
             {"'open", "open"},
             {"\"a`\"b`$c$d\"\"e\"", "a\"b$c$d\"e"},
             {"\"tab`there", "tab\there"},
             {"\"`0`a`b`e`f`n`r`v`q", std::string("\0\a\b\x1b\f\n\r\vq", 9)},
             {"bare` word", "bare word"},
             {"\xe2\x80\x98smart\xe2\x80\x99\xe2\x80\x99s\xe2\x80\x99", "smart\xe2\x80\x99s"},
         }) {
        EXPECT_EQ(cli::ReadTypedWord(cli::Shell::kPowerShell, typed).value, value) << typed;
    }
}

TEST(ShellWords, BashQuotesFitTheQuoteTheWordOpened) {
    struct Case {
        std::string value, typed, quoted;
    };
    for (const auto& c : std::vector<Case>{
             {"plain-name_1.2/x+y@z%,", "", "plain-name_1.2/x+y@z%,"},
             {"a b; rm -rf ~ & x|y", "", "a\\ b\\;\\ rm\\ -rf\\ \\~\\ \\&\\ x\\|y"},
             {"k:v=w", "", "k\\:v\\=w"},
             {"caf\xc3\xa9", "", "caf\xc3\xa9"},
             {"nb\xc2\xa0sp", "", "$'nb\\xc2\\xa0sp'"},
             {"a'b\\c\x1b", "", "$'a\\'b\\\\c\\x1b'"},
             {"it's a\nb", "'", "it'\\''s a'$'\\x0a''b"},
             {"say \"hi\" $x `y` \\ !", "\"", "say \\\"hi\\\" \\$x \\`y\\` \\\\ \"\\!\""},
             {"tab\there", "\"", "tab\"$'\\x09'\"here"},
             {"a'b\\", "$'", "a\\'b\\\\"},
             {"abc def", "ab'c", "c def"},
         }) {
        EXPECT_EQ(cli::BashQuote(c.value, cli::ReadTypedWord(cli::Shell::kBash, c.typed)), c.quoted)
            << c.value;
    }
}

TEST(ShellWords, PowerShellQuotesAllButPlainWords) {
    for (const auto& [value, quoted] : std::vector<std::pair<std::string, std::string>>{
             {"--server", "--server"},
             {"v1.2:x=y+z/w_", "v1.2:x=y+z/w_"},
             {"a b", "'a b'"},
             {"$(x);@y,z`", "'$(x);@y,z`'"},
             {"it's", "'it''s'"},
             {"\xe2\x80\x98x\xe2\x80\x99", "'\xe2\x80\x98\xe2\x80\x98x\xe2\x80\x99\xe2\x80\x99'"},
         }) {
        EXPECT_EQ(cli::PowerShellQuote(value), quoted) << value;
    }
}

TEST(ShellWords, DescriptionsShowEveryCharacterThatDoesNotPrint) {
    for (const auto& [text, shown] : std::vector<std::pair<std::string, std::string>>{
             {"Running", "Running"},
             {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
             {"\x1b[31mred\x07\x7f", "\\x1b[31mred\\x07\\x7f"},
             {"c1 \xc2\x9b x", "c1 \\u009b x"},
             {"rtl \xe2\x80\xae x", "rtl \\u202e x"},
             {"bad \xff byte", "bad \\xff byte"},
             {"caf\xc3\xa9 \\ \"q\"", "caf\xc3\xa9 \\ \"q\""},
         }) {
        EXPECT_EQ(cli::DisplayText(text), shown) << text;
    }
}

// ---- the debug file --------------------------------------------------------------------------

struct DebugFile {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("complete_debug_test_" + std::to_string(::getpid()));
    std::filesystem::path file = dir / "debug.log";
    DebugFile() {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~DebugFile() { std::filesystem::remove_all(dir); }

    // Completes `words` with the debug file named; returns the output of __complete.
    std::string Complete(const std::vector<std::string>& words) {
        ScopedEnv env("APP_COMPLETE_DEBUG_FILE", file.string());
        CompletionTree t;
        auto r = t.Run([&] {
            std::vector<std::string> line{"__complete"};
            line.insert(line.end(), words.begin(), words.end());
            return line;
        }());
        EXPECT_EQ(r.err, "");
        return r.out;
    }
};

TEST(CompleteDebugFile, RecordsTheLineWithSecretsMasked) {
    struct Case {
        std::vector<std::string> words;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {{"alpha", ""}, "complete: [alpha] [] -> 2 candidate(s), directive 4\n"},
        {{"alpha", "add", "--access-key", "K3Y-s3cret", "--address", "http://u:PA55@h:9/api", ""},
         "complete: [alpha] [add] [--access-key] [***] [--address] [http://u:***@h:9/api] []"},
        {{"alpha", "add", "--access-key=K3Y-s3cret", "--name", "x", "--"},
         "complete: [alpha] [add] [--access-key=***] [--name] [x] [--]"},
        // The word under the cursor may be the secret being typed.
        {{"alpha", "add", "--password", "PA55"}, "complete: [alpha] [add] [--password] [***]"},
        {{"alpha", "add", "--buildOptions.credentials.password=PA55", ""},
         "[--buildOptions.credentials.password=***] []"},
        {{"alpha", "add", "--args=http://a:PA55@h,https://c:PA55@e/x?u=v@w", ""},
         "[--args=http://a:***@h,https://c:***@e/x?u=v@w] []"},
        {{"alpha", "add", "--address=https://u:p%40PA55@h", ""}, "[--address=https://u:***@h] []"},
    };
    for (const auto& c : cases) {
        DebugFile d;
        d.Complete(c.words);
        const std::string logged = ReadAll(d.file);
        EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        EXPECT_EQ(logged.find("PA55"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("s3cret"), std::string::npos) << logged;
    }
}

TEST(CompleteDebugFile, IsPrivateAppendedToAndNeverReachedThroughALink) {
    DebugFile d;
    const mode_t old = ::umask(0);
    const std::string out = d.Complete({"alpha", ""});
    d.Complete({"zeta", "--"});
    ::umask(old);
    EXPECT_EQ(out, "add\tAdds a thing\nlist\tLists things\n:4\n") << "notes go only to the file";
    struct stat st {};
    ASSERT_EQ(::stat(d.file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const std::string logged = ReadAll(d.file);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 2) << logged;

    // A link planted where the file would be is not followed, nor is its target created.
    DebugFile linked;
    const auto target = linked.dir / "target";
    std::filesystem::create_symlink(target, linked.file);
    EXPECT_EQ(linked.Complete({"alpha", ""}), out);
    EXPECT_FALSE(std::filesystem::exists(target));
    std::ofstream(target) << "kept\n";
    linked.Complete({"alpha", ""});
    EXPECT_EQ(ReadAll(target), "kept\n");

    // A FIFO would block the Tab press until someone reads it.
    DebugFile fifo;
    ASSERT_EQ(::mkfifo(fifo.file.c_str(), 0600), 0);
    EXPECT_EQ(fifo.Complete({"alpha", ""}), out);

    // A file that belongs to another user is left alone.
    if (::geteuid() == 0) {
        DebugFile foreign;
        std::ofstream(foreign.file) << "theirs\n";
        ASSERT_EQ(::chown(foreign.file.c_str(), 4242, 4242), 0);
        foreign.Complete({"alpha", ""});
        EXPECT_EQ(ReadAll(foreign.file), "theirs\n");
    }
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
        EXPECT_EQ(extra.status, cli::kUsageErrorStatus);
    }
}

TEST(CompletionCommand, AMistypedShellIsAnUnknownCommand) {
    FakeTree t;
    auto r = t.Run({"completion", "bsh"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Error: unknown command \"bsh\" for \"app completion\"\n\nDid you mean this?\n"
              "\tbash\n\tzsh\n\tfish\n\nRun 'app completion --help' for usage.\n");
    EXPECT_EQ(r.status, cli::kUsageErrorStatus);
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
