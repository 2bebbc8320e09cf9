#include "util/interrupt.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace util {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kMaxReport = 16 * 1024;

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

void WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(STDERR_FILENO, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

extern "C" void OnInterrupt(int sig) {
    const int saved = errno;
    if (lineOpen.load()) WriteAll("\n", 1);
    const int i = published.load();
    WriteAll(buffers.text[i], buffers.size[i]);
    // Die of the same signal: the default action, delivered once this handler returns (the
    // signal is blocked while it runs).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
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
