// The year at a glance, in the manner of cal -y. A date's list is the one ChooseForYear
// gives, which asks the run's own ScheduleMatches, so the calendar shows what runs on
// those dates will do. It has to read well with no colour at all (in a log, through a
// pipe, with NO_COLOR): every day carries a letter for its list, and today a ">".
#include "inspect/calendar.h"

#include <algorithm>
#include <map>
#include <optional>

#include "rotation/date_schedule.h"

namespace {

constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
constexpr int kMonthWidth = 28;  // seven days of four columns: ">dd" and the list's mark
constexpr int kGap = 4;
constexpr int kPageWidth = 2 * kMonthWidth + kGap;
constexpr std::size_t kPageLimit = 80;     // the legend's lines too
constexpr std::size_t kShortestName = 12;  // the legend's name column, at least and at most
constexpr std::size_t kLongestName = 24;
constexpr char kDefaultMark = '.';
constexpr char kOverflowMark = '*';
constexpr std::string_view kMarks = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr Colour kListColours[] = {Colour::kLightGreen, Colour::kYellow,   Colour::kLightMagenta, Colour::kLightCyan,
                                   Colour::kLightBlue,  Colour::kLightRed, Colour::kGreen,        Colour::kBrown,
                                   Colour::kMagenta,    Colour::kCyan,     Colour::kWhite};

std::string Centred(const std::string& text, int width) {
  const int left = std::max(0, (width - static_cast<int>(text.size())) / 2);
  return std::string(static_cast<std::size_t>(left), ' ') + text;
}

// The columns UTF-8 text takes: one a character, so the bytes that continue one count not.
std::size_t Columns(const std::string& text) {
  std::size_t columns = 0;
  for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

std::string Padded(std::string text, std::size_t width) {
  const std::size_t columns = Columns(text);
  if (columns < width) text.append(width - columns, ' ');
  return text;
}

// `text` cut to `width` columns, ending in "..." when it had to be cut; never inside a
// character.
std::string Cut(std::string text, std::size_t width) {
  if (Columns(text) <= width) return text;
  const std::size_t keep = width > 3 ? width - 3 : 0;
  std::size_t end = 0;
  for (std::size_t kept = 0; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
    if (kept++ == keep) break;
  }
  return text.substr(0, end) + "...";
}

// `text` broken into lines of at most `width` columns at blanks; lines after the first
// are indented by `indent` blanks. A word longer than a line stays whole.
std::vector<std::string> Wrapped(const std::string& text, std::size_t width, std::size_t indent) {
  std::vector<std::string> lines{""};
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at + 1);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);  // with the blank in front of it
    if (lines.back().size() + word.size() > width && lines.back().find_first_not_of(' ') != std::string::npos) {
      lines.push_back(std::string(indent, ' ') + word.substr(word.find_first_not_of(' ')));
    } else {
      lines.back() += word;
    }
    at = end;
  }
  return lines;
}

std::string TwoDigits(int day) {
  std::string text(2, ' ');
  if (day >= 10) text[0] = static_cast<char>('0' + day / 10);
  text[1] = static_cast<char>('0' + day % 10);
  return text;
}

// A list's mark in its colour; the text after it is plain again.
void WriteMark(Console& console, const CalendarKey& key) {
  if (key.colour) console.SetTextColour(*key.colour);
  console.Write(std::string(1, key.mark));
  console.RestoreColours();
}

// One date of a grid, four columns: ">" before today, the day and its list's mark. Today
// is inverted, in its list's colour, so it stands out on a dark or a light background.
void WriteDay(Console& console, int day, const CalendarKey& key, bool is_today) {
  console.Write(is_today ? ">" : " ");
  if (!is_today) {
    console.Write(TwoDigits(day));
    WriteMark(console, key);
    return;
  }
  console.SetInverse();
  if (key.colour) console.SetTextColour(*key.colour);
  console.Write(TwoDigits(day) + std::string(1, key.mark));
  console.RestoreColours();
}

bool IsToday(const Date& today, int year, int month, int day) {
  return today.year == year && today.month == month && today.day == day;
}

// Two months side by side: their names, the weekdays and six weeks.
void WriteMonthPair(Console& console, const CalendarYear& calendar, const CalendarKeys& keys, int first_month,
                    const Date& today) {
  const int months[2] = {first_month, first_month + 1};
  console.EndLine();
  const std::string left = Centred(FullMonthName(months[0]), kMonthWidth);
  console.Write(Padded(left, kMonthWidth + kGap) + Centred(FullMonthName(months[1]), kMonthWidth));
  console.EndLine();
  console.Write(" Su  Mo  Tu  We  Th  Fr  Sa    " + std::string(" Su  Mo  Tu  We  Th  Fr  Sa"));
  console.EndLine();
  for (int week = 0; week < 6; ++week) {
    std::string blank;  // spaces waiting to be written, so that no line ends in blanks
    for (int side = 0; side < 2; ++side) {
      const int month = months[side];
      const int offset = DayOfWeek(calendar.year, month, 1);
      for (int weekday = 0; weekday < 7; ++weekday) {
        const int day = week * 7 + weekday - offset + 1;
        if (day < 1 || day > DaysInMonth(calendar.year, month)) {
          blank += "    ";
          continue;
        }
        console.Write(blank);
        blank.clear();
        WriteDay(console, day, keys.Of(DayIndex(calendar.year, month, day)), IsToday(today, calendar.year, month, day));
      }
      if (side == 0) blank += std::string(kGap, ' ');
    }
    console.EndLine();
  }
}

std::string ListName(const CalendarKey& key) {
  return key.list_name.empty() ? "(empty name)" : VisibleOnTerminal(key.list_name);
}

// "  a  XMAS.LST        12 days  line 1: 12-20 XMAS.LST 12-31", a list's further lines
// under its first; names and lines too long for 80 columns are cut. Then why there is no
// schedule, if so, and today's list.
void WriteLegend(Console& console, const CalendarYear& calendar, const CalendarKeys& keys, const Date& today) {
  console.EndLine();
  std::size_t name_width = kShortestName;
  for (const CalendarKey& key : keys.keys) {
    name_width = std::max(name_width, std::min(Columns(VisibleOnTerminal(key.list_name)), kLongestName));
  }
  const std::size_t line_column = 2 + 1 + 2 + name_width + 2 + 9 + 2;
  for (const CalendarKey& key : keys.keys) {
    if (key.days == 0) continue;
    console.Write("  ");
    WriteMark(console, key);
    console.Write("  " + Padded(Cut(ListName(key), name_width), name_width));
    const std::string days = std::to_string(key.days) + (key.days == 1 ? " day " : " days");
    console.Write("  " + std::string(days.size() < 9 ? 9 - days.size() : 0, ' ') + days + "  ");
    bool first = true;
    if (const std::string dates = KeyDates(calendar, key); !dates.empty()) {
      console.Write(dates);
      first = false;
    }
    for (const std::size_t line : key.lines) {
      if (!first) {
        console.EndLine();
        console.Write(std::string(line_column, ' '));
      }
      first = false;
      const std::string label = "line " + std::to_string(line + 1) + ": ";
      console.Write(label + Cut(VisibleOnTerminal(calendar.lines[line]), kPageLimit - line_column - label.size()));
    }
    console.EndLine();
  }
  for (const std::string* note : {&calendar.without_schedule, &calendar.read_in_part}) {
    if (note->empty()) continue;
    for (const std::string& line : Wrapped("     " + *note, kPageLimit, 5)) {
      console.Write(line);
      console.EndLine();
    }
  }
  if (today.year == calendar.year) {
    const CalendarKey& key = keys.Of(DayIndex(today.year, today.month, today.day));
    const std::string lead = "  >  today, " + DateText(today) + ": ";
    console.Write(lead + Cut(ListName(key), kPageLimit - lead.size()));
    console.EndLine();
  }
}

}  // namespace

// SCREENS.LST always has ".", the key of every date no line chooses.
CalendarKeys MakeCalendarKeys(const CalendarYear& calendar) {
  CalendarKeys result;
  std::vector<CalendarKey>& keys = result.keys;
  keys.push_back(CalendarKey{kDefaultMark, std::nullopt, calendar.unchosen_name, {}, 0});
  std::map<std::string, std::size_t> key_of_list{{calendar.unchosen_name, 0}};
  std::vector<std::size_t> key_of_line(calendar.parsed.size(), 0);
  std::vector<bool> line_seen(calendar.parsed.size(), false);
  for (const int line : calendar.choice) {
    if (line < 0) {
      keys[0].days++;
      result.key_of_day.push_back(0);
      continue;
    }
    const auto index = static_cast<std::size_t>(line);
    if (!line_seen[index]) {
      line_seen[index] = true;
      const std::string& name = calendar.parsed[index].list_name;
      auto [it, added] = key_of_list.emplace(name, keys.size());
      if (added) {
        const std::size_t n = keys.size() - 1;
        const char mark = n < kMarks.size() ? kMarks[n] : kOverflowMark;
        keys.push_back(CalendarKey{mark, kListColours[n % std::size(kListColours)], name, {}, 0});
      }
      key_of_line[index] = it->second;
      keys[it->second].lines.push_back(index);
    }
    keys[key_of_line[index]].days++;
    result.key_of_day.push_back(key_of_line[index]);
  }
  for (CalendarKey& key : keys) std::sort(key.lines.begin(), key.lines.end());  // the legend in line order
  return result;
}

std::size_t DayIndex(int year, int month, int day) {
  std::size_t index = static_cast<std::size_t>(day - 1);
  for (int m = 1; m < month; ++m) index += static_cast<std::size_t>(DaysInMonth(year, m));
  return index;
}

const char* FullMonthName(int month) { return kMonthNames[month - 1]; }

std::string KeyDates(const CalendarYear& calendar, const CalendarKey& key) {
  if (key.colour) return "";  // only SCREENS.LST's key has none
  return calendar.without_schedule.empty() ? "dates no schedule line chooses" : "every date";
}

int DayOfWeek(int year, int month, int day) {
  // Days since March 1 of year 0 in the proleptic Gregorian calendar, counted in 400-year
  // eras; March 1 of year 0 was a Wednesday.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = y / 400;
  const int year_of_era = y - era * 400;
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  const long days = static_cast<long>(era) * 146097 + day_of_era;
  return static_cast<int>((days + 3) % 7);
}

CalendarYear MakeCalendarYear(int year, const ScheduleText& schedule) {
  CalendarYear calendar;
  calendar.year = year;
  calendar.lines = schedule.lines;
  for (const std::string& line : schedule.lines) calendar.parsed.push_back(ParseScheduleLine(line));
  calendar.choice = ChooseForYear(calendar.parsed, year);
  return calendar;
}

CalendarYear MakeCalendarYear(int year, const LoadedSchedule& schedule) {
  CalendarYear calendar = MakeCalendarYear(year, schedule.text);
  switch (schedule.state) {
    case LoadedSchedule::State::kAbsent:
      calendar.without_schedule = "There is no SCREENS.PCK, so every date uses SCREENS.LST.";
      break;
    case LoadedSchedule::State::kUnopenable:
      calendar.without_schedule = "SCREENS.PCK cannot be opened (" + FailureReason(schedule.refusal) +
                                  "), so runs take it for absent and every date uses SCREENS.LST.";
      break;
    case LoadedSchedule::State::kReadInPart:
      calendar.read_in_part = "SCREENS.PCK: " + ReadInPartText(schedule) + ".";
      if (schedule.failing_dates.any()) calendar.unchosen_name = "(the run fails)";
      break;
    case LoadedSchedule::State::kRead:
    case LoadedSchedule::State::kUnreadable: break;
  }
  return calendar;
}

void WriteCalendar(Console& console, const CalendarYear& calendar, const Date& today) {
  const CalendarKeys keys = MakeCalendarKeys(calendar);
  console.Write(Centred(std::to_string(calendar.year), kPageWidth));
  console.EndLine();
  for (int month = 1; month <= 12; month += 2) WriteMonthPair(console, calendar, keys, month, today);
  WriteLegend(console, calendar, keys, today);
  console.RestoreColours();
}
