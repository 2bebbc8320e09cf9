#include "util/progress_bar.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "util/clock.hpp"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;
constexpr std::int64_t GiB = 1024 * MiB;

std::string Cells(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\u2588";
    return s;
}

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The frames written so far: the text after each carriage return that is not a blanking run.
std::vector<std::string> Frames(const std::string& out) {
    std::vector<std::string> frames;
    std::size_t pos = 0;
    while (pos < out.size()) {
        std::size_t next = out.find('\r', pos);
        std::string piece = out.substr(pos, next == std::string::npos ? next : next - pos);
        if (!piece.empty() && piece.find_first_not_of(' ') != std::string::npos) {
            frames.push_back(piece);
        }
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return frames;
}

TEST(ProgressBarFormat, ByteAmounts) {
    struct Case {
        double amount;
        std::string value;
        std::string unit;
    };
    const std::vector<Case> cases = {
        {0, " 0", " B"},
        {9, " 9", " B"},
        {9.6, "10", " B"},  // a rate below 10 keeps the two-column form
        {10, "10", " B"},
        {1023, "1023", " B"},
        {1024, "1.0", " kB"},
        {1536, "1.5", " kB"},
        {10239, "10", " kB"},  // 9.999 rounds to 10.0, which takes the whole-number form
        {10240, "10", " kB"},
        {1048575, "1024", " kB"},
        {static_cast<double>(MiB), "1.0", " MB"},
        {5.25 * static_cast<double>(GiB), "5.3", " GB"},  // half rounds up
        {1.0 * 1024 * static_cast<double>(GiB), "1.0", " TB"},
        {1.0 * 1024 * 1024 * static_cast<double>(GiB), "1.0", " PB"},
        {1.0 * 1024 * 1024 * 1024 * static_cast<double>(GiB), "1.0", " EB"},
        {9.0e18, "7.8", " EB"},
    };
    for (const auto& c : cases) {
        util::ByteAmount got = util::FormatBytes(c.amount);
        EXPECT_EQ(got.value, c.value) << c.amount;
        EXPECT_EQ(got.unit, c.unit) << c.amount;
    }
}

TEST(ProgressBarFormat, Durations) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0s"},        {59, "59s"},      {60, "1m0s"},         {65, "1m5s"},
        {3600, "1h0m0s"}, {3605, "1h0m5s"}, {86399, "23h59m59s"}, {-3, "0s"},
    };
    for (const auto& [secs, want] : cases) EXPECT_EQ(util::FormatDuration(secs), want) << secs;
}

TEST(ProgressBarFormat, DisplayWidth) {
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"app.zip", 7},
        {"", 0},
        {"\xe6\x97\xa5\xe6\x9c\xac.zip", 8},  // two CJK ideographs take two columns each
        {"e\xcc\x81", 1},                     // e and a combining acute accent
        {"\xe2\x96\x88", 1},                  // a bar cell
        {"caf\xc3\xa9", 4},
    };
    for (const auto& [s, want] : cases) EXPECT_EQ(util::DisplayWidth(s), want) << s;
}

TEST(ProgressBarFormat, TerminalWidthIs80WhenStdoutIsNotATerminal) {
    if (::isatty(STDOUT_FILENO) == 1) GTEST_SKIP() << "standard output is a terminal";
    EXPECT_EQ(util::StdoutColumns(), 80);
}

// One upload of 100 kB on an 80-column terminal, frame by frame.
TEST(ProgressBar, ExactFramesFromStartToCompletion) {
    util::ManualClock clock;
    std::ostringstream out;
    util::ProgressBar bar(100 * KiB, "app.zip", out, clock, 80);

    // Start: 0%, no rate, 80 - 7 - 14 - len("( 0 B/100 kB)") - len("0s") - len("0s") = 42 cells.
    const std::string first = "\rapp.zip   0% |" + Blanks(42) + "| ( 0 B/100 kB) [0s:0s]";
    EXPECT_EQ(out.str(), first);

    // One second later half has been read: one sample of 50 kB/s, one second left.
    clock.Advance(seconds(1));
    bar.Add(50 * KiB);
    const std::string second = "\r" + Blanks(79) + "\r\rapp.zip  50% |" + Cells(17) + Blanks(18) +
                               "| (50/100 kB, 50 kB/s) [1s:1s]";
    EXPECT_EQ(out.str(), first + second);

    // Within 65 ms of the previous frame nothing is drawn.
    clock.Advance(milliseconds(10));
    bar.Add(1 * KiB);
    EXPECT_EQ(out.str(), first + second);

    // Reaching the total draws at once: the full bar without time brackets and a line break.
    clock.Advance(seconds(1));
    bar.Add(49 * KiB);
    const std::string last =
        "\r" + Blanks(79) + "\r\rapp.zip 100% |" + Cells(34) + "| (100/100 kB, 50 kB/s)\n";
    EXPECT_EQ(out.str(), first + second + last);
    EXPECT_TRUE(bar.Finished());

    // After completion nothing more is drawn.
    clock.Advance(seconds(1));
    bar.Add(5);
    EXPECT_EQ(out.str(), first + second + last);
}

TEST(ProgressBar, EmptyTotalIsDrawnCompleteAtOnceShowingZeroPercent) {
    util::ManualClock clock;
    std::ostringstream out;
    util::ProgressBar bar(0, "empty.zip", out, clock, 80);
    EXPECT_EQ(out.str(), "\rempty.zip   0% |" + Blanks(44) + "| ( 0/ 0 B)\n");
    EXPECT_TRUE(bar.Finished());
}

// A file name may hold anything but "/" and NUL; on the terminal it must not break the line or
// reach the terminal as a command.
TEST(ProgressBar, ControlCharactersInTheDescriptionAreEscaped) {
    struct Case {
        std::string description;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"a\nb.zip", "a\\nb.zip"},
        {"x\r\ty", "x\\r\\ty"},
        {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},
        {"c1\xc2\x9b"
         "1m",
         "c1\\u009b1m"},  // U+009B, the one-character CSI
        {"bad\xff\x9b.zip", "bad\\xff\\x9b.zip"},
        {"caf\xc3\xa9 \xe6\x97\xa5\\\".zip", "caf\xc3\xa9 \xe6\x97\xa5\\\".zip"},
    };
    for (const Case& c : cases) {
        util::ManualClock clock;
        std::ostringstream out;
        util::ProgressBar bar(0, c.description, out, clock, 80);
        const std::string text = out.str();
        EXPECT_EQ(text.substr(0, 1 + c.shown.size() + 1), "\r" + c.shown + " ") << c.shown;
        // The only control characters are the bar's own carriage return and final line break.
        EXPECT_EQ(std::count_if(text.begin(), text.end(),
                                [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }),
                  2)
            << c.shown;
    }
}

TEST(ProgressBar, RedrawsAtMostEvery65Milliseconds) {
    util::ManualClock clock;
    std::ostringstream out;
    util::ProgressBar bar(1000, "a", out, clock, 80);
    struct Step {
        int advanceMs;
        std::int64_t add;
        std::size_t frames;  // frames drawn so far, the start frame included
    };
    const std::vector<Step> steps = {
        {64, 1, 1},   // 64 ms after the start frame: too soon
        {1, 1, 2},    // 65 ms: drawn
        {30, 1, 2},   // 30 ms later: too soon
        {35, 1, 3},   // 65 ms after the last frame: drawn
        {1, 996, 4},  // the total, however soon: drawn
    };
    for (const auto& s : steps) {
        clock.Advance(milliseconds(s.advanceMs));
        bar.Add(s.add);
        EXPECT_EQ(Frames(out.str()).size(), s.frames) << "after adding " << s.add;
    }
    EXPECT_EQ(out.str().back(), '\n');
}

TEST(ProgressBar, RateIsTheMeanOfTheTenMostRecentSamples) {
    util::ManualClock clock;
    std::ostringstream out;
    util::ProgressBar bar(GiB, "big.zip", out, clock, 80);
    // The first sample, 10 MB/s, falls out once ten more of 1 MB/s have been taken.
    clock.Advance(seconds(1));
    bar.Add(10 * MiB);
    for (int i = 0; i < 10; ++i) {
        clock.Advance(seconds(1));
        bar.Add(MiB);
    }
    // 1004 MB left at 1 MB/s.
    EXPECT_EQ(Frames(out.str()).back(),
              "big.zip   1% |" + Blanks(26) + "| (20 MB/1.0 GB, 1.0 MB/s) [11s:16m44s]");
}

TEST(ProgressBar, WithoutSampleTheRateIsTheOverallAverage) {
    util::ManualClock clock;
    std::ostringstream out;
    util::ProgressBar bar(10 * MiB, "a.zip", out, clock, 80);
    // 0.5 s is not more than half a second: no sample yet, so 512 kB / 0.5 s.
    clock.Advance(milliseconds(500));
    bar.Add(512 * KiB);
    std::string frame = Frames(out.str()).back();
    EXPECT_NE(frame.find("(512 kB/10 MB, 1.0 MB/s) [0s:9s]"), std::string::npos) << frame;
}

TEST(ProgressBar, CellsShareWhatTheTerminalLeaves) {
    struct Case {
        std::string description;
        int termWidth;
        std::string frame;
    };
    const std::vector<Case> cases = {
        // 120 - 7 - 14 - 13 - 4 = 82 cells.
        {"app.zip", 120, "app.zip   0% |" + Blanks(82) + "| ( 0 B/100 kB) [0s:0s]"},
        // Wide characters take two columns each: 80 - 8 - 14 - 13 - 4 = 41 cells.
        {"\xe6\x97\xa5\xe6\x9c\xac.zip", 80,
         "\xe6\x97\xa5\xe6\x9c\xac.zip   0% |" + Blanks(41) + "| ( 0 B/100 kB) [0s:0s]"},
        // Too little room for the description and ten cells: the description is shortened
        // first (here away: fewer than four columns are left for it), then the bar.
        {"app.zip", 38, "   0% |" + Blanks(7) + "| ( 0 B/100 kB) [0s:0s]"},
        {"app.zip", 30, "   0% || ( 0 B/100 kB) [0s:0s"},
        {"app.zip", 10, "   0% || "},
        {"a-long-archive-name.zip", 50,
         "a-long...   0% |" + Blanks(10) + "| ( 0 B/100 kB) [0s:0s]"},
    };
    for (const auto& c : cases) {
        util::ManualClock clock;
        std::ostringstream out;
        util::ProgressBar bar(100 * KiB, c.description, out, clock, c.termWidth);
        EXPECT_EQ(out.str(), "\r" + c.frame) << c.termWidth;
        EXPECT_LT(util::DisplayWidth(c.frame), static_cast<std::size_t>(c.termWidth));
    }
}

// The width is asked before every frame: a window that shrinks during an upload gets lines
// (and blanking) that fit it, so that no frame wraps onto a second screen line.
TEST(ProgressBar, FollowsTheWindowWhenItChanges) {
    util::ManualClock clock;
    std::ostringstream out;
    int columns = 80;
    util::ProgressBar bar(1000, "archive-with-a-long-name.zip", out, clock,
                          util::BarOutput{[&columns] { return columns; }, true});
    columns = 60;
    clock.Advance(seconds(1));
    bar.Add(500);
    const std::string s = out.str();
    // The blanking of the 79-column first frame is cut to the 59 columns now available.
    ASSERT_NE(s.find("\r" + Blanks(59) + "\r\r"), std::string::npos) << s;
    EXPECT_EQ(s.find(Blanks(60)), std::string::npos);
    const std::string frame = Frames(s).back();
    EXPECT_EQ(frame,
              "archive-...  50% |" + Cells(5) + Blanks(5) + "| (500/1000 B, 500 B/s) [1s:1s]");
}

// In a log (standard error not a terminal) a long upload writes a few dozen frames, not one
// every 65 ms; the final frame always comes.
TEST(ProgressBar, InALogDrawsAFrameEveryFivePercentOrTenSeconds) {
    util::ManualClock clock;
    std::ostringstream out;
    util::ProgressBar bar(100000, "a.zip", out, clock, util::BarOutput{[] { return 80; }, false});
    // 1000 additions of 0.1% each, 100 ms apart: 100 s in all.
    for (int i = 0; i < 1000; ++i) {
        clock.Advance(milliseconds(100));
        bar.Add(100);
    }
    const auto frames = Frames(out.str());
    EXPECT_EQ(frames.size(), 21u);  // 0%, 5%, ..., 95% and the final 100%
    EXPECT_NE(frames.back().find("100% |"), std::string::npos);
    EXPECT_EQ(out.str().back(), '\n');

    // A slow upload still shows a frame every ten seconds.
    util::ManualClock slowClock;
    std::ostringstream slowOut;
    util::ProgressBar slow(100000, "a.zip", slowOut, slowClock,
                           util::BarOutput{[] { return 80; }, false});
    for (int i = 0; i < 30; ++i) {
        slowClock.Advance(seconds(1));
        slow.Add(10);
    }
    EXPECT_EQ(Frames(slowOut.str()).size(), 4u);  // start, 10 s, 20 s, 30 s
}

// While nothing moves, Tick redraws a live bar once a second: the elapsed time runs and the
// rate falls, so a stalled upload does not look busy. Not in a log, and not after the end.
TEST(ProgressBar, TickShowsAStall) {
    util::ManualClock clock;
    std::ostringstream out;
    util::ProgressBar bar(100 * KiB, "a.zip", out, clock, 80);
    clock.Advance(seconds(1));
    bar.Add(50 * KiB);
    EXPECT_NE(Frames(out.str()).back().find("50 kB/s) [1s:1s]"), std::string::npos);
    clock.Advance(milliseconds(900));
    bar.Tick();  // the last frame is not a second old yet
    EXPECT_EQ(Frames(out.str()).size(), 2u);
    clock.Advance(milliseconds(100));
    bar.Tick();
    clock.Advance(seconds(3));
    bar.Tick();
    const std::string last = Frames(out.str()).back();
    EXPECT_EQ(Frames(out.str()).size(), 4u);
    // Samples of 0 B/s joined the mean: (50 + 0 + 0) / 3 = 16.7 kB/s.
    EXPECT_NE(last.find("(50/100 kB, 17 kB/s) [5s:3s]"), std::string::npos) << last;

    std::ostringstream logOut;
    util::ProgressBar logged(100, "a", logOut, clock, util::BarOutput{[] { return 80; }, false});
    clock.Advance(seconds(5));
    logged.Tick();
    EXPECT_EQ(Frames(logOut.str()).size(), 1u);
}

// An unfinished bar that goes away ends its line: an error printed next starts on its own line.
TEST(ProgressBar, AnUnfinishedBarEndsItsLineWhenDestroyed) {
    util::ManualClock clock;
    std::ostringstream out;
    {
        util::ProgressBar bar(100, "a", out, clock, 80);
        bar.Add(10);
    }
    out << "Error: upload failed\n";
    EXPECT_NE(out.str().find("[0s:0s]\nError: upload failed\n"), std::string::npos) << out.str();

    std::ostringstream done;
    {
        util::ProgressBar bar(10, "a", done, clock, 80);
        bar.Add(10);
    }
    const std::string text = done.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST(ProgressTicker, TicksUntilDestroyed) {
    std::ostringstream out;
    util::ManualClock clock;
    util::ProgressBar bar(100, "a", out, clock, 80);
    {
        util::ProgressTicker ticker(bar, milliseconds(1));
        clock.Advance(seconds(2));
        // The ticker thread redraws the stalled bar within a few milliseconds.
        for (int i = 0; i < 2000 && Frames(out.str()).size() < 2; ++i) {
            std::this_thread::sleep_for(milliseconds(1));
        }
    }
    EXPECT_GE(Frames(out.str()).size(), 2u);
}

TEST(ProgressBar, FilledCellsRoundDown) {
    util::ManualClock clock;
    std::ostringstream out;
    util::ProgressBar bar(1000, "a", out, clock, 80);
    clock.Advance(seconds(100));
    bar.Add(999);
    // 80 - 1 - 14 - len("(999/1000 B, 10 B/s)") - len("1m40s") - len("0s") = 38 cells, of
    // which 99% are 37.62: 37 filled.
    std::string frame = Frames(out.str()).back();
    EXPECT_EQ(frame, "a  99% |" + Cells(37) + Blanks(1) + "| (999/1000 B, 10 B/s) [1m40s:0s]");
}

TEST(ProgressBar, ConcurrentAdditionsCountEveryByteAndFinishOnce) {
    std::ostringstream out;
    util::ProgressBar bar(4 * 1000, "a", out, util::SystemClock(), 80);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&bar] {
            for (int i = 0; i < 1000; ++i) bar.Add(1);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_TRUE(bar.Finished());
    const std::string s = out.str();
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 1);
    EXPECT_NE(Frames(s).back().find("100% |"), std::string::npos);
}

}  // namespace
