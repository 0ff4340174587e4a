#ifndef KESTRAVO_INSPECT_CHECK_H_
#define KESTRAVO_INSPECT_CHECK_H_

#include <optional>
#include <string>
#include <vector>

#include "rotation/finding.h"
#include "support/file_system.h"
#include "support/local_date.h"

/// Everything --check found, and what the next run will do.
struct CheckReport {
  std::vector<Finding> findings;  // the schedule's first, then each list's, its screens', the welcome path's;
                                  // each file's in line order, those about the whole file first
  std::string next_run;           // "SCREENS.LST entry 3 -> NIGHT.ANS", with the schedule's choice for today
};

/// Checks SCREENS.PCK, SCREENS.LST, every list the schedule chooses on some date, every
/// screen those lists name and, when given, the welcome path, as runs on `today` and on
/// the other dates of the year would meet them. Only reads: every file and directory is
/// as it was when it returns. Credits from the screens' SAUCE records are given in UTF-8
/// when `utf8`, else in code page 437 as stored.
CheckReport CheckAll(FileSystem& fs, const Date& today, const std::optional<std::string>& welcome_path,
                     bool utf8 = false);

#endif  // KESTRAVO_INSPECT_CHECK_H_
