// The date schedule, SCREENS.PCK. Its rules are those of the schedules sysops have been
// writing for years, quirks included: a line is split at fixed separators without any
// check, a field that is not a number counts as 0, and month and day are compared with
// their bounds one by one, never as a date. Changing any of that would change which list
// an existing schedule picks.
#include "rotation/date_schedule.h"

#include <algorithm>
#include <optional>
#include <string>

#include "rotation/schedule_file.h"
#include "support/dos_name.h"
#include "support/dos_text_file.h"

namespace {

// Cuts the field in front of the first `separator` off `rest`, with the separator. When
// there is none, the field is empty and `rest` stays whole.
std::string_view TakeField(std::string_view& rest, char separator) {
  const std::size_t p = rest.find(separator);
  if (p == std::string_view::npos) return {};
  const std::string_view field = rest.substr(0, p);
  rest.remove_prefix(p + 1);
  return field;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string DateText(int month, int day, int year) {
  return std::to_string(month) + "-" + std::to_string(day) + "-" + std::to_string(year);
}

std::optional<std::uint16_t> ReadScheduleNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  std::uint16_t value = 0;  // wraps in 16 bits, as the value is kept
  for (; i < text.size(); ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return std::nullopt;
    value = static_cast<std::uint16_t>(value * base + static_cast<unsigned>(digit));
  }
  return negative ? static_cast<std::uint16_t>(-value) : value;
}

std::uint16_t ScheduleNumber(std::string_view text) { return ReadScheduleNumber(text).value_or(0); }

ScheduleFields SplitScheduleLine(std::string_view line) {
  ScheduleFields fields;
  std::string_view rest = line;
  fields.start_month = TakeField(rest, '-');
  fields.start_day = TakeField(rest, ' ');
  fields.list_name = TakeField(rest, ' ');
  fields.end_month = TakeField(rest, '-');
  fields.end_day = rest;
  return fields;
}

ScheduleLine ParseScheduleLine(std::string_view line) {
  const ScheduleFields fields = SplitScheduleLine(line);
  ScheduleLine result;
  result.start_month = ScheduleNumber(fields.start_month);
  result.start_day = ScheduleNumber(fields.start_day);
  result.list_name = std::string(fields.list_name);
  result.end_month = ScheduleNumber(fields.end_month);
  result.end_day = ScheduleNumber(fields.end_day);
  return result;
}

bool ScheduleMatches(const ScheduleLine& line, const Date& today) {
  const auto month = static_cast<unsigned>(today.month);
  const auto day = static_cast<unsigned>(today.day);
  return day >= line.start_day && month >= line.start_month &&
         ((day <= line.end_day && month <= line.end_month) || line.end_month < line.start_month);
}

std::optional<std::size_t> FirstMatchingLine(const std::vector<ScheduleLine>& lines, const Date& today) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (ScheduleMatches(lines[i], today)) return i;
  }
  return std::nullopt;
}

ScheduleFound FindSchedule(FileSystem& fs) {
  ScheduleFound found;
  if (FileExists(fs, kScheduleName, &found.refusal)) {
    found.name = kScheduleName;
    found.refusal = IoStatus{};
    return found;
  }
  // Most boards have no schedule at all: their runs must not read the directory for one.
  // A board whose files came from DOS in another case has its list in that case too.
  if (FileExists(fs, kDefaultList)) {
    found.list_there = true;
    return found;
  }
  std::string name = kScheduleName;
  if (FileExistsAsDos(fs, &name, nullptr, &found.unfound_reason)) found.name = name;
  return found;
}

std::string SelectListFile(FileSystem& fs, Console& console, const std::function<Date()>& today,
                           std::vector<std::string>* named_lists, ScheduleFound* found, BoardRights* rights) {
  if (named_lists != nullptr) named_lists->clear();
  const ScheduleFound schedule_found = FindSchedule(fs);
  if (found != nullptr) *found = schedule_found;
  const std::string& schedule_name = schedule_found.name;
  if (schedule_name.empty()) return kDefaultList;
  DosTextFile schedule(fs, FileRole::kSchedule, schedule_name, {.admit_to = rights, .bounds = &kScheduleBounds});
  schedule.OpenForReading();
  const Date now = today();
  console.EndLine();
  StatusLine(console, "Scanning").Value(schedule_name).Punctuation(" ").Value(DateText(now)).End();
  // Every line is read, for the lists the schedule names; but a run that chose a line
  // before a failure of the reading needs nothing after it, so only a failure before the
  // chosen line ends the run.
  ScheduleText text;
  const std::optional<IoFailure> failure = ReadScheduleText(schedule, text);
  if (found != nullptr) {
    found->lf_line_ends = std::any_of(text.lines.begin(), text.lines.end(),
                                      [](const std::string& line) { return line.find('\n') != std::string::npos; });
  }
  std::vector<ScheduleLine> lines;
  for (const std::string& line : text.lines) lines.push_back(ParseScheduleLine(line));
  const std::optional<std::size_t> chosen = FirstMatchingLine(lines, now);
  if (failure && !chosen) throw *failure;
  if (named_lists != nullptr) {
    for (const ScheduleLine& line : lines) {
      if (!line.list_name.empty()) named_lists->push_back(line.list_name);
    }
  }
  if (!chosen) return kDefaultList;
  const ScheduleLine& line = lines[*chosen];
  StatusLine(console, "Specified file").Value(line.list_name).End();
  // Unlike every other status line, this one closes its last value in light red.
  StatusLine(console, "Accessed from")
      .Value(DateText(line.start_month, line.start_day, now.year))
      .Punctuation(" to ")
      .Value(DateText(line.end_month, line.end_day, now.year), StatusLine::Closing::kLightRed)
      .End();
  return line.list_name;
}
