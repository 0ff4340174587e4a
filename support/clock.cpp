/*
 * Backs the Clock interface with the machine's wall clock, its steady clock and a real thread
 * sleep, through one shared object.
 */
#include "support/clock.h"

#include <thread>

namespace {

class MachineClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point SteadyNow() override { return std::chrono::steady_clock::now(); }
  std::int64_t SecondsNow() override {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  void Pause(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }
};

}  // namespace

Clock& RealClock() {
  // Built on the first call, and once only even if threads race.
  static MachineClock clock;
  return clock;
}
