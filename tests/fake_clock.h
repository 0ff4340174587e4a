#ifndef KESTRAVO_TESTS_FAKE_CLOCK_H_
#define KESTRAVO_TESTS_FAKE_CLOCK_H_

#include <chrono>
#include <cstdint>

#include "support/clock.h"

/// A clock that moves only when the code under test pauses: a wait of 30 seconds takes
/// no time, and `paused` says how long it would have taken.
class FakeClock final : public Clock {
 public:
  std::int64_t seconds = 1'000'000;  // the wall clock before the first pause
  std::chrono::milliseconds paused{0};
  int pauses = 0;

  std::chrono::steady_clock::time_point SteadyNow() override {
    return std::chrono::steady_clock::time_point{} + paused;
  }
  std::int64_t SecondsNow() override {
    return seconds + std::chrono::duration_cast<std::chrono::seconds>(paused).count();
  }
  void Pause(std::chrono::milliseconds pause) override {
    paused += pause;
    ++pauses;
  }
};

/// The clock of a test that rewrites files but does not look at the waits of a rewrite.
inline FakeClock& UnwatchedClock() {
  static FakeClock clock;
  return clock;
}

#endif  // KESTRAVO_TESTS_FAKE_CLOCK_H_
