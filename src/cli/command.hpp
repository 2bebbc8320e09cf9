// Nested commands with use lines, descriptions, pre-run and run steps, flags, generated help, and
// the dispatcher that runs a command line. The framework knows nothing about this tool's
// commands; it fixes the conventions its users rely on (help layout, error texts,
// exit statuses).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/flags.hpp"
#include "util/error.hpp"
#include "util/streams.hpp"

namespace cli {

class Command;
using Args = std::vector<std::string>;
// How a run step ended: the run's exit status, and the text the run ends with on standard error
// (an "Error: ..." line, an account of what a deploy left), written by whoever ends the process.
// Status 0 and no text: the step succeeded.
struct Outcome {
    int status = 0;
    std::string errText;
};

// A run step of the framework's own commands. Failures end the run by throwing
// util::ExitRequest.
using RunFn = std::function<void(Command&, const Args&)>;
// A run step that returns how it ended; the framework ends the run with that outcome.
using OutcomeFn = std::function<Outcome(Command&, const Args&)>;
// A pre-run step, argument validator or error-returning run step: an error is a usage error,
// reported by the framework ("Error: <text>" and the usage on standard error, exit status
// kUsageErrorStatus).
using CheckFn = std::function<util::Status(Command&, const Args&)>;

// The exit status of a run that ended with a usage error: an unknown command or flag, a flag
// value that does not parse, a positional argument the command does not take, a missing
// required flag, or an error of a pre-run step. Scripts tell it apart from a failure of the
// command itself (status 1).
inline constexpr int kUsageErrorStatus = 2;

// What the shell does with the candidates of a completion, as bits (see cli/complete.hpp).
enum Directive : unsigned {
    kDirectiveDefault = 0,        // offer the candidates; with none, complete file names
    kDirectiveError = 1,          // something went wrong: complete nothing
    kDirectiveNoSpace = 2,        // no blank after the completed word
    kDirectiveNoFileComp = 4,     // with no candidate, do not fall back to file names
    kDirectiveFilterFileExt = 8,  // the candidates are file extensions ("yaml", without the dot):
                                  // complete the names of files with one of them, and folders
    kDirectiveFilterDirs = 16,    // complete folder names only
    kDirectiveKeepOrder = 32,     // keep the candidates in the order given instead of sorting
};

// Candidates for one word of a command line, and the directive.
struct Completions {
    // "value" or "value\tdescription".
    std::vector<std::string> candidates;
    unsigned directive = kDirectiveNoFileComp;
};

// Lists the values a flag or a positional argument can take. `cmd` is the command the line names,
// its flags already parsed from the words typed before the one being completed (so a completion
// can read them); `args` are the positional arguments typed so far; `toComplete` is the word (or,
// for "--flag=value", the value) being completed. The candidates need not match `toComplete`:
// those that do not are dropped unless the directive asks for file extensions or folders. A
// completion function runs on every Tab press: it must never print, fail or take long.
using CompletionFn =
    std::function<Completions(Command& cmd, const Args& args, const std::string& toComplete)>;

class Command {
  public:
    Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    std::string use;        // name, optionally followed by an argument hint
    std::string shortDesc;  // one line, shown in command lists
    std::string longDesc;   // top of the command's own help
    bool hidden = false;
    // With `hidden`: a command that users are still pointed to (a printed hint names it). It
    // stays out of help and completion lists, but has a manual page, which the page of the root
    // lists.
    bool pageWhenHidden = false;
    std::vector<std::string> aliases;

    CheckFn preRun;        // optional
    RunFn run;             // optional; a command with `run`, `runOutcome` or `runE` is runnable
    OutcomeFn runOutcome;  // optional run step that returns its outcome
    CheckFn runE;          // optional run step with an error result (reported like a pre-run error)
    // Validator of positional arguments (runs before the hooks). Without one, the command takes
    // none: a word that is neither a flag nor a flag's value is refused as an unknown command.
    CheckFn args;
    // When set, nothing on the command line after the command's name is read as a flag: the run
    // step receives the rest of the line as it stands (for commands that take a command line).
    bool disableFlagParsing = false;
    // When set, the initialisation hooks do not run before this command (for commands that must
    // not touch the program's state, such as the completion callback).
    bool skipInitHooks = false;
    // Completion of the positional arguments (optional). Without it, a command with subcommands
    // offers their names as its first argument, and no command offers anything else.
    CompletionFn completeArgs;

    Command& AddCommand(std::unique_ptr<Command> child);
    // Adds a subcommand that is built only when something needs more of it than `summary` holds
    // (its use line, short description, aliases and hidden mark): a command line that walks into
    // it, its help, its flags or its own subcommands. Building only the part of a large tree that
    // a run uses keeps the start-up of every command short. `build` returns the whole command,
    // with the same use line, short description, aliases and hidden mark as `summary`; such a
    // subcommand counts as listed unless it is hidden.
    Command& AddLazyCommand(std::unique_ptr<Command> summary,
                            std::function<std::unique_ptr<Command>()> build);

    std::string Name() const;         // first word of the use line
    std::string CommandPath() const;  // names from the root, separated by blanks
    Command* Parent() const { return parent_; }
    Command* Root();
    // The subcommands, each built in full.
    const std::vector<std::unique_ptr<Command>>& Commands() const;
    // The subcommands as they stand, for lists of names and descriptions: one added with
    // AddLazyCommand that nothing has needed yet is still only its summary.
    const std::vector<std::unique_ptr<Command>>& Summaries() const { return children_; }
    bool Runnable() const {
        return static_cast<bool>(run) || static_cast<bool>(runOutcome) || static_cast<bool>(runE);
    }
    bool HasListedSubCommands() const;
    bool HasSubCommands() const { return !children_.empty(); }
    // Whether the command is listed among its parent's commands: not hidden, not the `help`
    // command, and runnable or with listed subcommands of its own.
    bool IsListed() const;

    // The result of walking a command line down the tree (see Find).
    struct FindResult {
        Command* command = nullptr;  // the command found (also set when `error` is)
        Args args;                   // the line without the names of the commands walked
        util::Status error;          // a word that names no subcommand of the command found
    };
    // Walks `args` from this command: every word that is not a flag (nor a flag's value) names a
    // subcommand of the current command, until a word names none or a lone "--" comes. A word
    // that names no subcommand of a command that has subcommands (and declares no positional
    // arguments) is an unknown command: "unknown command \"<word>\" for \"<command path>\"",
    // followed by the names close to it ("\n\nDid you mean this?\n\t<name>\n...").
    FindResult Find(const Args& args);

    // The flags this command parses: its own flags (persistent ones included) and, once the
    // command line has been parsed, the persistent flags of its ancestors.
    FlagSet& Flags() { return flags_; }
    // Flags that this command defines and shares with its descendants.
    FlagSet& PersistentFlags() { return persistent_; }

    // Functions run before a runnable command's own steps (registered on the root).
    void OnInitialize(std::function<void()> hook);

    // Registers how the values of the flag `flagName` are completed, for this command and every
    // command below it that has a flag of that name (a registration nearer the command wins).
    void RegisterFlagCompletion(const std::string& flagName, CompletionFn fn);
    // The completion of the flag `flagName` registered on this command or the nearest ancestor;
    // null when there is none.
    const CompletionFn* FlagCompletion(const std::string& flagName) const;

    // The name or alias by which the last command line walked to this command (its name before).
    std::string CalledAs() const { return calledAs_.empty() ? Name() : calledAs_; }

    // Streams of the current run (those passed to Execute).
    std::istream& In();
    std::ostream& Out();
    std::ostream& Err();
    // Which of those streams are terminals (none outside a run).
    util::Terminals Terminals();

    std::string UsageString();  // the usage text
    std::string HelpString();   // description, blank line, usage text
    // The parent's command path and the use line, with " [flags]" when there is a visible flag.
    std::string UseLine();
    // Flags shown under "Flags:": the command's own (its persistent ones and help included).
    std::vector<Flag*> LocalFlags();
    // Flags shown under "Global Flags:": the persistent flags of its ancestors that no local flag
    // shadows.
    std::vector<Flag*> InheritedFlags();

  private:
    friend class Dispatcher;
    // Adds the persistent flags of this command and of its ancestors to Flags().
    void mergePersistentFlags();
    // Adds the boolean `help` flag ("-h" unless that shorthand is taken) if there is none.
    void ensureHelpFlag();
    bool isHelpCommand() const { return parent_ && parent_->helpCommand_ == this; }
    Command* findChild(const std::string& name) const;
    // Gives every built command of the tree below (this one included) its help flag, and marks
    // the tree so that subcommands built later get theirs when they are built.
    void prepareHelpFlags();
    // The subcommand at `index`, built in full if it was only a summary.
    Command* builtChild(std::size_t index) const;

    Command* parent_ = nullptr;
    Command* helpCommand_ = nullptr;  // the `help` command added below this root
    // Mutable: building a summarised subcommand on first use changes no observable state.
    mutable std::vector<std::unique_ptr<Command>> children_;
    // Set on a summary added with AddLazyCommand: builds the whole command.
    std::function<std::unique_ptr<Command>()> build_;
    bool helpPrepared_ = false;  // on the root, once prepareHelpFlags ran
    FlagSet flags_;
    FlagSet persistent_;
    std::vector<std::function<void()>> hooks_;
    std::map<std::string, CompletionFn> flagCompletions_;
    std::string calledAs_;
    util::Streams* streams_ = nullptr;  // set on the root by Execute
};

// An argument validator for commands that take no positional arguments: refuses the first one
// with "unknown command \"<arg>\" for \"<command path>\"". A command without a validator of
// its own is checked with it.
util::Status NoArgs(Command& cmd, const Args& args);
// An argument validator for commands that take any positional arguments.
util::Status ArbitraryArgs(Command& cmd, const Args& args);

// The word printed after a flag's name in help: "string", "int", "strings", or nothing for a
// boolean.
std::string FlagTypeWord(const Flag& f);
// " (<defaultText>)" when the flag has one; else " (default <value>)" when the flag's default is
// not the zero value of its type, else "".
std::string FlagDefaultNote(const Flag& f);

// Runs the command line `args` (without the program name) on the tree below `root`: adds the
// `help` command, finds the command, parses flags, prints help, runs the hooks and the steps.
// Returns the outcome of the command's run step (status 0 and no text for help, and for a run
// step without outcome that returned). A usage error ends the run by throwing util::ExitRequest
// with kUsageErrorStatus and the report ("Error: <text>" and the usage, or for an unknown command
// the line that points to --help) as its text for standard error; a `run` step of the
// framework's own commands may end the run that way too. Both propagate to the caller.
Outcome Execute(Command& root, const Args& args, util::Streams io);

}  // namespace cli
