// A small command tree for the framework tests, and an in-process runner.
//
//   app                  runnable root (help when called alone), persistent --config
//   ├── zeta             runnable, takes positional arguments (the others take none)
//   ├── alpha            group with a run step
//   │   ├── add          required --name/--address, flags of every kind, a pre-run step
//   │   └── list
//   ├── ghost            hidden, runnable
//   ├── averyhiddenname  hidden
//   ├── topic            neither runnable nor with subcommands (not listed)
//   ├── raw              hidden, takes the raw rest of the line
//   └── strict           takes no positional arguments
//
// FakeTree(Build::kLazyGroup) adds `alpha` with AddLazyCommand: only its summary until something
// needs the whole group (`alphaBuilds` counts the builds).
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace clitest {

struct RunResult {
    std::string out, err;
    int status = 0;
    bool exited = false;  // ended through util::ExitRequest
};

// Runs one command line through cli::Execute with string streams standing in for the terminal, so
// tests can compare output byte for byte; `input` becomes the standard input text. Only
// util::ExitRequest is caught here, and any other exception reaches the test.
inline RunResult RunLine(cli::Command& root, const std::vector<std::string>& args,
                         const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    RunResult r;
    try {
        cli::Execute(root, args, util::Streams{in, out, err});
    } catch (const util::ExitRequest& e) {
        // The exit text is appended after whatever the run had already written to err, so a test
        // sees both in the order they were produced.
        err << e.stderrText;
        r.status = e.status;
        r.exited = true;
    }
    // Both streams are read on either path, so a run that exits still reports the output it wrote
    // before exiting.
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Every step in the tree captures `this` and writes into this object's fields, so a FakeTree must
// outlive any run of its commands and must stay at the same address while they can run.
struct FakeTree {
    std::unique_ptr<cli::Command> root = std::make_unique<cli::Command>();
    std::vector<std::string> events;  // what ran, in order
    // Holds the positional arguments of the most recent recorded run, overwritten by each one.
    std::vector<std::string> lastArgs;
    // Bound to the root's persistent --config flag through StringVar below, so a parse that sets
    // --config writes it here.
    std::string configPath;
    // Returned unchanged by add's pre-run step; it stays default-constructed, the same value the
    // root's run step returns as {}, unless a test assigns it.
    util::Status preRunError;
    // Set each time NewAlpha builds the group, so with Build::kLazyGroup it stays null until
    // something forces the build.
    cli::Command* add = nullptr;
    int alphaBuilds = 0;

    enum class Build { kWhole, kLazyGroup };

    // Makes a plain run step (no status returned) that logs "run <name>" in events and keeps the
    // arguments in lastArgs.
    cli::RunFn Recorder(const std::string& name) {
        return [this, name](cli::Command&, const cli::Args& args) {
            events.push_back("run " + name);
            lastArgs = args;
        };
    }

    explicit FakeTree(Build build = Build::kWhole) {
        root->use = "app";
        root->shortDesc = "App short";
        root->longDesc = "App long text.\n\nMore.  \n";
        // The root uses the status-returning step. With no positional arguments it prints its own
        // help and calls util::Exit(0), which is how `app` alone behaves as help; with arguments
        // it only records them.
        root->runE = [this](cli::Command& c, const cli::Args& args) -> util::Status {
            events.push_back("run app");
            lastArgs = args;
            if (args.empty()) {
                c.Out() << c.HelpString();
                util::Exit(0);
            }
            return {};
        };
        // Persistent, so every subcommand's help lists it under "Global Flags".
        root->PersistentFlags().StringVar(&configPath, "config", "", "", "Config file");
        // Two hooks registered in order; tests read their order from events as "hook 1" then "hook
        // 2".
        root->OnInitialize([this] { events.push_back("hook 1"); });
        root->OnInitialize([this] { events.push_back("hook 2"); });

        auto zeta = std::make_unique<cli::Command>();
        zeta->use = "zeta [things...]";
        zeta->shortDesc = "Zeta command";
        zeta->args = cli::ArbitraryArgs;
        zeta->run = Recorder("zeta");
        root->AddCommand(std::move(zeta));

        // The lazy summary repeats the use and shortDesc that NewAlpha gives the full group, so
        // listings look identical whether or not the group has been built yet.
        if (build == Build::kLazyGroup) {
            auto summary = std::make_unique<cli::Command>();
            summary->use = "alpha";
            summary->shortDesc = "Alpha group";
            root->AddLazyCommand(std::move(summary), [this] { return NewAlpha(); });
        } else {
            root->AddCommand(NewAlpha());
        }

        auto ghost = std::make_unique<cli::Command>();
        ghost->use = "ghost";
        ghost->shortDesc = "Hidden one";
        ghost->hidden = true;
        ghost->run = Recorder("ghost");
        root->AddCommand(std::move(ghost));

        auto longHidden = std::make_unique<cli::Command>();
        longHidden->use = "averyhiddenname";
        longHidden->hidden = true;
        longHidden->run = Recorder("averyhiddenname");
        root->AddCommand(std::move(longHidden));

        // No run step and no subcommands; the help tests expect `app topic` to print only its
        // short text and the root listing to leave it out.
        auto topic = std::make_unique<cli::Command>();
        topic->use = "topic";
        topic->shortDesc = "A topic";
        root->AddCommand(std::move(topic));

        auto raw = std::make_unique<cli::Command>();
        raw->use = "raw [command-line]";
        raw->hidden = true;
        raw->aliases = {"rawAlias"};
        // With flag parsing off, words after `raw` (or `rawAlias`) reach its recorder as written,
        // flag-like ones included.
        raw->disableFlagParsing = true;
        raw->run = Recorder("raw");
        root->AddCommand(std::move(raw));

        auto strict = std::make_unique<cli::Command>();
        strict->use = "strict";
        strict->shortDesc = "Takes no arguments";
        strict->args = cli::NoArgs;
        strict->run = Recorder("strict");
        root->AddCommand(std::move(strict));
    }

    // Each call builds a new group and bumps alphaBuilds; it also repoints `add` at the new add
    // command, so after a second build the pointer refers to the newest copy.
    std::unique_ptr<cli::Command> NewAlpha() {
        ++alphaBuilds;
        auto alpha = std::make_unique<cli::Command>();
        alpha->use = "alpha";
        alpha->shortDesc = "Alpha group";
        alpha->longDesc = "Alpha long.";
        alpha->run = Recorder("alpha");
        // The shorthand -s here and add's -s for --skip live in different commands' flag sets.
        alpha->Flags().Bool("skeleton", "s", false, "Output the template");

        auto addCmd = std::make_unique<cli::Command>();
        addCmd->use = "add";
        addCmd->shortDesc = "Adds a thing";
        // Logs before returning, so events show the pre-run step even when preRunError makes it
        // fail.
        addCmd->preRun = [this](cli::Command&, const cli::Args&) -> util::Status {
            events.push_back("prerun add");
            return preRunError;
        };
        addCmd->run = Recorder("add");
        auto& fl = addCmd->Flags();
        // String returns the new Flag by reference, which is how the required mark is set on it.
        fl.String("name", "", "", "Name of it").required = true;
        fl.String("address", "", "", "Address").required = true;
        fl.Bool("skip", "s", false, "Skip it");
        // A boolean with default true; the help tests expect "(default true)" in its usage line.
        fl.Bool("force", "", true, "Force it");
        fl.Int64("count", "c", 3, "How many");
        fl.Int64("retries", "", 0, "Retries");
        fl.StringSlice("tags", "", {}, "Tags");
        // A default element containing a space checks how list defaults render: "[a,b c]" in help.
        fl.StringSlice("labels", "", {"a", "b c"}, "Labels");
        // The quote in the default and the newline in the usage text test escaping and the
        // continuation line in help output.
        fl.String("mode", "", "fa\"st", "Mode\nsecond line");
        // Hidden flags are left out of the usage text, so --secret never appears in kAddUsage.
        fl.String("secret", "", "hidden default", "Secret").hidden = true;
        // AddCommand returns a reference to the command it now holds; its address is what tests
        // reach through `add`.
        add = &alpha->AddCommand(std::move(addCmd));

        auto list = std::make_unique<cli::Command>();
        list->use = "list";
        list->shortDesc = "Lists things";
        list->run = Recorder("list");
        alpha->AddCommand(std::move(list));
        return alpha;
    }

    // Always runs with empty standard input.
    RunResult Run(const std::vector<std::string>& args) { return RunLine(*root, args); }
};

}  // namespace clitest
