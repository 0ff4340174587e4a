#ifndef KESTRAVO_INSPECT_NEXT_RUN_H_
#define KESTRAVO_INSPECT_NEXT_RUN_H_

#include <cstddef>
#include <string>

#include "support/file_system.h"
#include "support/local_date.h"

/// What the next run on `today` will do, in one sentence: "SCREENS.LST entry 3 ->
/// NIGHT.ANS", or how it ends. Found by rehearsing the run with `welcome_path` (null:
/// with a welcome screen it may write). `schedule_line` is the schedule line that chooses
/// today's list, from 1 (0 for none), and `has_schedule` whether runs read a schedule.
std::string DescribeNextRun(FileSystem& fs, const Date& today, const std::string* welcome_path, bool has_schedule,
                            std::size_t schedule_line);

#endif  // KESTRAVO_INSPECT_NEXT_RUN_H_
