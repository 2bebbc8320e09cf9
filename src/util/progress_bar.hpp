// A terminal progress bar for byte counts: one line on a stream, redrawn in place.
//
// While in progress the line reads
//   <description>  42% |█████     | (4.2/10 MB, 1.1 MB/s) [3s:5s]
// that is the description, then "%4d%% %s%s%s%s%s %s [%s:%s]" filled with the whole percentage,
// "|", the filled cells, the empty cells, "|", the counters, the elapsed and the remaining time.
// The bar takes what is left of the terminal's width. When the count reaches the total the line
// is drawn once more without the time brackets and ended with a line break; nothing is drawn
// after that. Redraws come at most every 65 ms (the final one always comes). Each redraw first
// blanks the previous line (carriage return, blanks as wide as the widest line so far, carriage
// return); no terminal escape sequences are used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "util/clock.hpp"

namespace util {

// The number of terminal columns `s` (UTF-8) takes: East Asian wide and fullwidth characters
// take two, combining marks, zero-width characters and control characters none, others one.
std::size_t DisplayWidth(std::string_view s);

// The column count of the terminal on standard output; 80 when standard output is not a
// terminal or reports no width.
int StdoutColumns();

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
                int termWidth);
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Counts `n` more bytes and redraws as described above. Safe to call from any thread.
    void Add(std::int64_t n);

    // Whether the count has reached the total (the final line has been drawn).
    bool Finished() const;

  private:
    double rateLocked(Clock::TimePoint now) const;
    void drawLocked(Clock::TimePoint now, bool final);

    const std::int64_t total_;
    const std::string description_;
    std::ostream& out_;
    Clock& clock_;
    const int termWidth_;
    const Clock::TimePoint start_;

    mutable std::mutex mu_;
    std::int64_t current_ = 0;
    bool finished_ = false;
    bool drawn_ = false;
    std::size_t widest_ = 0;
    Clock::TimePoint lastDraw_;
    Clock::TimePoint lastSample_;
    std::int64_t lastSampleBytes_ = 0;
    std::deque<double> samples_;  // bytes per second, the most recent last
};

}  // namespace util
