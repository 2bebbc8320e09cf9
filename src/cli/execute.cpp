// Running a command line: the built-in `help` command, flag parsing, help requests, the
// initialisation hooks and the steps of the command found, and the report of framework errors.
#include <algorithm>

#include "cli/command.hpp"
#include "cli/complete.hpp"
#include "cli/textconv.hpp"

namespace cli {

class Dispatcher {
  public:
    // Adds the `help` and `completion` commands and the hidden completion callback below a root
    // with subcommands, and gives every command of the tree its persistent flags and its help
    // flag.
    static void Prepare(Command& root) {
        if (root.HasSubCommands() && !root.helpCommand_) {
            root.helpCommand_ = &root.AddCommand(NewHelpCommand(root));
            root.AddCommand(NewCompletionCommand(root));
            root.AddCommand(NewCompleteCommand());
        }
        root.prepareHelpFlags();
    }

    // What a run of one command came to.
    struct StepResult {
        bool showHelp = false;
        util::Status error;
        Outcome outcome = {};
    };

    static StepResult Run(Command& cmd, const Args& line) {
        Args positional = line;
        if (!cmd.disableFlagParsing) {
            auto parsed = cmd.flags_.Parse(line);
            if (!parsed) return {false, parsed.error()};
            positional = std::move(parsed).value();
            auto help = cmd.flags_.GetBool("help");
            if (help.ok() && *help) return {true, {}};
        }
        if (!cmd.Runnable()) return {true, {}};
        // A command that reads the rest of the line itself takes it as it stands; any other
        // command takes positional arguments only when it says which.
        if (cmd.args) {
            if (auto err = cmd.args(cmd, positional)) return {false, err};
        } else if (!cmd.disableFlagParsing) {
            if (auto err = NoArgs(cmd, positional)) return {false, err};
        }
        if (!cmd.skipInitHooks) {
            for (const auto& hook : cmd.Root()->hooks_) hook();
        }
        if (cmd.preRun) {
            if (auto err = cmd.preRun(cmd, positional)) return {false, err};
        }
        if (auto err = CheckRequired(cmd)) return {false, err};
        if (cmd.runE) {
            if (auto err = cmd.runE(cmd, positional)) return {false, err};
        } else if (cmd.runOutcome) {
            return {false, {}, cmd.runOutcome(cmd, positional)};
        } else {
            cmd.run(cmd, positional);
        }
        return {};
    }

    static Outcome Execute(Command& top, const Args& args, util::Streams& io) {
        // The streams are those of this run only.
        struct StreamsScope {
            Command& cmd;
            ~StreamsScope() { cmd.streams_ = nullptr; }
        } scope{top};
        top.streams_ = &io;

        Prepare(top);
        Command::FindResult found = top.Find(args);
        if (found.error) {
            throw util::ExitRequest{kUsageErrorStatus,
                                    "Error: " + found.error->message + "\nRun '" +
                                        found.command->CommandPath() + " --help' for usage.\n"};
        }
        Command& cmd = *found.command;
        StepResult result = Run(cmd, found.args);
        if (result.showHelp) {
            io.out << cmd.HelpString();
        } else if (result.error) {
            throw util::ExitRequest{kUsageErrorStatus, "Error: " + result.error->message + "\n" +
                                                           cmd.UsageString() + "\n"};
        }
        return std::move(result.outcome);
    }

  private:
    static util::Status CheckRequired(Command& cmd) {
        std::vector<std::string> missing;
        for (const Flag* f : cmd.flags_.Sorted()) {
            if (f->required && !f->changed) missing.push_back(f->name);
        }
        if (missing.empty()) return {};
        std::string names;
        for (const auto& name : missing) names += (names.empty() ? "" : "\", \"") + name;
        return util::Error{"required flag(s) \"" + names + "\" not set"};
    }

    static std::unique_ptr<Command> NewHelpCommand(Command& root) {
        auto help = std::make_unique<Command>();
        help->use = "help [command]";
        help->shortDesc = "Help about any command";
        help->longDesc = "Help provides help for any command in the application.\nSimply type " +
                         root.Name() + " help [path to command] for full details.";
        // The rest of the line is the path of a command; one with a word that names no command
        // is a usage error like a mistyped command.
        help->args = ArbitraryArgs;
        help->run = [](Command& self, const Args& args) {
            Command* top = self.Root();
            Command::FindResult found = top->Find(args);
            if (!found.command || found.error || !found.args.empty()) {
                throw util::ExitRequest{
                    kUsageErrorStatus,
                    "Unknown help topic " + QuoteWords(args) + "\n" + top->UsageString()};
            }
            self.Out() << found.command->HelpString();
        };
        // `help config li<Tab>` completes the command path like the command line itself.
        help->completeArgs = [](Command& self, const Args& args, const std::string& toComplete) {
            Completions c;
            Command::FindResult found = self.Root()->Find(args);
            if (found.error || !found.command || !found.args.empty()) return c;
            for (const auto& child : found.command->Summaries()) {
                if (child->hidden || !(child->IsListed() || child->Name() == "help")) continue;
                if (child->Name().rfind(toComplete, 0) == 0) {
                    c.candidates.push_back(child->Name() + "\t" + child->shortDesc);
                }
            }
            return c;
        };
        return help;
    }
};

Outcome Execute(Command& root, const Args& args, util::Streams io) {
    return Dispatcher::Execute(*root.Root(), args, io);
}

}  // namespace cli
