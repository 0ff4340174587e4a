#ifndef KESTRAVO_INSPECT_PREVIEW_H_
#define KESTRAVO_INSPECT_PREVIEW_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/checked_io.h"
#include "support/file_system.h"
#include "support/local_date.h"

/// What one run would do, found by making the run on a copy in memory.
struct PreviewRun {
  std::size_t number = 0;          // from 1: the first run, the second...
  std::string list_name;           // the list the run rotates (the schedule's choice for today)
  bool list_missing = false;       // the run shows "SCREENS.LST not in current directory" and ends
  bool parameter_missing = false;  // the run shows "No parameter was passed" and ends
  bool rotated = false;            // the list was written back with its marker moved
  std::size_t entry = 0;           // once rotated: the entry installed, from 1
  std::size_t list_length = 0;     // once rotated: the number of entries of the list
  std::string screen_name;
  std::optional<IoFailure> failure;  // the report the run ends with, if any
  /// The list's directory takes no new version of the list from the run (for this
  /// reason), so the run rewrote the list in place.
  std::optional<IoStatus> rewritten_in_place;
  std::string screen;  // the bytes the welcome screen gets (up to the screen's first 0x1A)

  /// True when the run ended before its list was rotated: every later run would too.
  bool EndedBeforeRotating() const { return list_missing || parameter_missing || (failure && !rotated); }
};

/// How runs are rehearsed.
struct PreviewOptions {
  /// The runs' parameter; null: a stand-in that only the rehearsal knows, which any run
  /// could write.
  const std::string* welcome_path = nullptr;
  /// Held to one round of the first run's list, and one run more when more were asked,
  /// which tells whether the round starts again.
  bool one_round = false;
  bool keep_screen = true;  // PreviewRun::screen is wanted
  /// When given, each run's screen is handed over in pieces as the run copies it, with
  /// the run so far (rotated, its entry and screen named), instead of being kept.
  std::function<void(const PreviewRun& run, std::string_view piece)> screen_pieces;
  /// When given, called with each run as soon as it has ended.
  std::function<void(const PreviewRun& run)> after_run;
};

/// The next `count` runs on `today`, in order, each on the state the one before leaves.
/// Each is the run's own InstallNextScreen over an OverlayFileSystem on `fs`, so nothing
/// is written to `fs`. Stops after a run that ended before rotating its list.
std::vector<PreviewRun> PreviewRuns(FileSystem& fs, const Date& today, std::size_t count,
                                    const PreviewOptions& options = {});

/// One run's steps from the lock on for the list `list_name`, on a copy of `fs` in
/// memory, with the stand-in welcome screen.
PreviewRun PreviewListRun(FileSystem& fs, const std::string& list_name);

#endif  // KESTRAVO_INSPECT_PREVIEW_H_
