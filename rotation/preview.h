#ifndef KESTRAVO_ROTATION_PREVIEW_H_
#define KESTRAVO_ROTATION_PREVIEW_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/checked_io.h"
#include "support/file_system.h"
#include "support/local_date.h"

/// What one run would do, found by doing it on a copy in memory.
struct PreviewRun {
  std::string list_name;    // the list the run rotates (the schedule's choice for today)
  bool list_missing = false;  // the run shows "SCREENS.LST not in current directory" and ends
  std::size_t entry = 0;    // the entry installed, from 1; 0 when the rotation failed
  std::string screen_name;
  std::optional<IoFailure> failure;  // the report the run ends with, if any
  /// The list's directory takes no new version of the list from the run (for this
  /// reason), so the run rewrote the list in place.
  std::optional<IoStatus> rewritten_in_place;
  std::string screen;  // the bytes the welcome screen gets (up to the screen's first 0x1A)
};

/// The next `count` runs on `today`, in order, each on the state the one before leaves.
/// They run the program's own list choice and rotation over an OverlayFileSystem on
/// `fs`, so nothing is written to `fs`. Stops after a run that installs nothing because
/// of its list (missing, or not to be rewritten): every later run would do the same.
std::vector<PreviewRun> PreviewRuns(FileSystem& fs, const Date& today, std::size_t count);

/// One run that rotates the list `list_name`, done on a copy of `fs` in memory.
PreviewRun PreviewListRun(FileSystem& fs, const std::string& list_name);

/// The number of entries in the list `name` as a run reads it, or 0 when it cannot be read.
std::size_t ListLength(FileSystem& fs, const std::string& name);

#endif  // KESTRAVO_ROTATION_PREVIEW_H_
