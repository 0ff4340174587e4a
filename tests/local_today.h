#ifndef KESTRAVO_TESTS_LOCAL_TODAY_H_
#define KESTRAVO_TESTS_LOCAL_TODAY_H_

// Today's date by the local clock, for tests that expect a run to show or use it. Such a
// test takes the date before the run and skips when it differs after it: midnight passed
// while the run was going on, and the run may have seen either date.
#include <ctime>
#include <string>

struct Today {
  int year, month, day;
  bool operator==(const Today&) const = default;
  /// As a run shows it: month-day-year without leading zeros, "12-24-2026".
  std::string Text() const { return MonthDay() + "-" + std::to_string(year); }
  /// As a schedule line writes it: "12-24".
  std::string MonthDay() const { return std::to_string(month) + "-" + std::to_string(day); }
};

inline Today LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Today{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

#endif  // KESTRAVO_TESTS_LOCAL_TODAY_H_
