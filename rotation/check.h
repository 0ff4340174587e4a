#ifndef KESTRAVO_ROTATION_CHECK_H_
#define KESTRAVO_ROTATION_CHECK_H_

#include <optional>
#include <string>
#include <vector>

#include "rotation/finding.h"
#include "support/checked_io.h"
#include "support/file_system.h"
#include "support/local_date.h"

/// Everything --check found, and what the next run will do.
struct CheckReport {
  std::vector<Finding> findings;  // the schedule's first, then each list's, its screens', the welcome path's
  std::string next_run;           // "SCREENS.LST line 3 -> NIGHT.ANS", with the schedule's choice for today
};

/// Checks SCREENS.PCK, SCREENS.LST, every list the schedule chooses on some date, every
/// screen those lists name and, when given, the welcome path, as runs on `today` and on
/// the other dates of the year would meet them. Only reads: every file and directory is
/// as it was when it returns.
CheckReport CheckAll(FileSystem& fs, const Date& today, const std::optional<std::string>& welcome_path);

/// Why a file operation failed, in a few words: the host's reason ("Permission denied")
/// where there is one, else the DOS code's meaning.
std::string CodeMeaning(const IoStatus& status);

/// "Runtime error 002 at 0002:0010", as a run would report the failure.
std::string FailureText(const IoFailure& failure);

#endif  // KESTRAVO_ROTATION_CHECK_H_
