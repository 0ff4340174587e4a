// Sets of month-day pairs, the unit in which a schedule line's dates are reckoned: a
// run's match looks at month and day only, so a line's dates are the same in every year.
#include "rotation/month_days.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string Ordinal(int n) {
  const int tens = n % 100;
  const char* suffix = "th";
  // The last two digits are looked at first, so that 11, 12 and 13 keep "th" while 1, 21 and 31
  // get "st".
  if (tens < 11 || tens > 13) {
    if (n % 10 == 1) suffix = "st";
    if (n % 10 == 2) suffix = "nd";
    if (n % 10 == 3) suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

// "Oct", "Oct and Nov", "Oct, Nov and Dec"; four months or more in a row as a span.
std::string MonthList(const std::vector<int>& months, bool each) {
  if (months.size() >= 4 && months.back() - months.front() + 1 == static_cast<int>(months.size())) {
    return std::string(each ? "each month from " : "") + MonthName(months.front()) + " to " + MonthName(months.back());
  }
  std::string out;
  for (std::size_t i = 0; i < months.size(); ++i) {
    if (i > 0) out += i + 1 == months.size() ? " and " : ", ";
    out += MonthName(months[i]);
  }
  return out;
}

// The days of one month in `dates`, as a phrase: "all", "the 24th", "the 15th to the end".
std::string DayPhrase(const MonthDays& dates, int month) {
  // Year 0 gives February 29 days, so a February without its 29th reads "the 1st to the 28th", not
  // "all".
  const int length = DaysInMonth(0, month);
  std::string phrase;
  for (int day = 1; day <= length; ++day) {
    if (!dates[MonthDayIndex(month, day)]) continue;
    int last = day;
    while (last < length && dates[MonthDayIndex(month, last + 1)]) ++last;
    if (!phrase.empty()) phrase += " and ";
    if (day == 1 && last == length) {
      phrase += "all";
    } else if (day == last) {
      phrase += "the " + Ordinal(day);
    } else if (last == length) {
      phrase += "the " + Ordinal(day) + " to the end";
    } else {
      phrase += "the " + Ordinal(day) + " to the " + Ordinal(last);
    }
    // The loop's own step goes on from the day after this run, so days 1 to 3 and 10 give "the 1st
    // to the 3rd and the 10th".
    day = last;
  }
  return phrase;
}

}  // namespace

const char* MonthName(int month) { return kMonthNames[month - 1]; }

// Months take 31 slots each whatever their length: October 15 is 9 * 31 + 14 = 293, and the slot
// of February 30 stays clear.
std::size_t MonthDayIndex(int month, int day) { return static_cast<std::size_t>((month - 1) * 31 + day - 1); }

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && (year == 0 || IsLeapYear(year))) return 29;
  return kLengths[month - 1];
}

MonthDays MatchedDates(const ScheduleLine& line) {
  MonthDays dates;
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= DaysInMonth(0, month); ++day) {
      // 2000 is a leap year, so February 29 is tested as a real date.
      if (ScheduleMatches(line, Date{2000, month, day})) dates.set(MonthDayIndex(month, day));
    }
  }
  return dates;
}

// A date goes to one line at most, so the sets never overlap. A line whose dates are all taken by
// earlier lines keeps an empty set, which DescribeDates words as "no date".
std::vector<MonthDays> ChosenDates(const std::vector<ScheduleLine>& lines) {
  std::vector<MonthDays> chosen(lines.size());
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= DaysInMonth(0, month); ++day) {
      if (const std::optional<std::size_t> line = FirstMatchingLine(lines, Date{2000, month, day})) {
        chosen[*line].set(MonthDayIndex(month, day));
      }
    }
  }
  return chosen;
}

std::string DescribeDates(const MonthDays& dates) {
  if (dates.none()) return "no date";
  std::string phrases[13];
  bool every = true;
  for (int month = 1; month <= 12; ++month) {
    phrases[month] = DayPhrase(dates, month);
    every = every && phrases[month] == "all";
  }
  if (every) return "every date";
  std::string out;
  for (int month = 1; month <= 12; ++month) {
    if (phrases[month].empty()) continue;
    // Neighbouring months with equal phrases are joined, and `month` moves along with them, so it
    // ends on the last one joined. October 15 to December 31 becomes "the 15th to the end of Oct;
    // all of Nov and Dec".
    std::vector<int> months{month};
    while (month < 12 && phrases[month + 1] == phrases[month]) months.push_back(++month);
    if (!out.empty()) out += "; ";
    if (phrases[month] == "all") {
      out += "all of " + MonthList(months, false);
    } else {
      out += phrases[month] + " of " + MonthList(months, true);
    }
  }
  return out;
}
