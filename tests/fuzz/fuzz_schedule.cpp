// Fuzz target: parse and match any schedule line, and choose a list from any SCREENS.PCK;
// the calendar and the check must agree with what runs choose on every date of a leap and
// a non-leap year.
// Input: two bytes of a number, one of a date, then the bytes of the line or file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspect/calendar.h"
#include "inspect/schedule_analysis.h"
#include "rotation/date_schedule.h"
#include "tests/fake_file_system.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::string Hex(unsigned value) {
  const char* digits = "0123456789aBcDeF";
  std::string out;
  do {
    out.insert(out.begin(), digits[value % 16]);
    value /= 16;
  } while (value);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned k = static_cast<unsigned>(data[0]) << 8 | data[1];
  const Date today{2000 + data[2] % 100, 1 + data[2] % 12, 1 + (data[2] * 7) % 31};
  const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);

  // Numbers: every 16-bit value reads back in each form; a trailing blank makes it 0.
  const std::string dec = std::to_string(k);
  FUZZ_CHECK(ScheduleNumber(dec) == k);
  FUZZ_CHECK(ScheduleNumber("  +$" + Hex(k)) == k);
  FUZZ_CHECK(ScheduleNumber("-" + dec) == (65536 - k) % 65536);
  FUZZ_CHECK(ScheduleNumber(std::to_string(k + 65536 * (data[2] % 4))) == k);
  FUZZ_CHECK(ScheduleNumber(dec + " ") == 0);

  // A line: the name is a blank-free piece of the line.
  const ScheduleLine line = ParseScheduleLine(text);
  FUZZ_CHECK(text.find(line.list_name) != std::string::npos);
  FUZZ_CHECK(line.list_name.find(' ') == std::string::npos);
  FUZZ_CHECK(line.list_name.size() < text.size() || text.empty());
  // A window that does not wrap holds only dates inside its bounds.
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= 31; ++day) {
      if (!ScheduleMatches(line, Date{1994, month, day}) || line.end_month < line.start_month) continue;
      FUZZ_CHECK(line.start_month <= month && month <= line.end_month);
      FUZZ_CHECK(line.start_day <= day && day <= line.end_day);
    }
  }

  // A whole schedule: the choice is SCREENS.LST or a name from one of its lines.
  FakeFileSystem fs;
  fs.files["SCREENS.PCK"] = text;
  Console console(-1, Display::kExact);
  const std::string list = SelectListFile(fs, console, [&] { return today; });
  FUZZ_CHECK(list == "SCREENS.LST" || text.find(list) != std::string::npos);
  FUZZ_CHECK(list.size() <= 255);
  FUZZ_CHECK(list.find_first_of(std::string(" \r\x1A", 3)) == std::string::npos);
  FUZZ_CHECK(console.Pending().rfind("\n[  Scanning            [SCREENS.PCK] [", 0) == 0);
  FUZZ_CHECK(fs.OpenHandles() == 0);

  // The calendar's choice is a run's choice on every date of a leap and a non-leap year.
  ScheduleText schedule;
  {
    DosTextFile file(fs, FileRole::kSchedule, "SCREENS.PCK");
    file.OpenForReading();
    const std::optional<IoFailure> failure = ReadScheduleText(file, schedule);
    FUZZ_CHECK(!failure);
  }
  for (const int year : {2023, 2024}) {
    const CalendarYear calendar = MakeCalendarYear(year, schedule);
    std::size_t day_of_year = 0;
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= DaysInMonth(year, month); ++day, ++day_of_year) {
        Console quiet = Console::Nowhere();
        const std::string run = SelectListFile(fs, quiet, [&] { return Date{year, month, day}; });
        const int line = calendar.choice[day_of_year];
        FUZZ_CHECK(run ==
                   (line < 0 ? std::string("SCREENS.LST") : calendar.parsed[static_cast<std::size_t>(line)].list_name));
      }
    }
    FUZZ_CHECK(day_of_year == calendar.choice.size());
  }

  // The verdicts on each line against a scan of the dates a run takes it on: "matches no
  // date" for exactly the lines that match none, and "matches other dates" for exactly
  // those whose text reads as a window and that match some date outside it or miss one in
  // it (a line holding an LF is reported as an LF-only schedule instead).
  const ScheduleAnalysis analysis = AnalyseSchedule(schedule);
  for (std::size_t i = 0; i < analysis.lines.size(); ++i) {
    const ScheduleLine parsed = ParseScheduleLine(schedule.lines[i]);
    const std::optional<IntendedWindow> intent =
        schedule.lines[i].find('\n') == std::string::npos ? ReadIntendedWindow(schedule.lines[i]) : std::nullopt;
    bool matches = false, differs = false;
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= DaysInMonth(2024, month); ++day) {
        const bool matched = ScheduleMatches(parsed, Date{2024, month, day});
        matches = matches || matched;
        if (intent) {
          const int start = intent->start_month * 100 + intent->start_day;
          const int end = intent->end_month * 100 + intent->end_day;
          const int date = month * 100 + day;
          const bool meant = start <= end ? start <= date && date <= end : date >= start || date <= end;
          differs = differs || meant != matched;
        }
      }
    }
    bool no_date = false, other_dates = false;
    for (const Finding& finding : analysis.findings) {
      if (finding.line != i + 1) continue;
      no_date = no_date || finding.verdict == Verdict::kMatchesNoDate;
      other_dates = other_dates || finding.verdict == Verdict::kMatchesOtherDates;
    }
    FUZZ_CHECK(no_date == (!matches && !schedule.lines[i].empty()));
    FUZZ_CHECK(other_dates == (matches && differs));
  }
  return 0;
}
