// Standard output that notices failed writes, and the report of an interrupted run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>

#include "util/fd_stream.hpp"
#include "util/interrupt.hpp"

namespace {

// Owns both ends of one pipe. Each Close method sets its end to -1 after closing, so the
// destructor, or a second call, never closes that number again. O_CLOEXEC only affects exec;
// forked children still inherit both ends.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    void CloseRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void CloseWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
    // Everything readable now, without waiting for more.
    std::string Available() const {
        std::string out;
        // The read end is made non-blocking so the loop stops at an empty pipe instead of waiting,
        // because the test's own write end stays open and a blocking read would never see end of
        // file. The old flags are put back afterwards.
        const int flags = ::fcntl(read, F_GETFL);
        ::fcntl(read, F_SETFL, flags | O_NONBLOCK);
        char buf[65536];
        ssize_t n;
        while ((n = ::read(read, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<std::size_t>(n));
        ::fcntl(read, F_SETFL, flags);
        return out;
    }
};

// Available is called after each insertion, so the test passes only if FdOStream writes every
// output operation through to the descriptor at once rather than holding it in a buffer.
TEST(FdOStream, EachOutputOperationReachesTheReaderAtOnce) {
    Pipe p;
    util::FdOStream out(p.write);
    out << "\tStatus: Pending..."
        << "\n";
    EXPECT_EQ(p.Available(), "\tStatus: Pending...\n");
    out << 'x';
    EXPECT_EQ(p.Available(), "x");
    EXPECT_EQ(out.WriteError(), 0);
    EXPECT_FALSE(util::OutputFailed(out));
}

TEST(FdOStream, LargeBlocksArriveWholeAndInOrder) {
    Pipe p;
    std::string big(200 * 1024, 'a');
    // A digit every 97 bytes, for example '7' at offset 97 and '4' at offset 194, makes a lost,
    // doubled or reordered chunk change the compared string.
    for (std::size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>('0' + i % 10);
    std::string got;
    // A child reads while the parent writes more than the pipe holds.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        util::FdOStream out(p.write);
        out << "head" << big << "tail";
        ::_exit(out.WriteError() == 0 ? 0 : 1);
    }
    // The parent closes its copy of the write end first. Otherwise its read loop would never get
    // end of file after the child exits.
    p.CloseWrite();
    char buf[65536];
    ssize_t n;
    while ((n = ::read(p.read, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(got, "head" + big + "tail");
}

struct FailureCase {
    const char* name;
    int (*open)();  // the descriptor standard output stands for
    std::string text;
};

int OpenFull() { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); }
// Returns a number that was just closed, so writes to it fail with EBADF. This is why the loop
// below does not close it a second time.
int ClosedDescriptor() {
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::close(fd);
    return fd;
}
// Only the write end is returned and the read end is already closed, so with SIGPIPE ignored every
// write fails with EPIPE.
int ReaderGone() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    ::close(fds[0]);
    return fds[1];
}

TEST(FdOStream, AFailedWriteIsRememberedAndReported) {
    // With SIGPIPE ignored (as the program does), a write to a pipe without reader fails with
    // EPIPE instead of killing the process.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old), 0);
    const FailureCase cases[] = {
        {"full disk", OpenFull, "write standard output: no space left on device"},
        {"closed descriptor", ClosedDescriptor, "write standard output: bad file descriptor"},
        {"reader gone", ReaderGone, "write standard output: broken pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = c.open();
        {
            // The stream lives in its own block, so it is destroyed before the loop closes the
            // descriptor.
            util::FdOStream out(fd);
            out << "[{\"name\":\"demo\"}]\n";
            EXPECT_TRUE(util::OutputFailed(out));
            // A write after the failure must not replace the remembered error. The message checked
            // next is still the one from the first failed write.
            out << "more output is dropped\n";
            EXPECT_EQ(util::StdoutWriteFailure(out), c.text);
        }
        if (c.open != ClosedDescriptor) ::close(fd);
    }
    ::sigaction(SIGPIPE, &old, nullptr);
}

// For a stream that is not an FdOStream, StdoutWriteFailure gives an empty string and OutputFailed
// gives false.
TEST(FdOStream, OtherStreamsReportNoWriteFailure) {
    std::ostringstream s;
    s << "text";
    EXPECT_EQ(util::StdoutWriteFailure(s), "");
    EXPECT_FALSE(util::OutputFailed(s));
}

// Runs `body` in a child whose standard error is a pipe; returns the wait status and what the
// child wrote there.
std::pair<int, std::string> InChild(void (*body)()) {
    Pipe p;
    pid_t child = ::fork();
    // The child puts the pipe on its standard error and leaves with _exit, so the test's
    // destructors and exit handlers never run twice. If the body dies of a signal first, the
    // status shows that signal.
    if (child == 0) {
        ::dup2(p.write, STDERR_FILENO);
        body();
        ::_exit(0);
    }
    p.CloseWrite();
    std::string err;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(p.read, buf, sizeof buf)) > 0) err.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(child, &status, 0);
    return {status, err};
}

TEST(InterruptReport, WritesTheLatestTextAndDiesOfTheSameSignal) {
    struct Case {
        int sig;
        void (*body)();
        std::string err;
    };
    // The cases show three rules. Set replaces the earlier text, so only the latest is written. An
    // open line gets a line break before the report. A report that was never Set writes nothing,
    // yet the child still dies of the signal.
    const Case cases[] = {
        {SIGINT,
         [] {
             util::InterruptReport report;
             report.Set("first\n");
             report.Set("Application demo was created.\n");
             ::raise(SIGINT);
         },
         "Application demo was created.\n"},
        {SIGTERM,
         [] {
             util::InterruptReport report;
             util::SetStderrLineOpen(true);  // a progress bar's line stands open
             report.Set("uploading\n");
             ::raise(SIGTERM);
         },
         "\nuploading\n"},
        {SIGHUP,
         [] {
             util::InterruptReport report;
             ::raise(SIGHUP);  // nothing created yet: nothing to say
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sig);
        auto [status, err] = InChild(c.body);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.sig);
        EXPECT_EQ(err, c.err);
    }
}

TEST(InterruptReport, LeavesIgnoredSignalsIgnoredAndRestoresHandlers) {
    // A signal that was ignored before the report stays ignored, so raise returns and the child
    // reaches _exit(7) without writing anything.
    auto [ignored, err1] = InChild([] {
        ::signal(SIGHUP, SIG_IGN);  // as under nohup
        util::InterruptReport report;
        report.Set("report\n");
        ::raise(SIGHUP);
        ::_exit(7);
    });
    ASSERT_TRUE(WIFEXITED(ignored));
    EXPECT_EQ(WEXITSTATUS(ignored), 7);
    EXPECT_EQ(err1, "");

    // Once both reports are gone, the default action is back in place, so SIGINT kills the child
    // and nothing is written.
    auto [restored, err2] = InChild([] {
        {
            util::InterruptReport outer;
            outer.Set("outer\n");
            { util::InterruptReport inner; }
        }
        ::raise(SIGINT);  // after the report: the default action, nothing written
    });
    ASSERT_TRUE(WIFSIGNALED(restored));
    EXPECT_EQ(WTERMSIG(restored), SIGINT);
    EXPECT_EQ(err2, "");
}

TEST(InterruptReport, AnInnerReportKeepsTheHandlerOfTheOuterOne) {
    // Destroying the inner report must leave the outer one's handler in place, so the text Set
    // afterwards on the outer report is still written.
    auto [status, err] = InChild([] {
        util::InterruptReport outer;
        { util::InterruptReport inner; }
        outer.Set("still reported\n");
        ::raise(SIGTERM);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(err, "still reported\n");
}

}  // namespace
