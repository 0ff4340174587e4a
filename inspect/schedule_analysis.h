#ifndef KESTRAVO_INSPECT_SCHEDULE_ANALYSIS_H_
#define KESTRAVO_INSPECT_SCHEDULE_ANALYSIS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rotation/date_schedule.h"
#include "rotation/finding.h"
#include "rotation/month_days.h"
#include "rotation/schedule_file.h"

/// A window as the sysop meant it, read leniently: three fields between any blanks or
/// tabs, each date as month "-" day, months 1 to 12 and days 1 to 31.
struct IntendedWindow {
  int start_month = 0;
  int start_day = 0;
  std::string list_name;
  int end_month = 0;
  int end_day = 0;
};

/// The window a line's text suggests, or nothing when it does not read as one.
std::optional<IntendedWindow> ReadIntendedWindow(std::string_view line);
/// The dates from the start to the end date, into the next year when the end comes first.
MonthDays WindowDates(const IntendedWindow& window);
/// "Oct 15 to Jan 31", "Dec 24".
std::string DescribeWindow(const IntendedWindow& window);
/// Schedule lines that together match exactly the window's dates under the run's rules
/// (each line a range of months times a range of days), in date order.
std::vector<std::string> LinesForWindow(const IntendedWindow& window);

/// What each line of a schedule does, and what is wrong with it.
struct ScheduleAnalysis {
  std::vector<ScheduleLine> lines;  // as a run parses them
  std::vector<MonthDays> matched;   // the dates each line matches
  std::vector<MonthDays> chosen;    // the dates on which a run takes the line
  std::vector<Finding> findings;    // in line order
};

/// Parses and matches every line as a run does and reports: fields that are not numbers,
/// out of range, cut short or joined by a tab; an empty list name; LF line ends; lines
/// that match no date, other dates than their text suggests (with the lines to write
/// instead), or only dates that earlier lines take.
ScheduleAnalysis AnalyseSchedule(const ScheduleText& text);

/// For each date of `year` from January 1, the index of the line that a run on that date
/// takes (the first that matches), or -1 when none does and SCREENS.LST is used.
std::vector<int> ChooseForYear(const std::vector<ScheduleLine>& lines, int year);

#endif  // KESTRAVO_INSPECT_SCHEDULE_ANALYSIS_H_
