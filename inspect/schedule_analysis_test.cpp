/*
 * Checks the schedule analysis against the rules a run follows when it parses and matches
 * SCREENS.PCK lines. Tables of hand-written lines pin down the wording of dates, the lenient
 * reading of windows and the findings on faulty lines. Two randomised tests then cover what tables
 * cannot: suggested lines are parsed and matched again to see that they give back their window,
 * and calendar choices and verdicts are compared with SelectListFile run day by day on a fake file
 * system. The random generators have fixed seeds, so a failing round comes back on the next run.
 */
#include "inspect/schedule_analysis.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inspect/calendar.h"
#include "tests/fake_file_system.h"

namespace {

// Goes through the same ParseScheduleLine and MatchedDates that the expectations are about, so the
// tests see a line's dates under the run's rules and not as its text suggests.
MonthDays Dates(const std::string& line) { return MatchedDates(ParseScheduleLine(line)); }

TEST(ScheduleAnalysisTest, DatesAreDescribedInWords) {
  struct Case {
    std::string line;
    std::string words;
  };
  // Month and day are bounded separately, which decides most of these rows. "11-20 FALL.LST 12-05"
  // needs a day that is at least 20 and at most 5, so it has no date. "1-2 A 4-3" gives the 2nd
  // and 3rd in four months, not one stretch from January to April. February counts as whole only
  // with the 29th in it.
  const Case cases[] = {
      {"12-24 XMAS.LST 12-26", "the 24th to the 26th of Dec"},
      {"12-25 XMAS.LST 12-25", "the 25th of Dec"},
      {"10-15 WINTER.LST 01-31", "the 15th to the end of Oct, Nov and Dec"},
      {"10-01 AUTUMN.LST 11-30", "the 1st to the 30th of Oct; all of Nov"},
      {"2-1 FEB.LST 2-29", "all of Feb"},
      {"3-1 SPRING.LST 11-31", "all of Mar to Nov"},
      {"1-1 ALL.LST 12-31", "every date"},
      {"11-20 FALL.LST 12-05", "no date"},
      {"1-2 A 4-3", "the 2nd to the 3rd of each month from Jan to Apr"},
      {"6-21 A 8-23", "the 21st to the 23rd of Jun, Jul and Aug"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeDates(Dates(c.line)), c.words) << c.line;
}

// For any window, the suggested lines match exactly the window's dates under the run's
// own parse and match.
TEST(ScheduleAnalysisTest, SuggestedLinesMatchExactlyTheIntendedWindow) {
  std::mt19937 random(12);
  for (int round = 0; round < 3000; ++round) {
    IntendedWindow window;
    window.start_month = 1 + static_cast<int>(random() % 12);
    // Days run to 31 whatever the month, so windows that start or end on a date such as Feb 30 are
    // tried too. The end is drawn independently of the start, so many windows pass over the end of
    // the year.
    window.start_day = 1 + static_cast<int>(random() % 31);
    window.end_month = 1 + static_cast<int>(random() % 12);
    window.end_day = 1 + static_cast<int>(random() % 31);
    window.list_name = "W.LST";
    // The union of the lines is compared, since one line holds only a range of months times a
    // range of days. Nov 20 to Dec 5 needs two: days 20 to 30 of November and days 1 to 5 of
    // December.
    MonthDays together;
    for (const std::string& line : LinesForWindow(window)) {
      // The dates alone would not show a suggestion whose separators spoil the list name, so the
      // name is read back as well.
      EXPECT_EQ(ParseScheduleLine(line).list_name, "W.LST") << line;
      together |= Dates(line);
    }
    EXPECT_EQ(together, WindowDates(window)) << DescribeWindow(window);
  }
}

TEST(ScheduleAnalysisTest, IntendedWindowIsReadForgivingly) {
  struct Case {
    std::string line;
    bool reads;
    std::string window;
  };
  // The lenient reader takes tabs, repeated blanks, a trailing blank and "/" in a date, and "$"
  // marks hexadecimal: $C-$14 is month 12, day 20. It gives nothing for a month of 13, a missing
  // end date or a name with a blank in it, which makes four fields.
  const Case cases[] = {
      {"12-20 XMAS.LST 12-31", true, "Dec 20 to Dec 31"},
      {"12-24\tXMAS.LST  12-26 ", true, "Dec 24 to Dec 26"},
      {"12/24 XMAS.LST 12/26", true, "Dec 24 to Dec 26"},
      {"12-25 XMAS.LST 12-25", true, "Dec 25"},
      {"$C-$14 HEX.LST 12-31", true, "Dec 20 to Dec 31"},
      {"13-1 A 12-31", false, ""},
      {"12-20 XMAS.LST", false, ""},
      {"12-20 MY LIST 12-31", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    const auto window = ReadIntendedWindow(c.line);
    ASSERT_EQ(window.has_value(), c.reads) << c.line;
    // Rows that must not read as a window have no value to dereference; the assertion above has
    // already settled that this is expected.
    if (window) {
      EXPECT_EQ(DescribeWindow(*window), c.window) << c.line;
    }
  }
}

// A finding the analysis should report. Lines count from 1, as in the findings themselves.
struct Expected {
  std::size_t line;
  Severity severity;
  std::string text;  // a part of the finding's text
};

TEST(ScheduleAnalysisTest, LinesAreCheckedAsRunsReadThem) {
  // 5 + 260 + 6 = 271 bytes. The first 255 hold "12-1 " and 250 of the Ns, so the blank after the
  // name and the whole end date are cut off.
  const std::string kLong = "12-1 " + std::string(260, 'N') + " 12-31";
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    std::vector<Expected> findings;
  };
  // clang-format off
  const Case cases[] = {
      // Lines that do what they say.
      {"good lines", {"12-20 XMAS.LST 12-31", "10-25 HALLOWN.LST 10-31", "1-1 NEWYEAR.LST 1-2", ""}, {}},
      {"hexadecimal", {"$C-$14 HEX.LST $c-$1F"}, {}},
      // The per-field rule surprises.
      {"across months",
       {"11-20 FALL.LST 12-05"},
       {{1, Severity::kError, "matches no date of any year, so it never chooses 'FALL.LST' (the month and the day are "
                              "each checked against their own bounds, never as one date: in every month of the window "
                              "the day must lie between the start day and the end day); for Nov 20 to Dec 5 write these "
                              "lines instead: '11-20 FALL.LST 11-30', '12-1 FALL.LST 12-5'"}}},
      {"end month before start month",
       {"10-15 WINTER.LST 01-31"},
       {{1, Severity::kWarning,
         "reads as Oct 15 to Jan 31 but matches the 15th to the end of Oct, Nov and Dec only (a window whose end "
         "month comes before its start month ends with the year, and every day in it must still be at least the "
         "start day); for Oct 15 to Jan 31 write these lines instead: '10-15 WINTER.LST 10-31', "
         "'11-1 WINTER.LST 12-31', '1-1 WINTER.LST 1-31'"}}},
      {"31st left out", {"10-01 AUTUMN.LST 11-30"},
       {{1, Severity::kWarning, "matches the 1st to the 30th of Oct; all of Nov only"}}},
      // Field mistakes.
      {"blank after the end day",
       {"12-24 XMAS.LST 12-26 "},
       {{1, Severity::kWarning, "a blank after the end day makes the end day 0"},
        {1, Severity::kError, "matches no date of any year"}}},
      {"tab between fields",
       {"12-24\tXMAS.LST 12-26"},
       {{1, Severity::kWarning, "the line holds a tab"},
        {1, Severity::kWarning, "matches the 1st to the 26th of Dec only; for Dec 24 to Dec 26 write this line instead: "
                                "'12-24 XMAS.LST 12-26'"},
        {1, Severity::kError, "the list name is empty"}}},
      {"two blanks before the name",
       {"12-24  XMAS.LST 12-26"},
       {{1, Severity::kWarning, "the end month 'XMAS.LST 12' is not a number, so it counts as 0"},
        {1, Severity::kWarning, "matches the 24th to the end of Dec only"},
        {1, Severity::kError, "the list name is empty (two blanks in front of it?), so on the dates this line chooses "
                              "(the 24th to the end of Dec)"}}},
      {"not numbers", {"Dec-24 XMAS.LST 12-3x"},
       {{1, Severity::kWarning, "the start month 'Dec' is not a number"},
        {1, Severity::kWarning, "the end day '3x' is not a number"},
        {1, Severity::kError, "matches no date"}}},
      {"out of range", {"13-0 A.LST 12-40"},
       {{1, Severity::kWarning, "the start month 13 is outside 1 to 12"},
        {1, Severity::kWarning, "the start day 0 is outside 1 to 31"},
        {1, Severity::kWarning, "the end day 40 is outside 1 to 31"},
        {1, Severity::kError, "matches no date"}}},
      {"missing separator", {"12 XMAS.LST 12-31"},
       {{1, Severity::kWarning, "the start month '12 XMAS.LST 12' is not a number"},
        {1, Severity::kWarning, "the start day is missing"},
        {1, Severity::kWarning, "the end month is missing"},
        {1, Severity::kError, "matches no date"}}},
      {"line over 255 bytes", {kLong},
       {{1, Severity::kWarning, "the line is 271 bytes long; runs read only its first 255 bytes"},
        {1, Severity::kWarning, "the end month is missing"},
        {1, Severity::kWarning, "the end day 'NNNNNNNNNNNNNNNNNNNNNNNN...' is not a number"},
        {1, Severity::kError, "the list name is empty (the line is cut before it), so on the dates this line "
                              "chooses (all of Dec)"}}},
      // Lines that lose to earlier ones.
      {"taken by earlier lines",
       {"12-1 XMAS.LST 12-31", "12-24 EVE.LST 12-24", "6-1 SUMMER.LST 8-31", "7-4 JULY.LST 7-4"},
       {{2, Severity::kWarning, "the line never chooses 'EVE.LST': every date it matches (the 24th of Dec) is taken "
                                "first by line 1"},
        {4, Severity::kWarning, "is taken first by line 3"}}},
      {"taken by two lines", {"12-1 A 12-20", "12-21 B 12-31", "12-15 C 12-25"},
       {{3, Severity::kWarning, "taken first by lines 1, 2"}}},
      // LF line ends make the whole schedule one line.
      {"LF-only schedule", {"12-20 XMAS.LST 12-31\n1-1 NEWYEAR.LST 1-2\n"},
       {{1, Severity::kError, "the schedule's lines end with LF alone"}, {1, Severity::kError, "matches no date"}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    ScheduleText text;
    for (const std::string& line : c.lines) {
      // The text is cut to the limit while the full size goes into lengths, entry by entry.
      // Without the second the analysis could not tell that a line was cut or say how long it was.
      text.lines.push_back(line.substr(0, kScheduleLineLimit));
      text.lengths.push_back(line.size());
    }
    const ScheduleAnalysis analysis = AnalyseSchedule(text);
    // Must stop the test on a mismatch, because the loop below indexes the findings by the
    // expected count. The lambda lists what was found, for the failure message.
    ASSERT_EQ(analysis.findings.size(), c.findings.size()) << c.label << ": " << [&] {
      std::string all;
      for (const Finding& f : analysis.findings) all += "\n  " + std::to_string(f.line) + ": " + f.text;
      return all;
    }();
    for (std::size_t i = 0; i < c.findings.size(); ++i) {
      const Finding& found = analysis.findings[i];
      EXPECT_EQ(found.file, "SCREENS.PCK") << c.label;
      EXPECT_EQ(found.line, c.findings[i].line) << c.label << " #" << i;
      EXPECT_EQ(found.severity, c.findings[i].severity) << c.label << " #" << i << ": " << found.text;
      EXPECT_NE(found.text.find(c.findings[i].text), std::string::npos) << c.label << " #" << i << ": " << found.text;
    }
  }
}

// One run on `date` with `schedule` as SCREENS.PCK: the list it rotates.
std::string RunsChoice(const std::string& schedule, const Date& date) {
  FakeFileSystem fs;
  fs.files["SCREENS.PCK"] = schedule;
  Console console = Console::Nowhere();
  // The date comes from the lambda and not from the clock, so any day of any year can be tried.
  return SelectListFile(fs, console, [&] { return date; });
}

// Random schedule lines: well-formed windows, and the same with the mistakes sysops make.
std::string RandomLine(std::mt19937& random, int n) {
  // Gives 0 to top - 1, so top must be above 0; callers add 1 where months and days start from 1.
  const auto pick = [&](int top) { return static_cast<int>(random() % static_cast<unsigned>(top)); };
  std::string start_month = std::to_string(1 + pick(12)), end_month = std::to_string(1 + pick(12));
  std::string start_day = std::to_string(1 + pick(31)), end_day = std::to_string(1 + pick(31));
  // The number keeps names apart within a schedule, so the name a run returns tells which line it
  // took.
  const std::string name = "L" + std::to_string(n) + ".LST";
  std::string line = start_month + "-" + start_day + " " + name + " " + end_month + "-" + end_day;
  // Values 0 to 5 each make one kind of mistake and 6 to 11 leave the line alone, so about half
  // the lines stay well-formed.
  switch (pick(12)) {
    case 0: line += " "; break;
    case 1: line[line.find(' ')] = '\t'; break;
    case 2: line.insert(line.find(' '), " "); break;
    // Only the start month becomes hexadecimal: "$9" is still 9, but "$12" is 18 and out of range.
    case 3: line = "$" + line; break;
    case 4:
      // Months from 0 to 19 and days from 0 to 39 bring in zeros and values past the upper bounds.
      line = std::to_string(pick(20)) + "-" + std::to_string(pick(40)) + " " + name + " " + std::to_string(pick(20)) +
             "-" + std::to_string(pick(40));
      break;
    // Cuts the line from a random position to its end; position 0 leaves it empty.
    case 5: line.erase(static_cast<std::size_t>(pick(static_cast<int>(line.size())))); break;
    default: break;
  }
  return line;
}

// The dates of a window as the sysop means it, worked out on its own here: from the start
// date to the end date, round the end of the year when the end comes first.
MonthDays MeantDates(const IntendedWindow& w) {
  MonthDays dates;
  // Month times 100 plus day orders dates as the calendar does, since a day is below 100: Oct 15
  // is 1015 and Jan 31 is 131.
  const int start = w.start_month * 100 + w.start_day, end = w.end_month * 100 + w.end_day;
  for (int month = 1; month <= 12; ++month) {
    // 2024 is a leap year, so Feb 29 is included, while days that no month has are never set.
    for (int day = 1; day <= DaysInMonth(2024, month); ++day) {
      const int date = month * 100 + day;
      // With start 1015 and end 131 a date needs to pass only one bound: Nov 5 (1105) and Jan 20
      // (120) are in, Mar 1 (301) is out.
      if (start <= end ? start <= date && date <= end : date >= start || date <= end) {
        dates.set(MonthDayIndex(month, day));
      }
    }
  }
  return dates;
}

// The calendar's choice and a run's choice are the same on every date of a leap and a
// non-leap year, and the verdicts agree with a scan of what runs do.
TEST(ScheduleAnalysisTest, ChoicesAndVerdictsAgreeWithRuns) {
  std::mt19937 random(1994);
  for (int round = 0; round < 40; ++round) {
    std::string schedule;
    ScheduleText text;
    const int count = 1 + static_cast<int>(random() % 6);
    for (int n = 0; n < count; ++n) {
      const std::string line = RandomLine(random, n);
      // The run reads this joined text and the analysis reads the separate lines, so both must
      // receive the same lines in the same order.
      schedule += line + "\r\n";
      text.lines.push_back(line);
      text.lengths.push_back(line.size());
    }
    for (const int year : {2023, 2024}) {
      const CalendarYear calendar = MakeCalendarYear(year, text);
      // Counts on across the months, in step with the calendar's choices, which start at January
      // 1.
      std::size_t day_of_year = 0;
      for (int month = 1; month <= 12; ++month) {
        for (int day = 1; day <= DaysInMonth(year, month); ++day, ++day_of_year) {
          const int line = calendar.choice[day_of_year];
          const std::string expected =
              line < 0 ? "SCREENS.LST" : calendar.parsed[static_cast<std::size_t>(line)].list_name;
          ASSERT_EQ(RunsChoice(schedule, Date{year, month, day}), expected)
              << schedule << " on " << month << "-" << day << "-" << year;
        }
      }
      // The calendar must hold exactly one choice for each day, 365 in 2023 and 366 in 2024.
      EXPECT_EQ(day_of_year, calendar.choice.size());
    }
    // Each line alone: the dates a run takes it on, against the verdicts.
    const ScheduleAnalysis analysis = AnalyseSchedule(text);
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
      MonthDays runs_take;
      for (int month = 1; month <= 12; ++month) {
        for (int day = 1; day <= DaysInMonth(2024, month); ++day) {
          // The line is the whole schedule here, so no earlier line can take its dates, and any
          // answer but the fallback list means it matched.
          if (RunsChoice(text.lines[i] + "\r\n", Date{2024, month, day}) != "SCREENS.LST") {
            runs_take.set(MonthDayIndex(month, day));
          }
        }
      }
      bool no_date = false, other_dates = false;
      for (const Finding& f : analysis.findings) {
        // Findings number lines from 1 and this loop from 0.
        if (f.line != i + 1) continue;
        no_date = no_date || f.verdict == Verdict::kMatchesNoDate;
        other_dates = other_dates || f.verdict == Verdict::kMatchesOtherDates;
      }
      EXPECT_EQ(no_date, runs_take.none()) << text.lines[i];
      const auto intent = ReadIntendedWindow(text.lines[i]);
      // This verdict is due only when the text reads as a window and the line matches some dates,
      // but not the meant ones. "10-15 WINTER.LST 01-31" qualifies: it means Oct 15 to Jan 31, yet
      // runs take it only from the 15th on in October, November and December. A line with no date
      // at all gets the other verdict instead.
      EXPECT_EQ(other_dates, intent && runs_take.any() && runs_take != MeantDates(*intent)) << text.lines[i];
    }
  }
}

}  // namespace
