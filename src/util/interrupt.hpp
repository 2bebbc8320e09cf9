// What an interrupted run says before it ends.
//
// A command that changes things on a server in several steps (create, upload, wait, activate)
// keeps an InterruptReport alive while it runs and updates its text after each step: what the
// run has created so far, in what state, and the command that removes it. When SIGINT, SIGTERM
// or SIGHUP arrives meanwhile, the handler ends the open line of a progress bar on standard
// error, writes the current text there, and ends the process by the same signal with its
// default action, so that the caller sees the run killed by that signal as if it had not been
// caught. A signal the process was started with ignored (nohup, a background job) stays
// ignored.
//
// The handler never blocks for long: it writes only what standard error takes within a second
// (a full pipe that nobody reads gets nothing), and it first puts the default actions back and
// unblocks the three signals, so that a second one ends the run at once.
//
// Signal handlers are process-wide, so this is process-wide state: one report at a time. The
// handler only reads a buffer prepared beforehand and calls poll(2), write(2), clock_gettime(2),
// sigaction(2), sigprocmask(2) and raise(3), all safe in a signal handler.
#pragma once

#include <string_view>

namespace util {

class InterruptReport {
  public:
    InterruptReport();
    ~InterruptReport();
    InterruptReport(const InterruptReport&) = delete;
    InterruptReport& operator=(const InterruptReport&) = delete;

    // The text written on standard error when a signal ends the run (cut at 16 KiB); empty
    // writes nothing.
    void Set(std::string_view text);
};

// Tells the handler whether a partial line (a progress bar being drawn) stands on standard
// error; if so it writes a line break before its text.
void SetStderrLineOpen(bool open);

}  // namespace util
