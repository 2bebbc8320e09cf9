// End-to-end tests of the root command: help, dispatch errors, the persistent --config flag and
// the initialisation hook that loads the configuration and selects its language.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "e2e_env.hpp"

namespace {

using e2e::ClientTest;

// The persistent --config flag's help line, searched for whole both under the root's "Flags:" and
// under each subcommand's "Global Flags:", so its padding must match the client's column exactly.
const std::string kConfigLine = "      --config string   Specify the location of the config file\n";

// A configuration that loads: no default server, language en-AU and no servers. Used as the file
// handed to --config, and compared byte for byte after the script cases to show nothing rewrote
// it.
const std::string kValidConfig =
    "defaultserver: \"\"\n"
    "lang: en-AU\n"
    "servers: []\n";

// The lines of the "Available Commands:" block of a help text.
std::vector<std::string> CommandLines(const std::string& help) {
    // Returns an empty list when the help has no such header, so callers assert on the size rather
    // than index blindly.
    std::vector<std::string> lines;
    auto start = help.find("Available Commands:\n");
    if (start == std::string::npos) return lines;
    // Skipping 20 characters drops exactly "Available Commands:" (19) and its line break, so the
    // first line read is the first command.
    std::istringstream in(help.substr(start + 20));
    // The block ends at the first empty line or at the end of the text; getline leaves the line
    // breaks off.
    for (std::string line; std::getline(in, line) && !line.empty();) lines.push_back(line);
    return lines;
}

class RootCommand : public ClientTest {};

// With no arguments the initialisation hook runs: the missing default file is created, reported on
// standard error, and the root help goes to standard output.
TEST_F(RootCommand, AloneCreatesTheConfigurationAndPrintsTheRootHelp) {
    auto r = Run({});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(ConfigFile()));
    EXPECT_EQ(r.err,
              "Configuration file '" + ConfigFile().string() + "' not found and was created\n");
    const std::string help = r.out;
    // The version is the build's (the project's version in CMakeLists.txt).
    EXPECT_EQ(help.rfind("vrx-client v" VRX_CLIENT_VERSION "\n\nCLI Client to interact", 0), 0u)
        << help;
    // The Usage block must be followed directly by the commands header, with one blank line
    // between.
    EXPECT_NE(help.find("\n\nUsage:\n  vrx-client [flags]\n  vrx-client [command]\n\n"
                        "Available Commands:\n"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("\n\nFlags:\n" + kConfigLine +
                        "  -h, --help            help for vrx-client\n"
                        "\nUse \"vrx-client [command] --help\" for more information about a "
                        "command.\n"),
              std::string::npos)
        << help;
    // The help must end with the hint after a blank line, not merely contain it.
    const std::string tail =
        "\n\nUse \"vrx-client [command] --help\" for more information about a command.\n";
    ASSERT_GT(help.size(), tail.size());
    EXPECT_EQ(help.substr(help.size() - tail.size()), tail);
}

TEST_F(RootCommand, HelpListsCommandsSortedAndPaddedWithoutLoadingTheConfiguration) {
    auto r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    // The file's absence is the proof that --help returned before the configuration was loaded.
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));  // the hook did not run
    auto lines = CommandLines(r.out);
    ASSERT_GE(lines.size(), 3u) << r.out;
    std::vector<std::string> names;
    // Layout per line: "  " at 0–1, the name left-aligned in 12 columns at 2–13 ("capabilities"
    // fills them), a blank at 14, the text from 15; e.g. "  help" plus 9 blanks, then "Help" at
    // 15.
    for (const auto& line : lines) {
        // two blanks, the name padded to the length of "capabilities", one blank, the text
        ASSERT_GT(line.size(), 16u) << line;
        EXPECT_EQ(line.substr(0, 2), "  ");
        EXPECT_EQ(line[14], ' ') << line;
        EXPECT_NE(line[15], ' ') << line;
        // The name runs from index 2 to the first blank after it, which works for padded and
        // full-width names alike.
        names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    // Sorted in std::string byte order, which matches alphabetical order for these lowercase
    // names.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const char* want : {"capabilities", "completion", "config", "help"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
    }
    EXPECT_NE(r.out.find("\n  capabilities Displays the capabilities of the VRX client tool\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("\n  help         Help about any command\n"), std::string::npos);
}

// The word after "--" is still taken as a command name and rejected, with status 2 and the usage
// on standard error.
TEST_F(RootCommand, DoubleDashWithArgumentsIsAUsageError) {
    auto r = Run({"--", "extra"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Error: unknown command \"extra\" for \"vrx-client\"\nUsage:\n"
                          "  vrx-client [flags]\n",
                          0),
              0u)
        << r.err;
    // Dispatch errors come before the hook, so no configuration file is created.
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
}

TEST_F(RootCommand, MistypedCommandIsSuggestedWithoutLoadingTheConfiguration) {
    auto r = Run({"confg"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Error: unknown command \"confg\" for \"vrx-client\"\n"
              "\n"
              "Did you mean this?\n"
              "\tconfig\n"
              "\n"
              "Run 'vrx-client --help' for usage.\n");
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));

    // A name too far from every command gets no suggestion block, only the hint.
    auto far = Run({"zzzzzz"});
    EXPECT_EQ(far.status, 2);
    EXPECT_EQ(far.err,
              "Error: unknown command \"zzzzzz\" for \"vrx-client\"\n"
              "Run 'vrx-client --help' for usage.\n");
}

TEST_F(RootCommand, HelpWorksWhateverTheConfigurationFile) {
    // A folder where the file should be: it can be neither read nor parsed.
    std::filesystem::create_directories(ConfigFile());
    auto r = Run({"config", "--help"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Used to configure and display the list of REST API Corvanta servers", 0),
              0u)
        << r.out;
    auto group = Run({"config", "add", "-h"});
    EXPECT_EQ(group.status, 0);
    EXPECT_NE(group.out.find("Usage:\n  vrx-client config add [flags]\n"), std::string::npos);
}

TEST_F(RootCommand, UnloadableConfigurationEndsEveryRunnableCommandWithADatedLogLine) {
    WriteConfig("servers: [unclosed\n  - {\n");
    // The whole of standard error must be one log line with a date and time prefix, so nothing
    // else may be printed.
    const std::regex logLine(
        R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Failed to load config: [^\n]+\n)");
    // The line names the file, then the parser's place in it.
    const std::string reason =
        "Failed to load config: While parsing config: " + ConfigFile().string() +
        ": line 2, column 5: end of sequence flow not found\n";
    // The root alone, a subcommand and the help command all load the configuration, unlike the
    // --help flag, which skips the hook.
    for (const std::vector<std::string>& line :
         std::vector<std::vector<std::string>>{{}, {"config", "list"}, {"help", "config"}}) {
        auto r = Run(line);
        EXPECT_EQ(r.status, 1) << (line.empty() ? "root" : line[0]);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(std::regex_match(r.err, logLine)) << r.err;
        // The timestamp varies, so the fixed reason is matched as the suffix after the blank that
        // follows it.
        EXPECT_TRUE(r.err.ends_with(" " + reason)) << r.err;
    }
}

TEST_F(RootCommand, ConfigFlagNamesTheFileToLoad) {
    auto missing = home / "missing.yaml";
    // A missing file named by --config is an error and, unlike the default file, is not created.
    auto r = Run({"config", "list", "--config", missing.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(" Failed to load config: "), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(missing));

    auto given = home / "given.yaml";
    testsupport::WriteFile(given, kValidConfig);
    // The flag placed before the command still applies; the valid file loads, so help succeeds
    // silently.
    auto ok = Run({"--config", given.string(), "help", "config"});  // loads it, then helps
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err, "");
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));  // the default file is left alone
}

TEST_F(RootCommand, SubcommandsListTheConfigFlagAsAGlobalFlag) {
    for (const std::vector<std::string>& line :
         std::vector<std::vector<std::string>>{{"config", "--help"},
                                               {"config", "add", "--help"},
                                               {"capabilities", "--help"},
                                               {"help", "--help"}}) {
        auto r = Run(line);
        EXPECT_EQ(r.status, 0);
        // Each subcommand, at any depth, inherits the root's persistent flag and lists it under
        // Global Flags.
        EXPECT_NE(r.out.find("\nGlobal Flags:\n" + kConfigLine), std::string::npos)
            << line[0] << "\n"
            << r.out;
    }
}

TEST_F(RootCommand, InvalidConfiguredLanguageFailsButHelpStillWorks) {
    WriteConfig(
        "defaultserver: \"\"\n"
        "lang: not a tag\n"
        "servers: []\n");
    // A lang value that is not a language tag fails the hook with an error naming the value.
    auto r = Run({"config", "list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("not a tag"), std::string::npos) << r.err;

    // --help skips the hook, so the bad language does not stop help.
    auto help = Run({"config", "list", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage:\n  vrx-client config list [flags]\n"), std::string::npos);
}

TEST_F(RootCommand, FlagErrorsPrintUsageAndEndWithStatusTwo) {
    auto r = Run({"config", "add", "--bogus"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        r.err.rfind("Error: unknown flag: --bogus\nUsage:\n  vrx-client config add [flags]\n", 0),
        0u)
        << r.err;
    // The usage printed after a flag error ends with a blank line.
    EXPECT_EQ(r.err.substr(r.err.size() - 2), "\n\n");
    // Flag parsing fails before the hook, so no file is written.
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
}

// A script sees a mistyped line as a failure: the shell gets status 2 and goes no further, and
// only the error and the usage reach standard error. A failure of the command itself stays 1.
TEST_F(RootCommand, ScriptsSeeUsageErrorsAsFailures) {
    // A loadable file makes sure every case fails on its command line, not on the configuration.
    WriteConfig(kValidConfig);
    struct Case {
        std::string line;  // what follows the program in the script
        std::string err;   // the start of standard error
    };
    const Case cases[] = {
        {"application delete --nmae demo", "Error: unknown flag: --nmae\nUsage:\n"},
        {"application lsit",
         "Error: unknown command \"lsit\" for \"vrx-client application\"\n\nDid you mean "
         "this?\n\tlist\n\nRun 'vrx-client application --help' for usage.\n"},
        {"application list multi",
         "Error: unknown command \"multi\" for \"vrx-client application list\"\nUsage:\n"},
        {"application --skeleton stray",
         "Error: unknown command \"stray\" for \"vrx-client application\"\n"},
        {"version create -a demo --name v1 --timeout abc",
         "Error: invalid argument \"abc\" for \"--timeout\" flag: not a whole number\nUsage:\n"},
        {"application delete --name demo --delete-all --skip-confirmation",
         "Error: cannot use --name with --delete-all, which deletes all applications\nUsage:\n"},
        {"quickdeploy --tag a --archive b",
         "Error: can use either --tag or --archive, but not both\nUsage:\n"},
        {"version list", "Error: required flag(s) \"application\" not set\nUsage:\n"},
        {"help application lsit", "Unknown help topic [`application` `lsit`]\nUsage:\n"},
        {"completion bsh", "Error: unknown command \"bsh\" for \"vrx-client completion\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // "$0" is the client and "$1" the file; c.line is spliced in unquoted so the shell splits
        // it into words. On success "done" and 0 would be printed, so an output of exactly "2\n"
        // proves status 2 and nothing on standard output.
        auto r = testsupport::RunProcess(
            {"/bin/sh", "-c", "\"$0\" --config \"$1\" " + c.line + " && echo done; echo \"$?\"",
             VRX_CLIENT_PATH, ConfigFile().string()},
            Options());
        // The echoed status is the client's, because the && branch was skipped.
        EXPECT_EQ(r.out, "2\n");
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    }
    // Nothing was sent or written: the registry is as it was.
    EXPECT_EQ(testsupport::ReadFile(ConfigFile()), kValidConfig);
}

// Output that never reached its reader fails the run with the reason, however the command went.
TEST_F(RootCommand, AFailedWriteOnStandardOutputEndsTheRunWithStatusOne) {
    struct Case {
        const char* redirect;
        const char* reason;
    };
    // Writes to /dev/full fail with ENOSPC; closing the descriptor with >&- makes writes fail with
    // EBADF.
    const Case cases[] = {
        {">/dev/full", "no space left on device"},
        {">&-", "bad file descriptor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirect);
        auto r = testsupport::RunProcess(
            {"/bin/sh", "-c", std::string("\"$0\" config --help ") + c.redirect, VRX_CLIENT_PATH},
            Options());
        // The help itself succeeded, yet the failed write alone turns the status into 1.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("Error: write standard output: ") + c.reason + "\n");
    }
}

// A reader that has gone away does not kill the run with SIGPIPE: the run ends with status 1
// and says why. (The pipe's read end is closed before the client starts.)
TEST_F(RootCommand, AReaderThatHasGoneAwayIsReportedNotASignal) {
    // The pipe's read end is closed before the child starts, so every write to its standard output
    // fails with EPIPE; the script prints the return code, then the client's standard error.
    auto r = testsupport::RunProcess(
        {"/usr/bin/env", "python3", "-c",
         "import os, subprocess, sys\n"
         "r, w = os.pipe(); os.close(r)\n"
         "p = subprocess.run([sys.argv[1], 'config', '--help'], stdout=w, stderr=subprocess.PIPE)\n"
         "print(p.returncode); sys.stdout.write(p.stderr.decode())\n",
         VRX_CLIENT_PATH},
        Options());
    // A death by SIGPIPE would show as a negative return code in Python, so "1" shows the client
    // ignored the signal and reported the write error.
    EXPECT_EQ(r.out, "1\nError: write standard output: broken pipe\n") << r.err;
}

}  // namespace
