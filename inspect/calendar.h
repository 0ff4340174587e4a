#ifndef KESTRAVO_INSPECT_CALENDAR_H_
#define KESTRAVO_INSPECT_CALENDAR_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "inspect/schedule_analysis.h"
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
  std::vector<int> choice;         // per date from January 1: the choosing line's index, or -1
  std::vector<std::string> lines;  // the schedule's lines as read, for the legend
  std::vector<ScheduleLine> parsed;
  std::string without_schedule;              // why every date uses SCREENS.LST, when there is no schedule
  std::string read_in_part;                  // what a schedule read up to a failure does to runs
  std::string unchosen_name = kDefaultList;  // what the dates no line chooses use
};

/// The year's choices, made by ChooseForYear from the schedule's lines.
CalendarYear MakeCalendarYear(int year, const ScheduleText& schedule);
/// The same from the schedule as runs meet it (not kUnreadable, which every run ends
/// with): without one, every date uses SCREENS.LST and `without_schedule` says why; read
/// up to a failure, `read_in_part` says what it does to runs.
CalendarYear MakeCalendarYear(int year, const LoadedSchedule& schedule);

/// A list's mark and colour in the calendar and what its legend says: SCREENS.LST has
/// ".", and no colour (its dates are drawn in the page's own colour).
struct CalendarKey {
  char mark;
  std::optional<Colour> colour;
  std::string list_name;
  std::vector<std::size_t> lines;  // indexes of the lines that choose it this year, in order
  int days = 0;
};

/// The keys of a year, SCREENS.LST's first and the others in the order their lists first
/// choose a date, and each date's key.
struct CalendarKeys {
  std::vector<CalendarKey> keys;
  std::vector<std::size_t> key_of_day;  // per date from January 1

  const CalendarKey& Of(std::size_t day_index) const { return keys[key_of_day[day_index]]; }
};

CalendarKeys MakeCalendarKeys(const CalendarYear& calendar);

/// The index of a date in its year, from 0 for January 1.
std::size_t DayIndex(int year, int month, int day);

/// "January" to "December", for months 1 to 12.
const char* FullMonthName(int month);

/// What the legend says of a key's dates, besides the lines that choose them (which are
/// `calendar.lines[i]` for each of `key.lines`): "dates no schedule line chooses" or
/// "every date" for SCREENS.LST's key, "" for the others.
std::string KeyDates(const CalendarYear& calendar, const CalendarKey& key);

/// Writes the year as month grids, two months side by side (60 columns), each day
/// followed by the mark of its list, then a legend naming each list with the lines that
/// choose it. Today, when it falls in the year, has ">" in front of it. On a terminal
/// the page is drawn in the terminal's own colour, each list's mark (but SCREENS.LST's
/// ".") in a colour of its own, and today inverted.
void WriteCalendar(Console& console, const CalendarYear& calendar, const Date& today);

#endif  // KESTRAVO_INSPECT_CALENDAR_H_
