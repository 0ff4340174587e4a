#ifndef KESTRAVO_ROTATION_SCHEDULE_FILE_H_
#define KESTRAVO_ROTATION_SCHEDULE_FILE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "rotation/month_days.h"
#include "support/checked_io.h"
#include "support/dos_text_file.h"
#include "support/file_system.h"

/// The schedule's lines as a run reads them (each cut to kScheduleLineLimit bytes), with
/// the whole length of each.
struct ScheduleText {
  std::vector<std::string> lines;
  std::vector<std::size_t> lengths;
};

/// Reads an open schedule file to its end (or its first 0x1A) by the run's line rules,
/// into `text`, as every run reads it. A failed read ends the reading and is returned;
/// `text` then holds the lines before it.
std::optional<IoFailure> ReadScheduleText(DosTextFile& file, ScheduleText& text);

/// SCREENS.PCK as runs meet it, for the modes that only read: absent; there but not to
/// be opened, so that runs take it for absent; read; read up to a failure; or opened and
/// failing before any line a run takes, so that every run ends with that failure. A run
/// never needs the lines after the one it takes, so a schedule read up to a failure
/// after lines that some dates' runs take (kReadInPart) fails only the runs of the other
/// dates.
struct LoadedSchedule {
  enum class State { kAbsent, kUnopenable, kRead, kReadInPart, kUnreadable };
  State state = State::kAbsent;
  ScheduleText text;                 // kRead: its lines; kReadInPart: the lines before the failure
  IoStatus refusal;                  // kUnopenable: why it cannot be opened
  std::string name;                  // kRead, kReadInPart, kUnreadable: its name on this disk (FindSchedule)
  std::string unfound_reason;        // kAbsent: why no other spelling was taken, if one matched
  std::optional<IoFailure> failure;  // kReadInPart, kUnreadable: the failure of the reading
  MonthDays failing_dates;           // kReadInPart: the dates no line before the failure takes
};

/// What a schedule read up to a failure (kReadInPart) does to runs, in words: "the
/// schedule cannot be read past line 3 (...): runs on the dates no line before it
/// chooses (...) end with Runtime error 100 at 0004:0011 before choosing a list".
std::string ReadInPartText(const LoadedSchedule& schedule);

/// Loads SCREENS.PCK by the run's own steps (found as FindSchedule finds it, taken into
/// `rights` when given, as a run does); never throws IoFailure. A schedule that the
/// decision of rights refuses is kUnreadable, with that refusal as its failure.
LoadedSchedule LoadSchedule(FileSystem& fs, BoardRights* rights = nullptr);

#endif  // KESTRAVO_ROTATION_SCHEDULE_FILE_H_
