/*
 * Draws a one-line text progress bar for a byte transfer, together with helpers that measure and
 * format its text. ProgressBar keeps the count, a short history of transfer rates and the time of
 * the last draw under one mutex. Add updates the count and redraws when enough time or progress
 * has passed, and Tick redraws on time alone. Every draw goes through drawLocked, which fits
 * description, bar, counters and times into the width BarOutput reports at that moment and tells
 * the interrupt handler whether a partial line stands on standard error. ProgressTicker runs a
 * thread that calls Tick, so the times keep moving while no bytes arrive.
 */
#include "util/progress_bar.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "util/interrupt.hpp"
#include "util/printable.hpp"
#include "util/utf8.hpp"

namespace util {

namespace {

// Both ends are inclusive.
struct Range {
    char32_t first;
    char32_t last;
};

// Characters that take no column: combining marks, zero-width characters, variation selectors.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0670, 0x0670},   {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},
    {0x0E47, 0x0E4E},   {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
    {0xE0100, 0xE01EF},
};

// East Asian wide and fullwidth characters, which take two columns.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool InRanges(const Range (&ranges)[N], char32_t c) {
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [c](const Range& r) { return c >= r.first && c <= r.last; });
}

// Output longer than the 64-byte buffer is cut to 63 bytes, and a formatting error gives an empty
// string.
std::string Printf(const char* format, double value) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, format, value);
    if (n < 0) return {};
    return std::string(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

double Seconds(Clock::Duration d) { return std::chrono::duration<double>(d).count(); }

// A terminal is redrawn at most every 65 ms; other output is logged every 10 s or every 5
// percentage points, whichever comes first.
constexpr auto kRedrawInterval = std::chrono::milliseconds(65);
constexpr auto kTickInterval = std::chrono::seconds(1);
constexpr auto kLogInterval = std::chrono::seconds(10);
constexpr int kLogPercentStep = 5;
constexpr std::size_t kMinCells = 10;  // the bar keeps these before the description is cut
// The rate is the mean of up to 10 samples, each spanning more than 500 ms.
constexpr auto kSampleInterval = std::chrono::milliseconds(500);
constexpr std::size_t kMaxSamples = 10;
constexpr std::size_t kMaxDescriptionBytes = 4096;
constexpr std::string_view kCell = "\u2588";

}  // namespace

// Control characters (C0, DEL and C1) and the zero-width table count 0 columns, the wide table
// counts 2, and every other character counts 1.
std::size_t DisplayWidth(std::string_view s) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < s.size();) {
        Rune r = DecodeRune(s, i);
        i += r.size;
        char32_t c = r.value;
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || InRanges(kZeroWidth, c)) continue;
        width += InRanges(kWide, c) ? 2 : 1;
    }
    return width;
}

namespace {

// Returns 0 when fd is not a terminal or its size cannot be read, which the callers turn into
// their fallbacks.
int TerminalColumns(int fd) {
    struct winsize ws {};
    if (::isatty(fd) == 1 && ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
        return ws.ws_col;
    }
    return 0;
}

// The longest start of `s` that takes at most `columns` columns.
std::string FitColumns(std::string_view s, std::size_t columns) {
    std::size_t width = 0;
    std::size_t end = 0;
    // Stops at the first character that would pass `columns`, so no character is split and a wide
    // one that does not fit is left out whole.
    for (std::size_t i = 0; i < s.size();) {
        Rune r = DecodeRune(s, i);
        std::size_t w = DisplayWidth(s.substr(i, r.size));
        if (width + w > columns) break;
        width += w;
        i += r.size;
        end = i;
    }
    return std::string(s.substr(0, end));
}

// `s` shortened to at most `columns` columns, ending in "..." when it was cut.
std::string ShortenTo(std::string_view s, std::size_t columns) {
    // Example: "abcdefgh" into 6 columns gives "abc..."; below 4 columns the result is empty.
    if (DisplayWidth(s) <= columns) return std::string(s);
    if (columns < 4) return "";
    return FitColumns(s, columns - 3) + "...";
}

}  // namespace

int StdoutColumns() {
    int columns = TerminalColumns(STDOUT_FILENO);
    return columns > 0 ? columns : 80;
}

// The bar's width comes from standard error if it is a terminal, else from standard output, else
// 80.
int BarColumns() {
    int columns = TerminalColumns(STDERR_FILENO);
    if (columns == 0) columns = TerminalColumns(STDOUT_FILENO);
    return columns > 0 ? columns : 80;
}

BarOutput StderrBarOutput() {
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // BarColumns is passed as a function, so each draw asks again and a resized window takes
    // effect on the next redraw.
    return BarOutput{BarColumns, terminal, terminal};
}

ByteAmount FormatBytes(double amount) {
    static constexpr const char* kUnits[] = {" B", " kB", " MB", " GB", " TB", " PB", " EB"};
    // Below 10, and for NaN, the amount is shown as a whole number of bytes.
    if (!(amount >= 10)) return {Printf("%2.0f", amount), kUnits[0]};
    std::size_t exp = 0;
    double scale = 1;
    while (exp + 1 < std::size(kUnits) && amount >= scale * 1024) {
        scale *= 1024;
        ++exp;
    }
    // Rounds to one decimal; example: 1536 reaches scale 1024 (" kB") and gives 1.5, shown as
    // "1.5"; 524288 gives 512, shown without a decimal as "512".
    double value = std::floor(amount / scale * 10 + 0.5) / 10;
    return {Printf(value < 10 ? "%.1f" : "%.0f", value), kUnits[exp]};
}

std::string FormatDuration(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    // Example: 3725 gives "1h2m5s" and 65 gives "1m5s"; a zero hour or minute is left out only
    // while nothing larger comes before it.
    std::int64_t h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
    std::string out;
    if (h > 0) out += std::to_string(h) + "h";
    if (h > 0 || m > 0) out += std::to_string(m) + "m";
    return out + std::to_string(s) + "s";
}

ProgressBar::ProgressBar(std::int64_t total, std::string description, std::ostream& out,
                         Clock& clock, BarOutput output)
    : total_(total),
      description_(Printable(description, kMaxDescriptionBytes)),
      out_(out),
      clock_(clock),
      output_(std::move(output)),
      start_(clock.Now()) {
    std::lock_guard lock(mu_);
    lastSample_ = start_;
    // When the count already reaches the total, the bar is finished from the start and its first
    // draw is the final line with its newline.
    finished_ = current_ >= total_;
    drawLocked(start_, finished_);
}

ProgressBar::ProgressBar(std::int64_t total, std::string description, std::ostream& out,
                         Clock& clock, int termWidth)
    : ProgressBar(total, std::move(description), out, clock,
                  BarOutput{[termWidth] { return termWidth; }, true}) {}

ProgressBar::~ProgressBar() {
    std::lock_guard lock(mu_);
    // Ends an unfinished bar's line so that later output starts at column 0, and tells the
    // interrupt handler no partial line is open.
    if (drawn_ && !finished_) {
        out_ << '\n';
        out_.flush();
        SetStderrLineOpen(false);
    }
}

void ProgressBar::Tick() {
    std::lock_guard lock(mu_);
    // Ticks only redraw an unfinished bar on a terminal, and only after a full second without a
    // draw.
    if (finished_ || !drawn_ || !output_.terminal) return;
    Clock::TimePoint now = clock_.Now();
    if (now - lastDraw_ < kTickInterval) return;
    // Sampling here records a low rate for a stall, so the average drops while no bytes arrive.
    sampleLocked(now);
    drawLocked(now, false);
}

void ProgressBar::sampleLocked(Clock::TimePoint now) {
    if (now - lastSample_ > kSampleInterval) {
        // Example: 3,000,000 bytes over 0.6 s gives a sample of 5,000,000 bytes per second; the
        // oldest sample is dropped once there are more than 10.
        samples_.push_back(static_cast<double>(current_ - lastSampleBytes_) /
                           Seconds(now - lastSample_));
        if (samples_.size() > kMaxSamples) samples_.pop_front();
        lastSample_ = now;
        lastSampleBytes_ = current_;
    }
}

bool ProgressBar::Finished() const {
    std::lock_guard lock(mu_);
    return finished_;
}

void ProgressBar::Add(std::int64_t n) {
    std::lock_guard lock(mu_);
    // After the final line, Add only counts and never draws again.
    if (finished_) {
        current_ += n;
        return;
    }
    Clock::TimePoint now = clock_.Now();
    current_ += n;
    sampleLocked(now);
    // Reaching the total draws the final line at once, whatever the throttle says.
    if (current_ >= total_) {
        finished_ = true;
        drawLocked(now, true);
        return;
    }
    if (output_.terminal) {
        if (now - lastDraw_ < kRedrawInterval) return;
    } else if (now - lastDraw_ < kLogInterval && percentLocked() < lastPercent_ + kLogPercentStep) {
        return;
    }
    drawLocked(now, false);
}

int ProgressBar::percentLocked() const {
    if (total_ <= 0) return 0;
    std::int64_t c = std::clamp<std::int64_t>(current_, 0, total_);
    // Splits the product so that current is never multiplied by 100; example: 7 of 20 gives 0 *
    // 100 + 140 / 20 = 35.
    return static_cast<int>(c / total_ * 100 + c % total_ * 100 / total_);
}

double ProgressBar::rateLocked(Clock::TimePoint now) const {
    // Before the first sample, and once finished, the rate is the average over the whole run.
    if (samples_.empty() || finished_) {
        double seconds = Seconds(now - start_);
        return seconds > 0 ? static_cast<double>(current_) / seconds : 0;
    }
    double sum = 0;
    for (double s : samples_) sum += s;
    return sum / static_cast<double>(samples_.size());
}

void ProgressBar::drawLocked(Clock::TimePoint now, bool final) {
    const int percent = percentLocked();

    double rate = rateLocked(now);
    bool rateKnown = rate > 0 && std::isfinite(rate);

    ByteAmount cur = FormatBytes(static_cast<double>(current_));
    ByteAmount tot = FormatBytes(static_cast<double>(total_));
    std::string counters = "(";
    // One shared unit is written once, as in "(1.5/10 MB)"; different units are written on each
    // side, as in "(512 kB/10 MB)".
    if (cur.unit == tot.unit) {
        counters += cur.value + "/" + tot.value + tot.unit;
    } else {
        counters += cur.value + cur.unit + "/" + tot.value + tot.unit;
    }
    if (rateKnown) {
        ByteAmount r = FormatBytes(rate);
        counters += ", " + r.value + r.unit + "/s";
    }
    counters += ")";

    std::string elapsed = FormatDuration(static_cast<std::int64_t>(Seconds(now - start_)));
    std::int64_t remainingSeconds = 0;
    // Without a known rate the remaining time shows as "0s".
    if (rateKnown) {
        double left = static_cast<double>(total_ - current_) / rate;
        if (left > 0) remainingSeconds = static_cast<std::int64_t>(left);
    }
    std::string remaining = FormatDuration(remainingSeconds);

    // The line may take every column but the last: the percentage, the bar's frame, the
    // counters and the time brackets (counted in the final frame too, so that the bar keeps
    // its width) take 13 columns and their texts; the cells get what the description leaves,
    // and the description is shortened when it would leave fewer than kMinCells.
    const int columns = output_.columns ? output_.columns() : 80;
    const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
    // The 13 columns are "%4d%%" (5), " |" (2), "| " (2), " [" (2), ":" (1) and "]" (1).
    const std::size_t fixed = 13 + counters.size() + elapsed.size() + remaining.size();
    std::string description = description_;
    if (DisplayWidth(description) + fixed + kMinCells > room) {
        description =
            ShortenTo(description, room > fixed + kMinCells ? room - fixed - kMinCells : 0);
    }
    const std::size_t used = DisplayWidth(description) + fixed;
    const std::size_t width = room > used ? room - used : 0;
    // Example: room 79, a 20-column description, 20 bytes of counters and "5s" and "4s" give fixed
    // 37, used 57, width 22; at 50% 11 cells are filled.
    const std::size_t filled = static_cast<std::size_t>(percent) * width / 100;

    char pct[16];
    std::snprintf(pct, sizeof pct, "%4d%%", percent);
    std::string line = description + pct + " |";
    for (std::size_t i = 0; i < filled; ++i) line += kCell;
    line.append(width - filled, ' ');
    line += "| " + counters;
    if (!final) line += " [" + elapsed + ":" + remaining + "]";
    // A last cut for the case where even the shortened description leaves the line wider than the
    // room.
    if (DisplayWidth(line) > room) line = FitColumns(line, room);

    // Blanking never runs past the current width: a window that shrank would wrap it.
    if (drawn_) out_ << '\r' << std::string(std::min(widest_, room), ' ') << '\r';
    out_ << '\r' << line;
    if (final) out_ << '\n';
    out_.flush();
    drawn_ = true;
    // The interrupt handler then writes a line break before its report while the bar's line is
    // open.
    SetStderrLineOpen(!final);
    // widest_ only grows, so the next blanking covers the longest line drawn so far.
    widest_ = std::max(widest_, DisplayWidth(line));
    lastDraw_ = now;
    lastPercent_ = percent;
}

// The bar is held by reference, so it must outlive the ticker.
ProgressTicker::ProgressTicker(ProgressBar& bar, std::chrono::milliseconds period)
    : thread_([this, &bar, period] {
          std::unique_lock lock(mu_);
          // wait_for returns true as soon as stop_ is set, which ends the loop; otherwise it times
          // out after `period` and the bar is ticked.
          while (!wake_.wait_for(lock, period, [this] { return stop_; })) {
              // Tick runs without mu_, so the destructor can take the lock and set stop_ while a
              // tick is under way.
              lock.unlock();
              bar.Tick();
              lock.lock();
          }
      }) {}

ProgressTicker::~ProgressTicker() {
    {
        // stop_ is set under the lock before the notify, so the thread cannot check it, miss it
        // and sleep through a whole period.
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    wake_.notify_all();
    // Joining before the members are destroyed keeps the thread from touching mu_ or wake_ after
    // they are gone.
    thread_.join();
}

}  // namespace util
