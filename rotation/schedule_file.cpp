// The schedule's text as runs read it, for every mode: a run parses it line by line as it
// chooses a list, the read-only modes look at every line.
#include "rotation/schedule_file.h"

#include "rotation/date_schedule.h"

ScheduleText ReadScheduleText(DosTextFile& file) {
  std::string bytes;
  std::vector<std::string_view> lines;
  file.ReadAllLines(bytes, lines);
  ScheduleText text;
  for (const std::string_view line : lines) {
    text.lines.emplace_back(line.substr(0, kScheduleLineLimit));
    text.lengths.push_back(line.size());
  }
  return text;
}

LoadedSchedule LoadSchedule(FileSystem& fs, BoardRights* rights) {
  LoadedSchedule schedule;
  schedule.name = FindSchedule(fs, &schedule.unfound);
  if (schedule.name.empty()) {
    IoStatus refusal;
    FileExists(fs, kScheduleName, &refusal);
    const bool absent = refusal.code == DosCode::kFileNotFound || refusal.code == DosCode::kPathNotFound;
    schedule.state = absent ? LoadedSchedule::State::kAbsent : LoadedSchedule::State::kUnopenable;
    schedule.refusal = refusal;
    return schedule;
  }
  try {
    DosTextFile file(fs, FileRole::kSchedule, schedule.name);
    file.BoundText(kScheduleBounds);
    file.OpenForReading();
    if (rights != nullptr) file.AdmitTo(*rights);
    schedule.text = ReadScheduleText(file);
    file.Close();
    schedule.state = LoadedSchedule::State::kRead;
  } catch (const IoFailure& failure) {
    schedule.state = LoadedSchedule::State::kUnreadable;
    schedule.failure = failure;
    schedule.text = {};
  }
  return schedule;
}
