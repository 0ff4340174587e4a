#ifndef KESTRAVO_APP_RUN_SEQUENCE_H_
#define KESTRAVO_APP_RUN_SEQUENCE_H_

#include <functional>

#include "support/console.h"
#include "support/file_system.h"
#include "support/local_date.h"

/// One whole run: banner, list choice, checks, rotation and the copy of the screen over
/// the welcome screen named by argv[1]. `today` gives the date when the schedule needs
/// it. Returns the exit status: 0, or the DOS code of a failed file operation after its
/// report has been written to the console. The console text is left for the caller to
/// flush.
int RunKestravo(int argc, const char* const* argv, Console& console, FileSystem& fs,
                const std::function<Date()>& today);

#endif  // KESTRAVO_APP_RUN_SEQUENCE_H_
