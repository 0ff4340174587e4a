#ifndef KESTRAVO_ROTATION_SCHEDULE_FILE_H_
#define KESTRAVO_ROTATION_SCHEDULE_FILE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/checked_io.h"
#include "support/dos_text_file.h"
#include "support/file_system.h"

/// The schedule's lines as a run reads them (each cut to kScheduleLineLimit bytes), with
/// the whole length of each.
struct ScheduleText {
  std::vector<std::string> lines;
  std::vector<std::size_t> lengths;
};

/// Reads an open schedule file to its end (or its first 0x1A) by the run's line rules.
ScheduleText ReadScheduleText(DosTextFile& file);

/// SCREENS.PCK as runs meet it, for the modes that only read: absent; there but not to
/// be opened, so that runs take it for absent; read; or opened and failing, so that
/// every run ends with that failure.
struct LoadedSchedule {
  enum class State { kAbsent, kUnopenable, kRead, kUnreadable };
  State state = State::kAbsent;
  ScheduleText text;                 // kRead: its lines
  IoStatus refusal;                  // kUnopenable: why it cannot be opened
  std::string name;                  // kRead, kUnreadable: its name on this disk (FindSchedule)
  std::string unfound;               // kAbsent: why no other spelling was taken, if one matched
  std::optional<IoFailure> failure;  // kUnreadable: the failure runs end with
};

/// Loads SCREENS.PCK by the run's own steps (found as FindSchedule finds it, taken into
/// `rights` when given, as a run does); never throws IoFailure. A schedule that the
/// decision of rights refuses is kUnreadable, with that refusal as its failure.
LoadedSchedule LoadSchedule(FileSystem& fs, BoardRights* rights = nullptr);

#endif  // KESTRAVO_ROTATION_SCHEDULE_FILE_H_
