// The interrupt report, in child processes: each child installs a report with its standard error
// on a pipe of the test's, and the test signals it and looks at how it died and what it wrote.
#include "util/interrupt.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Far beyond what the handler may take: a child still alive then is stuck, and is killed.
constexpr auto kMaxLife = 20s;

struct Child {
    pid_t pid = -1;
    int stderrRead = -1;  // the other end of the child's standard error
};

// How a child ended: the signal that killed it, 0 when it exited, -1 when it had to be killed.
struct Death {
    int signal = -1;
    std::string err;  // what it wrote on standard error
};

// Starts a child whose standard error is a pipe (filled up first when `fullStderr`, and then
// never read until the child is gone) and that waits for signals with a report of `report`.
// Returns once the report is in place.
Child Start(const std::string& report, bool fullStderr, bool lineOpen = false) {
    int err[2], ready[2];
    if (::pipe(err) != 0 || ::pipe(ready) != 0) return {};
    if (fullStderr) {
        // Fill the pipe through a non-blocking description of it, then make it blocking again:
        // the child inherits a pipe on which any write would wait for ever.
        ::fcntl(err[1], F_SETFL, O_NONBLOCK);
        const std::string block(4096, 'f');
        while (::write(err[1], block.data(), block.size()) > 0) {
        }
        ::write(err[1], "f", 1);  // the last byte that fits, if any
        ::fcntl(err[1], F_SETFL, 0);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[0]);
        ::close(ready[0]);
        util::InterruptReport guard;
        guard.Set(report);
        util::SetStderrLineOpen(lineOpen);
        (void)!::write(ready[1], "r", 1);
        for (;;) ::pause();
    }
    ::close(err[1]);
    ::close(ready[1]);
    char c = 0;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
    return {pid, err[0]};
}

// Waits for the child to end (killing it after kMaxLife) and collects what it wrote.
Death Await(const Child& child) {
    Death d;
    int status = 0;
    const auto giveUp = std::chrono::steady_clock::now() + kMaxLife;
    while (::waitpid(child.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, &status, 0);
            ::close(child.stderrRead);
            return d;
        }
        std::this_thread::sleep_for(10ms);
    }
    d.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    char buf[65536];
    ::fcntl(child.stderrRead, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = ::read(child.stderrRead, buf, sizeof buf)) > 0;) d.err.append(buf, n);
    ::close(child.stderrRead);
    return d;
}

TEST(InterruptReport, WritesTheReportAndDiesOfTheSignal) {
    // 16 KiB: more than a pipe takes in one write, less than it holds.
    const std::string big(16 * 1024, 'r');
    struct Case {
        int signal;
        std::string report;
        bool lineOpen;
        std::string written;
    };
    const Case cases[] = {
        {SIGINT, "Interrupted. Application shop was created.\n", false,
         "Interrupted. Application shop was created.\n"},
        {SIGTERM, "left\n", true, "\nleft\n"},
        {SIGHUP, big, false, big},
    };
    for (const Case& c : cases) {
        Child child = Start(c.report, false, c.lineOpen);
        ASSERT_GT(child.pid, 0);
        ::kill(child.pid, c.signal);
        Death d = Await(child);
        EXPECT_EQ(d.signal, c.signal) << strsignal(c.signal);
        EXPECT_EQ(d.err, c.written) << strsignal(c.signal);
    }
}

// A standard error that nobody reads must not keep the run alive: the handler gives up on the
// report and the signal still ends the run.
TEST(InterruptReport, FullStandardErrorDoesNotHoldTheRun) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        Child child = Start("Interrupted. Version v1 was created.\n", true, true);
        ASSERT_GT(child.pid, 0);
        ::kill(child.pid, sig);
        Death d = Await(child);
        EXPECT_EQ(d.signal, sig) << strsignal(sig) << ": the handler blocked";
    }
}

// While the handler still tries to write its report, a second signal ends the run at once, by
// that signal. (With both left pending until the handler ends, the lower-numbered SIGHUP would
// be the one that kills.)
TEST(InterruptReport, SecondSignalEndsTheRunAtOnce) {
    Child child = Start("Interrupted.\n", true);
    ASSERT_GT(child.pid, 0);
    ::kill(child.pid, SIGHUP);
    std::this_thread::sleep_for(100ms);  // inside the handler's wait for room on the pipe
    ::kill(child.pid, SIGTERM);
    Death d = Await(child);
    EXPECT_EQ(d.signal, SIGTERM);
}

}  // namespace
