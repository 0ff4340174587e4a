// The schedule's text as runs read it, for every mode: a run parses its lines as it
// chooses a list, the read-only modes look at every line.
#include "rotation/schedule_file.h"

#include <utility>

#include "rotation/date_schedule.h"
#include "rotation/month_days.h"

std::optional<IoFailure> ReadScheduleText(DosTextFile& file, ScheduleText& text) {
  text = {};
  try {
    while (!file.Eof()) {
      // A run reads a line's first bytes only; the length of the whole line is kept for
      // the sysop, who may not know that the rest is skipped.
      std::string line = file.ReadLine(DosTextFile::kWholeLine);
      text.lengths.push_back(line.size());
      if (line.size() > kScheduleLineLimit) line.resize(kScheduleLineLimit);
      text.lines.push_back(std::move(line));
    }
  } catch (const IoFailure& failure) {
    return failure;
  }
  return std::nullopt;
}

LoadedSchedule LoadSchedule(FileSystem& fs, BoardRights* rights) {
  LoadedSchedule schedule;
  const ScheduleFound found = FindSchedule(fs);
  schedule.name = found.name;
  schedule.unfound_reason = found.unfound_reason;
  if (schedule.name.empty()) {
    schedule.state = found.Absent() ? LoadedSchedule::State::kAbsent : LoadedSchedule::State::kUnopenable;
    schedule.refusal = found.refusal;
    return schedule;
  }
  try {
    DosTextFile file(fs, FileRole::kSchedule, schedule.name, {.admit_to = rights, .bounds = &kScheduleBounds});
    file.OpenForReading();
    schedule.failure = ReadScheduleText(file, schedule.text);
    if (!schedule.failure) {
      file.Close();
      schedule.state = LoadedSchedule::State::kRead;
      return schedule;
    }
    // The runs of the dates that a line before the failure takes never meet it.
    std::vector<ScheduleLine> lines;
    for (const std::string& line : schedule.text.lines) lines.push_back(ParseScheduleLine(line));
    MonthDays taken;
    for (const MonthDays& dates : ChosenDates(lines)) taken |= dates;
    if (taken.any()) {
      schedule.state = LoadedSchedule::State::kReadInPart;
      schedule.failing_dates = MatchedDates(ScheduleLine{1, 1, 12, 31, ""}) & ~taken;
      return schedule;
    }
  } catch (const IoFailure& failure) {
    schedule.failure = failure;
  }
  schedule.state = LoadedSchedule::State::kUnreadable;
  schedule.text = {};
  return schedule;
}

std::string ReadInPartText(const LoadedSchedule& schedule) {
  const IoFailure& failure = *schedule.failure;
  const std::string where = "the schedule cannot be read past line " + std::to_string(schedule.text.lines.size()) +
                            " (" + VisibleOnTerminal(FailureReason(failure)) + ")";
  if (schedule.failing_dates.none()) {
    return where + ", but runs never read so far: the lines before choose a list on every date";
  }
  return where + ": runs on the dates no line before it chooses (" + DescribeDates(schedule.failing_dates) +
         ") end with " + FailureText(failure) + " before choosing a list";
}
