#include "inspect/calendar.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/fake_file_system.h"

namespace {

TEST(CalendarTest, DayOfWeekFollowsTheGregorianCalendar) {
  struct Case {
    int year, month, day, weekday;
  };
  const Case cases[] = {
      {2026, 12, 22, 2}, {2024, 2, 29, 4}, {2000, 1, 1, 6},   {1994, 12, 24, 6},
      {1900, 3, 1, 4},   {1, 1, 1, 1},     {9999, 12, 31, 5}, {2100, 2, 28, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayOfWeek(c.year, c.month, c.day), c.weekday) << c.year << "-" << c.month << "-" << c.day;
  }
}

ScheduleText Schedule(std::initializer_list<std::string> lines) {
  ScheduleText text;
  for (const std::string& line : lines) {
    text.lines.push_back(line);
    text.lengths.push_back(line.size());
  }
  return text;
}

std::string Calendar(int year, const ScheduleText& schedule, const Date& today, bool terminal = false) {
  Console console(-1, terminal ? Display::kColour : Display::kExact);
  WriteCalendar(console, MakeCalendarYear(year, schedule), today);
  return console.Pending();
}

std::string LineWith(const std::string& text, const std::string& part) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(part) != std::string::npos) return line;
  }
  return "";
}

TEST(CalendarTest, EachDayCarriesTheMarkOfItsList) {
  const std::string out =
      Calendar(2024, Schedule({"12-20 XMAS.LST 12-31", "2-28 LEAP.LST 2-29", "11-20 FALL.LST 12-05"}),
               Date{2024, 12, 24});
  // 2024 is a leap year; its January begins on a Monday and its December on a Sunday.
  EXPECT_NE(out.find("          January                         February\n"
                     " Su  Mo  Tu  We  Th  Fr  Sa     Su  Mo  Tu  We  Th  Fr  Sa\n"
                     "      1.  2.  3.  4.  5.  6.                      1.  2.  3.\n"
                     "  7.  8.  9. 10. 11. 12. 13.      4.  5.  6.  7.  8.  9. 10.\n"
                     " 14. 15. 16. 17. 18. 19. 20.     11. 12. 13. 14. 15. 16. 17.\n"
                     " 21. 22. 23. 24. 25. 26. 27.     18. 19. 20. 21. 22. 23. 24.\n"
                     " 28. 29. 30. 31.                 25. 26. 27. 28a 29a\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("          November                        December\n"
                     " Su  Mo  Tu  We  Th  Fr  Sa     Su  Mo  Tu  We  Th  Fr  Sa\n"
                     "                      1.  2.      1.  2.  3.  4.  5.  6.  7.\n"
                     "  3.  4.  5.  6.  7.  8.  9.      8.  9. 10. 11. 12. 13. 14.\n"
                     " 10. 11. 12. 13. 14. 15. 16.     15. 16. 17. 18. 19. 20b 21b\n"
                     " 17. 18. 19. 20. 21. 22. 23.     22b 23b>24b 25b 26b 27b 28b\n"
                     " 24. 25. 26. 27. 28. 29. 30.     29b 30b 31b\n"),
            std::string::npos)
      << out;
  // Marks go to the lists in date order; a line that chooses no date is left out.
  EXPECT_NE(out.find("\n"
                     "  .  SCREENS.LST    352 days  dates no schedule line chooses\n"
                     "  a  LEAP.LST         2 days  line 2: 2-28 LEAP.LST 2-29\n"
                     "  b  XMAS.LST        12 days  line 1: 12-20 XMAS.LST 12-31\n"
                     "  >  today, 12-24-2024: XMAS.LST\n"),
            std::string::npos)
      << out;
}

TEST(CalendarTest, ListsChosenBySeveralLinesShowEachLine) {
  const std::string out =
      Calendar(2026, Schedule({"11-20 FALL.LST 11-30", "12-1 FALL.LST 12-5", "12-1  X 12-31"}), Date{2026, 12, 22});
  EXPECT_NE(out.find("  a  FALL.LST        16 days  line 1: 11-20 FALL.LST 11-30\n"
                     "                              line 2: 12-1 FALL.LST 12-5\n"
                     "  b  (empty name)    26 days  line 3: 12-1  X 12-31\n"
                     "  >  today, 12-22-2026: (empty name)\n"),
            std::string::npos)
      << out;
}

TEST(CalendarTest, FitsEightyColumnsWithoutEscapesOffATerminal) {
  for (const int year : {2023, 2024, 1, 9999}) {
    const std::string out = Calendar(year, Schedule({"1-1 A.LST 6-31", "7-1 B.LST 12-31"}), Date{2026, 1, 1});
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    std::istringstream in(out);
    int lines = 0, days = 0;
    for (std::string line; std::getline(in, line); ++lines) {
      EXPECT_LE(line.size(), 80u) << year << ": " << line;
      EXPECT_TRUE(line.empty() || line.back() != ' ') << year << ": '" << line << "'";
      for (std::size_t i = 0; i + 3 < line.size() && lines < 60; ++i) {
        days += (line[i + 3] == 'a' || line[i + 3] == 'b') && line[i + 2] >= '0' && line[i + 2] <= '9';
      }
    }
    EXPECT_EQ(days, IsLeapYear(year) ? 366 : 365) << year;
    EXPECT_EQ(LineWith(out, "today"), "") << "today is not in that year";
  }
}

// The page is drawn in the terminal's own colour, so it reads on a light background as on
// a dark one: only the marks of the lists have colours, and today is inverted.
TEST(CalendarTest, OnATerminalOnlyListMarksAndTodayHaveColours) {
  const std::string out = Calendar(2024, Schedule({"12-20 XMAS.LST 12-31"}), Date{2024, 12, 24}, true);
  EXPECT_NE(out.find(" 19.\n"), std::string::npos) << "SCREENS.LST's days are plain: " << out;
  EXPECT_NE(out.find(" 20\x1b[92ma\x1b[0m"), std::string::npos) << "the first list's mark is light green: " << out;
  EXPECT_NE(out.find(">\x1b[7m\x1b[92m24a\x1b[0m"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  \x1b[92ma\x1b[0m  XMAS.LST        12 days  line 1:"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.rfind('\x1b')),
            "\x1b[0m  XMAS.LST        12 days  line 1: 12-20 XMAS.LST 12-31\n"
            "  >  today, 12-24-2024: XMAS.LST\n")
      << "the page ends in the terminal's own colours";
  // Every colour set is a list mark's, right before the mark: nothing else is coloured.
  for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    const std::size_t end = out.find('m', at);
    const std::string code = out.substr(at + 2, end - at - 2);
    if (code == "0" || code == "7") continue;
    EXPECT_EQ(code, "92") << "at " << at << ": " << out.substr(at, 12);
    const std::size_t mark = out[end + 1] == ' ' || out[end + 1] == '>' ? std::string::npos : end + 1;
    ASSERT_NE(mark, std::string::npos) << "at " << at;
    // The mark follows the colour, or the day of today in front of it.
    EXPECT_TRUE(out[mark] == 'a' || out.substr(mark, 3) == "24a") << "at " << at << ": " << out.substr(at, 12);
  }
}

TEST(CalendarTest, TodayOnScreensLstIsInvertedWithoutAColour) {
  const std::string out = Calendar(2024, Schedule({"12-20 XMAS.LST 12-31"}), Date{2024, 3, 5}, true);
  EXPECT_NE(out.find(">\x1b[7m 5.\x1b[0m"), std::string::npos) << out;
}

TEST(CalendarTest, WithoutScheduleEveryDateUsesScreensLst) {
  CalendarYear calendar = MakeCalendarYear(2026, ScheduleText{});
  calendar.without_schedule =
      "SCREENS.PCK cannot be opened (Permission denied), so runs take it for absent and every date uses SCREENS.LST.";
  Console console = Console::Nowhere();
  WriteCalendar(console, calendar, Date{2026, 12, 22});
  EXPECT_NE(console.Pending().find("\n"
                                   "  .  SCREENS.LST    365 days  every date\n"
                                   "     SCREENS.PCK cannot be opened (Permission denied), so runs take it for\n"
                                   "     absent and every date uses SCREENS.LST.\n"
                                   "  >  today, 12-22-2026: SCREENS.LST\n"),
            std::string::npos)
      << console.Pending();
}

// The calendar shows what runs do: a schedule that cannot be read past a line (here: one
// line more than a schedule holds) fails only the runs of the dates no line before it
// chooses.
TEST(CalendarTest, AScheduleUnreadablePastALineFailsOnlyTheDatesNoLineBeforeItChooses) {
  struct Case {
    const char* label;
    const char* first_line;
    int first_chosen_day;  // the index of the first date line 1 chooses; the rest of the year too
    const char* legend;    // a part of the legend
  };
  const Case cases[] = {
      {"every date chosen", "1-1 ALL.LST 12-31", 0,
       "  a  ALL.LST        365 days  line 1: 1-1 ALL.LST 12-31\n"
       "     SCREENS.PCK: the schedule cannot be read past line 100000 (it holds more\n"
       "     than 100000 lines: this is no date schedule), but runs never read so far:\n"
       "     the lines before choose a list on every date.\n"},
      {"December chosen", "12-1 ALL.LST 12-31", 334,
       "  .  (the run fails)   334 days  dates no schedule line chooses\n"
       "  a  ALL.LST            31 days  line 1: 12-1 ALL.LST 12-31\n"
       "     SCREENS.PCK: the schedule cannot be read past line 100000 (it holds more\n"
       "     than 100000 lines: this is no date schedule): runs on the dates no line\n"
       "     before it chooses (all of Jan to Nov) end with Runtime error 005 at\n"
       "     0004:0011 before choosing a list.\n"},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    fs.files["SCREENS.PCK"] = std::string(c.first_line) + "\r\n";
    for (int i = 0; i < 100000; ++i) fs.files["SCREENS.PCK"] += "\r\n";
    const LoadedSchedule schedule = LoadSchedule(fs);
    ASSERT_NE(schedule.state, LoadedSchedule::State::kUnreadable) << c.label;
    const CalendarYear calendar = MakeCalendarYear(1994, schedule);
    ASSERT_EQ(calendar.choice.size(), 365u) << c.label;
    for (int day = 0; day < 365; ++day) {
      EXPECT_EQ(calendar.choice[static_cast<std::size_t>(day)], day >= c.first_chosen_day ? 0 : -1)
          << c.label << ": day " << day;
    }
    Console console = Console::Nowhere();
    WriteCalendar(console, calendar, Date{1994, 12, 24});
    EXPECT_NE(console.Pending().find(c.legend), std::string::npos) << c.label << "\n" << console.Pending();
  }
}

// Long names and lines are cut to keep the legend within 80 columns; control bytes in
// them are shown visibly, on a terminal or off one: the calendar is text for people.
TEST(CalendarTest, TheLegendFitsEightyColumns) {
  const std::string kLong(100, 'N');
  const ScheduleText schedule =
      Schedule({"1-1 " + kLong + " 1-9", "2-1 B\x1b]0;x\x07.LST 2-5", "3-1 C.LST 3-2" + std::string(240, ' ') + "x"});
  for (const bool terminal : {false, true}) {
    const std::string coloured = Calendar(2027, schedule, Date{2027, 1, 5}, terminal);
    std::string out;  // without the colour sequences
    for (std::size_t i = 0; i < coloured.size(); ++i) {
      if (coloured[i] == '\x1b' && terminal) {
        i = coloured.find('m', i);
        continue;
      }
      out += coloured[i];
    }
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_NE(out.find("  a  " + std::string(21, 'N') + "..."), std::string::npos) << out;
    EXPECT_NE(out.find("  >  today, 1-5-2027: " + std::string(55, 'N') + "..."), std::string::npos) << out;
    EXPECT_NE(out.find("  b  B^[]0;x^G.LST    "), std::string::npos) << out;
  }
}

// Names shown in UTF-8 (a name written in code page 437 is) take one column a letter:
// the legend's columns stay in line, and a cut never splits a letter.
TEST(CalendarTest, LettersOfSeveralBytesTakeOneColumn) {
  const std::string kBoxes(30, '\xCD');  // code page 437's double line, three bytes in UTF-8
  std::string shown;
  for (int i = 0; i < 21; ++i) shown += "\u2550";
  const std::string out = Calendar(2027, Schedule({"1-1 \x8E.LST 1-2", "2-1 " + kBoxes + " 2-2"}), Date{2027, 3, 1});
  EXPECT_NE(out.find("  a  \u00C4.LST" + std::string(19, ' ') + "     2 days  line 1: 1-1 \u00C4.LST 1-2\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  b  " + shown + "...     2 days  line 2: 2-1 "), std::string::npos) << out;
}

}  // namespace
