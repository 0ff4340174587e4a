// Fuzz target: parse and match any schedule line, and choose a list from any SCREENS.PCK;
// the calendar and the check must agree with what runs choose on every date of the year.
// Input: two bytes of a number, one of a date, then the bytes of the line or file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rotation/date_schedule.h"
#include "rotation/schedule_analysis.h"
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

  // The calendar's choice is a run's choice, in a leap or a non-leap year. Every run
  // reads the schedule anew, so a sample of dates is asked (the edges of February and of
  // the year, and some the input picks); the unit test asks every date.
  ScheduleText schedule;
  {
    DosTextFile file(fs, FileRole::kSchedule, "SCREENS.PCK");
    file.OpenForReading();
    schedule = ReadScheduleText(file);
  }
  const ScheduleAnalysis analysis = AnalyseSchedule(schedule);
  const int year = data[2] % 2 == 0 ? 2024 : 2023;
  const std::vector<int> choice = ChooseForYear(analysis.lines, year);
  std::vector<std::size_t> days_of_year = {0, 58, 59, choice.size() - 1};
  for (std::size_t i = 3; i < size && days_of_year.size() < 16; i += 7) days_of_year.push_back(data[i] * 3u % choice.size());
  for (const std::size_t day_of_year : days_of_year) {
    int month = 1;
    std::size_t first = 0;
    while (day_of_year >= first + static_cast<std::size_t>(DaysInMonth(year, month))) first += DaysInMonth(year, month++);
    const Date date{year, month, static_cast<int>(day_of_year - first) + 1};
    Console quiet = Console::Nowhere();
    const std::string run = SelectListFile(fs, quiet, [&] { return date; });
    const int line = choice[day_of_year];
    FUZZ_CHECK(run == (line < 0 ? std::string("SCREENS.LST") : analysis.lines[static_cast<std::size_t>(line)].list_name));
  }
  // "Matches no date" is said of exactly the lines that match no date of a leap year.
  for (std::size_t i = 0; i < analysis.lines.size(); ++i) {
    bool matches = false;
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= DaysInMonth(2024, month); ++day) {
        matches = matches || ScheduleMatches(ParseScheduleLine(schedule.lines[i]), Date{2024, month, day});
      }
    }
    bool no_date = false;
    for (const Finding& finding : analysis.findings) {
      no_date = no_date || (finding.line == i + 1 && finding.text.find("matches no date of any year") != std::string::npos);
    }
    FUZZ_CHECK(no_date == (!matches && !schedule.lines[i].empty()));
    if (i >= 8) break;
  }
  return 0;
}
