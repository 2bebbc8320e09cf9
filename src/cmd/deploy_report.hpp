// What a deploying command (quickdeploy, version create) has left on the server so far: the
// run's account of what it created, server by server.
//
// Such a command creates things in steps (an application, a version, an upload, a wait, an
// activation) and updates its account before and after each request. What a request did is
// known only from its answer: a success created it, a failed answer created nothing, and a
// request that got no answer (interrupted in flight, a transfer that stalled) may or may not
// have acted. The account holds, for each thing that may exist because of this run, what it is,
// in what state, and what to do about it: the command that removes it when the run created it
// (or generated its name, so it cannot have existed before), else the command that shows
// whether it exists. Nothing is listed for a request the server refused.
//
// The account is said on standard error
//   - when SIGINT, SIGTERM or SIGHUP ends the run midway (util::InterruptReport: the run then
//     ends by that signal),
//   - when the run ends short of success (an error, a failed answer, a wait that gave up), after
//     its error, and when a fan-out fell short on some server,
//   - when the run went on after standard output was closed or failed, so that the user learns
//     what the deploy did although its records were lost.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/flags.hpp"
#include "util/error.hpp"
#include "util/interrupt.hpp"

namespace cmdcommon {

// Flags and their values of a suggested command, in order ({"--name", "demo"}).
using FlagWords = std::vector<std::pair<std::string, std::string>>;

// {"--server", NAME, "--config", FILE} for the flags given on the command line, so that a
// suggested command reaches the same server through the same registry; empty when neither was
// given.
FlagWords TargetWords(const cli::FlagSet& flags);
// The words that reach `server` of a fan-out: "--server" with its name, and "--config" when
// given.
FlagWords ServerWords(const cli::FlagSet& flags, const std::string& server);

// `value` as one word of a suggested command (util::PortableShellWord); absent when no form is
// read alike by every shell, or when the value would not show as itself on a terminal (control
// characters, invalid UTF-8, a name too long to show).
std::optional<std::string> HintWord(const std::string& value);
// " --flag value" for each of `flags`; absent when a value has no HintWord.
std::optional<std::string> HintFlags(const FlagWords& flags);
// The values of `flags` as the user must type them when no command can carry them: each flag
// with its value escaped in double quotes, separated by commas.
std::string EscapedFlags(const FlagWords& flags);

// One thing that may exist because of the run.
struct Left {
    enum class Advice {
        Remove,  // this run created it: the command removes it
        Check,   // it may have been created, or may have existed before: the command shows it
    };
    std::string what;  // what it is and in what state: one sentence, without line end
    Advice advice = Advice::Remove;
    std::string command;  // "vrx-client version delete"
    FlagWords flags;      // the command's flags, the target's included
};

class DeployReport {
  public:
    // An inactive report (a dry run, which creates nothing) says nothing and catches no signal.
    explicit DeployReport(bool active);

    // Sets what the run has left under `key` (one key per server, or per thing): replaces the
    // entry of that key, else adds one after the others.
    void Set(const std::string& key, Left entry);
    // Nothing is left under `key` (the server refused the request, or the thing was removed).
    void Remove(const std::string& key);

    // The account after `lead`: the first entry on the lead's line, each with its advice; empty
    // when nothing is left.
    std::string Text(const std::string& lead) const;

    // The run ends short of success by `exit`: the account follows the error it writes.
    void AddTo(util::ExitRequest& exit) const;
    // A fan-out ended short of success on some server, although the run went on to its end
    // (which is then a failure, exit status 1).
    void FellShort(std::ostream& err) const;
    // At the end of the run: when output to `out` failed along the way, says on `err` that the
    // deploy went on and what it left.
    void Finish(std::ostream& out, std::ostream& err) const;

  private:
    void publish();

    std::optional<util::InterruptReport> signals_;
    std::vector<std::pair<std::string, Left>> entries_;
};

}  // namespace cmdcommon
