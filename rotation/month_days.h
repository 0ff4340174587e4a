#ifndef KESTRAVO_ROTATION_MONTH_DAYS_H_
#define KESTRAVO_ROTATION_MONTH_DAYS_H_

#include <bitset>
#include <cstddef>
#include <string>
#include <vector>

#include "rotation/date_schedule.h"

/// A set of month-day pairs: bit (month - 1) * 31 + day - 1. Only dates that exist in a
/// leap year are ever set, February 29 among them.
using MonthDays = std::bitset<12 * 31>;

std::size_t MonthDayIndex(int month, int day);
bool IsLeapYear(int year);
/// 28 to 31; `year` 0 stands for any leap year.
int DaysInMonth(int year, int month);

/// Every date that `line` matches, found by the run's own test on each date of a leap
/// year. The test looks at month and day only, so these are its dates in every year.
MonthDays MatchedDates(const ScheduleLine& line);

/// For each of `lines` (a schedule's, in order), the dates on which a run takes it: those
/// on which it is the FirstMatchingLine.
std::vector<MonthDays> ChosenDates(const std::vector<ScheduleLine>& lines);

/// `dates` in words, month by month: "the 15th to the end of Oct, Nov and Dec",
/// "the 24th to the 26th of Dec", "every date", "no date".
std::string DescribeDates(const MonthDays& dates);

/// "Jan" to "Dec" for `month` 1 to 12.
const char* MonthName(int month);

#endif  // KESTRAVO_ROTATION_MONTH_DAYS_H_
