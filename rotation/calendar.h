#ifndef KESTRAVO_ROTATION_CALENDAR_H_
#define KESTRAVO_ROTATION_CALENDAR_H_

#include <string>
#include <vector>

#include "rotation/schedule_analysis.h"
#include "support/console.h"
#include "support/local_date.h"

/// The lowest and highest year a calendar can show.
inline constexpr int kFirstYear = 1;
inline constexpr int kLastYear = 9999;

/// The day of the week of a date in the Gregorian calendar: 0 for Sunday to 6 for Saturday.
int DayOfWeek(int year, int month, int day);

/// What the calendar of one year shows: for each date the list a run takes.
struct CalendarYear {
  int year = 0;
  std::vector<int> choice;          // per date from January 1: the choosing line's index, or -1
  std::vector<std::string> lines;   // the schedule's lines as read, for the legend
  std::vector<ScheduleLine> parsed;
  std::string without_schedule;     // why every date uses SCREENS.LST, when there is no schedule
};

/// The year's choices, made by ChooseForYear from the schedule's lines.
CalendarYear MakeCalendarYear(int year, const ScheduleText& schedule);

/// Writes the year as month grids, two months side by side (60 columns), each day
/// followed by the mark of its list, then a legend naming each list with the lines that
/// choose it. Today, when it falls in the year, has ">" in front of it. On a terminal
/// the page is drawn in the terminal's own colour, each list's mark (but SCREENS.LST's
/// ".") in a colour of its own, and today inverted.
void WriteCalendar(Console& console, const CalendarYear& calendar, const Date& today);

#endif  // KESTRAVO_ROTATION_CALENDAR_H_
