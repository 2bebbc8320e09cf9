/*
 * Supplies the process-wide Clock: steady_clock for Now and a real thread sleep, one shared static
 * instance.
 */
#include "util/clock.hpp"

#include <thread>

namespace util {

namespace {

class SteadyClock : public Clock {
  public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    void Sleep(Duration d) override { std::this_thread::sleep_for(d); }
};

}  // namespace

Clock& SystemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace util
