#ifndef KESTRAVO_APP_READ_ONLY_MODES_H_
#define KESTRAVO_APP_READ_ONLY_MODES_H_

#include <cstddef>
#include <optional>
#include <string>

#include "app/diagnostics.h"
#include "support/console.h"
#include "support/file_system.h"
#include "support/local_date.h"

// The modes that show the sysop what runs will do. None of them writes, creates, locks
// or changes a file; each returns the exit status.

/// --check [WELCOME]: one line per finding, the count, then what the next run will do;
/// `quiet`, only the warnings and errors. A relative name is shown as `directory` leads
/// to it, the host's way (JoinPath); `directory` is where the -C options lead from the
/// starting directory, "" for none. Credits of screens are translated from code page 437 when `utf8`.
/// Returns 1 when there is an error, else 0.
int RunCheckMode(Console& console, FileSystem& fs, const Date& today, const std::optional<std::string>& welcome_path,
                 const std::string& directory, bool utf8, bool quiet);

/// --calendar [YEAR]: the month grids of `year` (0: this year) with the list each date
/// uses. Returns 0, or the code of a failed read of the schedule after its diagnostic.
int RunCalendarMode(Console& console, Diagnostics& diagnostics, FileSystem& fs, const Date& today, int year);

/// --preview [N]: the screens the next `count` runs would install, each under a header
/// naming its list entry and the screen's SAUCE credit, translated from code page 437
/// when `utf8` (the credit too). `count` is held to the length of today's list; `quiet`,
/// only the runs that would fail. Each header begins a line. Between two screens
/// `wait_for_next` (WaitForNextScreen; null: never) is asked whether to go on, and a
/// false stops the screens there. Returns 1 when one of the runs shown would fail, else 0.
int RunPreviewMode(Console& console, FileSystem& fs, const Date& today, std::size_t count, bool utf8, bool quiet,
                   bool (*wait_for_next)(std::string_view) = nullptr);

#endif  // KESTRAVO_APP_READ_ONLY_MODES_H_
