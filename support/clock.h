#ifndef KESTRAVO_SUPPORT_CLOCK_H_
#define KESTRAVO_SUPPORT_CLOCK_H_

#include <chrono>
#include <cstdint>

/// The clock every wait of a run reads, and the pause between its tries: the wait for
/// another node's lock on the list, the wait for a name for a new version, the retries of
/// a rename over a file another program holds open. The entry point hands the real one
/// down; a test hands in one whose pause only moves its time on.
class Clock {
 public:
  virtual ~Clock() = default;
  /// A time that only moves forward, for how long a wait has lasted.
  virtual std::chrono::steady_clock::time_point SteadyNow() = 0;
  /// The wall clock, in seconds since 1970, as file times are given.
  virtual std::int64_t SecondsNow() = 0;
  /// Waits for `pause` before the next try.
  virtual void Pause(std::chrono::milliseconds pause) = 0;
};

/// The machine's clock; the one the program uses.
Clock& RealClock();

#endif  // KESTRAVO_SUPPORT_CLOCK_H_
