#ifndef KESTRAVO_APP_RUN_SEQUENCE_H_
#define KESTRAVO_APP_RUN_SEQUENCE_H_

#include <functional>

#include "support/clock.h"
#include "support/console.h"
#include "support/file_system.h"
#include "support/local_date.h"

/// Where a run writes.
struct RunConsoles {
  Console& output;  // the banner, progress lines, usage messages and the failure report
  Console& errors;  // one-line diagnostics
  /// Tells whether the errors console's lines land among the output console's (the same
  /// file, or both terminals); asked only when a diagnostic could repeat the output's
  /// report. Null: they do not.
  std::function<bool()> errors_join_output = nullptr;
  /// Tells whether the output console's character set is UTF-8, so that --preview shows
  /// screens drawn in code page 437 translated; asked only by --preview. Null: it is not.
  bool (*output_is_utf8)() = nullptr;
  /// Asked by --preview between two screens: waits, on a terminal, for the sysop to go on
  /// (WaitForNextScreen), and says whether to. Null: never waits.
  bool (*wait_for_next_screen)(std::string_view prompt) = nullptr;
};

/// One whole run as the command line asks: the options first (--help, --version, -q,
/// -C), then, for a rotation, banner, list choice, checks, rotation and the copy of the
/// screen over the welcome screen named by the first argument after the options; or one
/// of the modes that only read (--check, --calendar, --preview). `today` gives the date
/// when the schedule needs it; the run's waits (for another node's lock on the list, for
/// a welcome screen another program holds open) read `clock` and pause with it. Returns the exit status: 0; 1 for a
/// usage error, or for a check or preview that finds a run would fail; 3 for a -C directory that cannot be entered; 101
/// when the text of --help or --version cannot be written out; or the DOS code of a failed file operation after its
/// report. The text of --help and --version is written out here, to learn whether it arrived; any other console text is
/// left for the caller to flush.
int RunKestravo(int argc, const char* const* argv, const RunConsoles& consoles, FileSystem& fs,
                const std::function<Date()>& today, Clock& clock);

#endif  // KESTRAVO_APP_RUN_SEQUENCE_H_
