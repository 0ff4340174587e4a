#include "rotation/date_schedule.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/checked_io.h"
#include "tests/failure_of.h"
#include "tests/fake_file_system.h"

namespace {

TEST(DateScheduleTest, LinesSplitAtTheirSeparators) {
  struct Case {
    std::string line;
    unsigned start_month, start_day;
    std::string list;
    unsigned end_month, end_day;
  };
  const Case cases[] = {
      // Well-formed lines.
      {"12-20 XMAS.LST 12-31", 12, 20, "XMAS.LST", 12, 31},
      {"01-05 NEWYEAR.LST 01-07", 1, 5, "NEWYEAR.LST", 1, 7},
      {"12-1 lists/xmas.lst 12-31", 12, 1, "lists/xmas.lst", 12, 31},
      // Number forms: hexadecimal, signs, leading blanks, 16 bits.
      {"$C-$14 HEX.LST $c-$1F", 12, 20, "HEX.LST", 12, 31},
      {"+12-+20 A 12-31", 12, 20, "A", 12, 31},
      {"1--5 A 1--1", 1, 65531, "A", 1, 65535},
      {"  12-20 A 12-31", 12, 20, "A", 12, 31},
      {"70000-65536 A 12-$FFFF", 4464, 0, "A", 12, 65535},
      {"1--$10 A 1-+7", 1, 65520, "A", 1, 7},
      // Anything else is 0.
      {"12-20 A 12-31 ", 12, 20, "A", 12, 0},
      {"12 -20 A 12-31", 0, 20, "A", 12, 31},
      {"1a-2 A 3-$G", 0, 2, "A", 3, 0},
      {"+-1 A 1-+", 0, 1, "A", 1, 0},
      {"$-1 A 1-$", 0, 1, "A", 1, 0},
      {"-1-5 A 1-1", 0, 0, "A", 1, 1},  // the "-" of a sign in front is the separator
      // Blanks: two in front of the name leave it empty; extra ones before the end month
      // are leading blanks of a number.
      {"12-24  XMAS.LST 12-26", 12, 24, "", 0, 26},
      {"12-24 XMAS.LST  12-26", 12, 24, "XMAS.LST", 12, 26},
      // Missing separators.
      {"", 0, 0, "", 0, 0},
      {"XMAS.LST", 0, 0, "", 0, 0},
      {"12 XMAS.LST 12-31", 0, 0, "", 0, 31},
      {"1-2 A", 1, 2, "", 0, 0},
      {"1-2 A 3", 1, 2, "A", 0, 3},
  };
  for (const Case& c : cases) {
    const ScheduleLine p = ParseScheduleLine(c.line);
    EXPECT_EQ(p.start_month, c.start_month) << c.line;
    EXPECT_EQ(p.start_day, c.start_day) << c.line;
    EXPECT_EQ(p.list_name, c.list) << c.line;
    EXPECT_EQ(p.end_month, c.end_month) << c.line;
    EXPECT_EQ(p.end_day, c.end_day) << c.line;
  }
}

TEST(DateScheduleTest, MonthAndDayAreEachTestedAgainstTheirOwnBounds) {
  struct Case {
    std::string line;
    int month, day;
    bool matches;
  };
  const Case cases[] = {
      // A window inside one month.
      {"12-24 XMAS.LST 12-26", 12, 23, false},
      {"12-24 XMAS.LST 12-26", 12, 24, true},
      {"12-24 XMAS.LST 12-26", 12, 25, true},
      {"12-24 XMAS.LST 12-26", 12, 26, true},
      {"12-24 XMAS.LST 12-26", 12, 27, false},
      {"12-24 XMAS.LST 12-26", 11, 25, false},
      {"12-24 XMAS.LST 12-26", 1, 25, false},
      // Across months, the day must still lie between both days: never matches.
      {"11-20 FALL.LST 12-05", 11, 25, false},
      {"11-20 FALL.LST 12-05", 12, 1, false},
      {"11-20 FALL.LST 12-05", 11, 20, false},
      {"10-01 AUTUMN.LST 11-30", 11, 15, true},
      // End month before start month: from the start day to the end of the year.
      {"12-15 WINTER.LST 01-31", 12, 15, true},
      {"12-15 WINTER.LST 01-31", 12, 31, true},
      {"12-15 WINTER.LST 01-31", 12, 14, false},
      {"12-15 WINTER.LST 01-31", 1, 10, false},
      // A trailing blank makes the end day 0.
      {"12-24 XMAS.LST 12-26 ", 12, 24, false},
      {"12-15 WINTER.LST 01-31 ", 12, 20, true},
      // The whole year.
      {"1-1 ALL.LST 12-31", 7, 4, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScheduleMatches(ParseScheduleLine(c.line), Date{1994, c.month, c.day}), c.matches)
        << c.line << " on " << c.month << "-" << c.day;
  }
}

struct Selection {
  std::string list;
  std::string console;
  bool asked_date = false;
};

Selection Select(const std::string* schedule, Date date) {
  FakeFileSystem fs;
  if (schedule) fs.files["SCREENS.PCK"] = *schedule;
  Console console(-1, Display::kExact);
  Selection s;
  s.list = SelectListFile(fs, console, [&] {
    s.asked_date = true;
    return date;
  });
  s.console = console.Pending();
  return s;
}

TEST(DateScheduleTest, ScheduleChoosesTheListOfTheFirstMatchingLine) {
  const std::string kScanning = "\n[  Scanning            [SCREENS.PCK] [12-5-1994]\n";
  const std::string kLong = "12-1 " + std::string(300, 'N') + " 12-31\r\n";
  struct Case {
    const char* label;
    std::string schedule;
    std::string list;
    std::string lines;  // after the Scanning line
  };
  // clang-format off
  const Case cases[] = {
      {"empty schedule", "", "SCREENS.LST", ""},
      {"Ctrl-Z first", "\x1A" "12-1 XMAS.LST 12-31\r\n", "SCREENS.LST", ""},
      {"no line matches", "1-1 A.LST 1-31\r\n6-1 B.LST 6-30\r\n", "SCREENS.LST", ""},
      {"first match wins", "1-1 A.LST 1-31\r\n12-1 XMAS.LST 12-31\r\n12-5 LATE.LST 12-5\r\n", "XMAS.LST",
       "[  Specified file      [XMAS.LST]\n[  Accessed from       [12-1-1994] to [12-31-1994]\n"},
      {"dates shown in plain decimal", "$C-$1 HEX.LST 012-0031", "HEX.LST",
       "[  Specified file      [HEX.LST]\n[  Accessed from       [12-1-1994] to [12-31-1994]\n"},
      {"match with an empty name", "12-1  X 12-31\r\n", "",
       "[  Specified file      []\n[  Accessed from       [12-1-1994] to [0-31-1994]\n"},
      // Only 255 bytes of a line are read: the end of this one is lost, the name is
      // empty and the end month 0, so the window runs to the end of the year.
      {"line over 255 bytes", kLong, "",
       "[  Specified file      []\n[  Accessed from       [12-1-1994] to [0-0-1994]\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Selection s = Select(&c.schedule, Date{1994, 12, 5});
    EXPECT_EQ(s.list, c.list) << c.label;
    EXPECT_EQ(s.console, kScanning + c.lines) << c.label;
  }
}

TEST(DateScheduleTest, WithoutScheduleNothingIsWrittenAndTheDateIsNotAsked) {
  const Selection s = Select(nullptr, Date{1994, 12, 5});
  EXPECT_EQ(s.list, "SCREENS.LST");
  EXPECT_EQ(s.console, "");
  EXPECT_FALSE(s.asked_date);
}

TEST(DateScheduleTest, AFailedReadOfTheScheduleIsReported) {
  FakeFileSystem fs;
  fs.files["SCREENS.PCK"] = "12-1 XMAS.LST 12-31\r\n";
  fs.fail_at = 4;  // exists: open and close; then open, read
  fs.fail_code = DosCode::kDiskReadError;
  Console console(-1, Display::kExact);
  const std::optional<IoFailure> failure = FailureOf([&] {
    SelectListFile(fs, console, [] { return Date{1994, 12, 5}; });
  });
  ASSERT_TRUE(failure) << "no failure";
  EXPECT_EQ(RuntimeErrorReport(*failure), "Runtime error 100 at 0004:0011.\r\n");
}

TEST(DateScheduleTest, AFailedReadAfterTheChosenLineKeepsTheChoice) {
  // Lines past the first match are read only for the names of the other lists; the
  // choice stands when that reading fails, as it would had it stopped at the match.
  FakeFileSystem fs;
  fs.files["SCREENS.PCK"] = "12-1 XMAS.LST 12-31\r\n" + std::string(200 * 1024, 'x') + "\r\n6-1 LATE.LST 6-30\r\n";
  fs.fail_at = 5;  // exists: open and close; then open, the first read, the second read
  fs.fail_code = DosCode::kDiskReadError;
  Console console(-1, Display::kExact);
  std::vector<std::string> named;
  std::string list;
  const std::optional<IoFailure> failure = FailureOf([&] {
    list = SelectListFile(
        fs, console,
        [] {
          return Date{1994, 12, 5};
        },
        &named);
  });
  EXPECT_FALSE(failure) << RuntimeErrorReport(*failure);
  EXPECT_EQ(list, "XMAS.LST");
  EXPECT_GE(fs.operations, 5) << "the failing read was not reached";
}

}  // namespace
