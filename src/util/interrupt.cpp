#include "util/interrupt.hpp"

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace util {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kMaxReport = 16 * 1024;
// The longest the handler spends writing its report. A reader that takes nothing meanwhile (a
// full pipe nobody reads, a terminal held with Ctrl-S) gets what fitted, and the run ends.
constexpr long kReportWriteMs = 1000;

// Two buffers: Set fills the one the handler is not reading and then publishes it.
struct ReportBuffers {
    char text[2][kMaxReport];
    std::size_t size[2];
};
ReportBuffers buffers;
std::atomic<int> published{0};
std::atomic<bool> lineOpen{false};
int depth = 0;  // reports alive (on the main thread); the outermost installs the handler
struct sigaction previous[3];
bool replaced[3];

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

long MillisecondsUntil(const timespec& deadline) {
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
    return (deadline.tv_sec - now.tv_sec) * 1000L + (deadline.tv_nsec - now.tv_nsec) / 1000000L;
}

// Writes what standard error takes before `deadline`, and never waits past it in a write that
// cannot go on: each write follows a poll that found room and is at most PIPE_BUF bytes, which a
// pipe with room takes whole at once. A reader that went away ends the writing.
void WriteBounded(const char* data, std::size_t size, const timespec& deadline) {
    while (size > 0) {
        const long left = MillisecondsUntil(deadline);
        if (left <= 0) return;
        pollfd fd{STDERR_FILENO, POLLOUT, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
        const std::size_t chunk = size < PIPE_BUF ? size : PIPE_BUF;
        const ssize_t n = ::write(STDERR_FILENO, data, chunk);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

extern "C" void OnInterrupt(int sig) {
    const int saved = errno;
    // From here on each of the signals has its default action again, and none is blocked: a
    // second one ends the run at once, even while the report is being written.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigset_t caught;
    sigemptyset(&caught);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (!replaced[i] && kSignals[i] != sig) continue;  // an ignored signal stays ignored
        ::sigaction(kSignals[i], &dfl, nullptr);
        sigaddset(&caught, kSignals[i]);
    }
    ::sigprocmask(SIG_UNBLOCK, &caught, nullptr);

    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += kReportWriteMs / 1000;
    deadline.tv_nsec += (kReportWriteMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    if (lineOpen.load()) WriteBounded("\n", 1, deadline);
    const int i = published.load();
    WriteBounded(buffers.text[i], buffers.size[i], deadline);
    // Die of the same signal, by its default action.
    ::raise(sig);
    errno = saved;
}

}  // namespace

InterruptReport::InterruptReport() {
    if (depth++ > 0) return;  // an inner report shares the handler and the text
    buffers.size[0] = buffers.size[1] = 0;
    published.store(0);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // The others wait until the handler has put the default actions back; then they end the run.
    for (int sig : kSignals) sigaddset(&action.sa_mask, sig);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        replaced[i] = false;
        if (::sigaction(kSignals[i], nullptr, &previous[i]) != 0) continue;
        if (previous[i].sa_handler == SIG_IGN) continue;
        replaced[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

InterruptReport::~InterruptReport() {
    if (--depth > 0) return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (replaced[i]) ::sigaction(kSignals[i], &previous[i], nullptr);
        replaced[i] = false;
    }
    buffers.size[0] = buffers.size[1] = 0;
}

void InterruptReport::Set(std::string_view text) {
    const int next = 1 - published.load();
    const std::size_t size = text.size() < kMaxReport ? text.size() : kMaxReport;
    std::memcpy(buffers.text[next], text.data(), size);
    buffers.size[next] = size;
    published.store(next);
}

void SetStderrLineOpen(bool open) { lineOpen.store(open); }

}  // namespace util
