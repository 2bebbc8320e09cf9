// What a deploying command (quickdeploy, version create) has left on the server so far.
//
// Such a command creates things in steps (an application, a version, an upload, a wait, an
// activation) and updates its report after each: what exists now, in what state, and the
// command that removes it. The report is said on standard error
//   - when SIGINT, SIGTERM or SIGHUP ends the run midway (util::InterruptReport: the run then
//     ends by that signal), and
//   - when the run went on after standard output was closed or failed, so that the user learns
//     what the deploy did although its records were lost.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "cli/flags.hpp"
#include "util/interrupt.hpp"

namespace cmdcommon {

// " --server NAME --config FILE" for the flags given on the command line (each value quoted
// for a POSIX shell when it is not a plain word), so that a suggested command reaches the same
// server through the same registry; empty when neither was given.
std::string TargetArguments(const cli::FlagSet& flags);

class DeployReport {
  public:
    // An inactive report (a dry run, which creates nothing) says nothing and catches no signal.
    explicit DeployReport(bool active);

    // What the run has left so far, and the command that removes it.
    void Update(const std::string& what, const std::string& removeCommand);

    // At the end of the run: when output to `out` failed along the way, says on `err` that the
    // deploy went on and what it left.
    void Finish(std::ostream& out, std::ostream& err) const;

  private:
    std::string text(const std::string& lead) const;

    std::optional<util::InterruptReport> signals_;
    std::string what_;
    std::string remove_;
};

}  // namespace cmdcommon
