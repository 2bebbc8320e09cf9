// Time as the waits and the progress bar see it: a monotonic "now" and a sleep. The program uses
// SystemClock(); tests pass a clock of their own that advances without sleeping, so that a wait
// of hours runs in milliseconds.
#pragma once

#include <chrono>

namespace util {

class Clock {
  public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint Now() = 0;
    virtual void Sleep(Duration d) = 0;
};

// The steady clock of the machine and a real sleep.
Clock& SystemClock();

// A clock for tests: Now() starts at an arbitrary point and moves only by Advance() or Sleep(),
// which returns at once.
class ManualClock : public Clock {
  public:
    TimePoint Now() override { return now_; }
    void Sleep(Duration d) override {
        slept_ += d;
        now_ += d;
    }
    void Advance(Duration d) { now_ += d; }
    // The total of all sleeps so far.
    Duration Slept() const { return slept_; }

  private:
    TimePoint now_ = TimePoint{} + std::chrono::hours(1);
    Duration slept_{};
};

}  // namespace util
