#ifndef KESTRAVO_APP_HELP_TEXT_H_
#define KESTRAVO_APP_HELP_TEXT_H_

#include "support/console.h"

/// The texts of --help and --version, in the form GNU tools print them, so that help2man
/// and the sysop read them alike.
void ShowHelp(Console& console);
void ShowVersion(Console& console);

/// Writes what `console` holds and returns the exit status for --help and --version: 0,
/// or 101 (disk write error) after a line on `errors` when the text could not be written
/// in full (standard output on a full disk, or on /dev/full).
int FinishAbout(Console& console, Console& errors);

#endif  // KESTRAVO_APP_HELP_TEXT_H_
