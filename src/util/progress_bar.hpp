// A terminal progress bar for byte counts: one line on a stream, redrawn in place.
//
// While in progress the line reads
//   <description>  42% |█████     | (4.2/10 MB, 1.1 MB/s) [3s:5s]
// that is the description, then "%4d%% %s%s%s%s%s %s [%s:%s]" filled with the whole percentage,
// "|", the filled cells, the empty cells, "|", the counters, the elapsed and the remaining time.
// The bar takes what is left of the terminal's width, measured again before every frame (the
// window may change while an upload runs). A line never fills the last column: when the line
// would not fit, the description is shortened first (to what fits, ending in "..."), then the
// bar, and what still does not fit is cut. When the count reaches the total the line is drawn
// once more without the time brackets and ended with a line break; nothing is drawn after that.
// On a terminal, redraws come at most every 65 ms, and Tick redraws a live bar whose last frame
// is a second old, so that the elapsed time runs and the rate falls while nothing moves. In a
// log (not a terminal) a frame is drawn only when the percentage has grown by 5 or 10 seconds
// have passed, a few dozen frames for any upload. The final frame always comes. Each redraw
// first blanks the previous line (carriage return, blanks as wide as the widest line so far,
// carriage return); no terminal escape sequences are used. A bar destroyed before it finished
// ends its line, so that what is written next (an error) starts on a line of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "util/clock.hpp"

namespace util {

// The number of terminal columns `s` (UTF-8) takes: East Asian wide and fullwidth characters
// take two, combining marks, zero-width characters and control characters none, others one.
std::size_t DisplayWidth(std::string_view s);

// The column count of the terminal on standard output; 80 when standard output is not a
// terminal or reports no width.
int StdoutColumns();

// The width for a bar drawn on standard error: the columns of the terminal on standard error,
// else of the one on standard output, else 80.
int BarColumns();

// Where a bar is drawn: how wide the line may be (asked before every frame), and whether the
// stream is a terminal (frequent redraws) or a log (few frames).
struct BarOutput {
    std::function<int()> columns;
    bool terminal = true;
    // Whether the owner of the bar runs a ProgressTicker for it (the real terminal does; tests
    // on a manual clock tick by hand).
    bool ticks = false;
};

// The bar output for standard error as the process has it now; a terminal ticks.
BarOutput StderrBarOutput();

// A byte amount as the bar shows it: the number and its unit (with a leading blank). Below 10:
// "%2.0f" and " B". Otherwise the amount in the largest power of 1024 not above it, rounded half
// up to one decimal, "%.1f" below 10 and "%.0f" from 10 on, with " B", " kB", " MB", " GB",
// " TB", " PB" or " EB".
struct ByteAmount {
    std::string value;
    std::string unit;
};
ByteAmount FormatBytes(double amount);

// Whole seconds as "5s", "1m5s", "1h0m5s" (leading zero units left out).
std::string FormatDuration(std::int64_t seconds);

class ProgressBar {
  public:
    // Draws the bar at once: at 0%, or complete (with its line break) when `total` is 0 or less.
    // `out` and `clock` must outlive the bar. `termWidth` is the width the line is laid out for.
    // Control characters and bytes that are not UTF-8 in `description` are shown as backslash
    // escapes ("\n", "\x1b").
    ProgressBar(std::int64_t total, std::string description, std::ostream& out, Clock& clock,
                BarOutput output);
    // A terminal of a fixed width.
    ProgressBar(std::int64_t total, std::string description, std::ostream& out, Clock& clock,
                int termWidth);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Counts `n` more bytes and redraws as described above. Safe to call from any thread.
    void Add(std::int64_t n);

    // Redraws a live bar on a terminal when its last frame is a second old or older.
    void Tick();

    // Whether the count has reached the total (the final line has been drawn).
    bool Finished() const;

  private:
    void sampleLocked(Clock::TimePoint now);
    int percentLocked() const;
    double rateLocked(Clock::TimePoint now) const;
    void drawLocked(Clock::TimePoint now, bool final);

    const std::int64_t total_;
    const std::string description_;
    std::ostream& out_;
    Clock& clock_;
    const BarOutput output_;
    const Clock::TimePoint start_;

    mutable std::mutex mu_;
    std::int64_t current_ = 0;
    bool finished_ = false;
    bool drawn_ = false;
    std::size_t widest_ = 0;
    Clock::TimePoint lastDraw_;
    int lastPercent_ = 0;
    Clock::TimePoint lastSample_;
    std::int64_t lastSampleBytes_ = 0;
    std::deque<double> samples_;  // bytes per second, the most recent last
};

// Calls Tick on a bar once a second from a thread of its own, until destroyed.
class ProgressTicker {
  public:
    explicit ProgressTicker(ProgressBar& bar,
                            std::chrono::milliseconds period = std::chrono::seconds(1));
    ~ProgressTicker();
    ProgressTicker(const ProgressTicker&) = delete;
    ProgressTicker& operator=(const ProgressTicker&) = delete;

  private:
    std::mutex mu_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace util
