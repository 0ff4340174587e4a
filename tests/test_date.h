#ifndef KESTRAVO_TESTS_TEST_DATE_H_
#define KESTRAVO_TESTS_TEST_DATE_H_

// The date the end-to-end tests start the program at. No test depends on the machine's
// date: a test that needs a date of its own says so in RunOptions::date, and every other
// start of the program is at KESTRAVO_TEST_DATE (YYYY-MM-DD) when that is set, so that
// the whole suite can be run at any date of the year. The program alone is moved to the
// date (libfaketime preloaded into it and what it starts), never the test process, nor
// the FUSE daemons and tracers some tests start.
#include <sys/types.h>

#include <string>
#include <vector>

struct TestDay {
  int year, month, day;
  bool operator==(const TestDay&) const = default;
  /// As a run shows it: month-day-year without leading zeros, "12-24-2026".
  std::string Text() const { return MonthDay() + "-" + std::to_string(year); }
  /// As a schedule line writes it: "12-24".
  std::string MonthDay() const { return std::to_string(month) + "-" + std::to_string(day); }
  /// As KESTRAVO_TEST_DATE and RunOptions::date write it: "2026-12-24".
  std::string Iso() const;
};

/// "YYYY-MM-DD" as a date; throws std::invalid_argument for anything else.
TestDay ParseIsoDate(const std::string& text);

/// The date the program runs at in a test that sets none: KESTRAVO_TEST_DATE's where the
/// program can be moved to it, otherwise the machine's by the local clock. A test that
/// expects a run to show or use today's date takes it before the run, and skips when it
/// differs after it: midnight passed while the run was going on.
TestDay LocalToday();

/// True when a program of this build can be started at a date of the test's choosing
/// (libfaketime is there, and the program does not run under an emulator or Wine, whose
/// clock it does not move); otherwise false, with the reason in `why_not`.
bool CanSetProgramDate(std::string* why_not);

/// The date ("YYYY-MM-DD") a program is started at: `date` when the test sets one,
/// otherwise KESTRAVO_TEST_DATE's where CanSetProgramDate; empty for the machine's date.
std::string ProgramDate(const std::string& date);

/// The changes to the environment ("NAME=value") that start a program at noon of `date`,
/// with what LD_PRELOAD already holds kept first.
std::vector<std::string> DateEnvironment(const std::string& date);

/// libfaketime leaves a semaphore and a shared memory object behind for each process it
/// was loaded into: removes those of the process `pid`, which has ended.
void RemoveDateLeftOvers(pid_t pid);

#endif  // KESTRAVO_TESTS_TEST_DATE_H_
