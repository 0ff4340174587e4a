#ifndef KESTRAVO_HOSTS_WINDOWS_WINDOWS_ERROR_H_
#define KESTRAVO_HOSTS_WINDOWS_WINDOWS_ERROR_H_

#include "support/dos_error.h"

/// What a Windows error number (GetLastError) means to the program: the DOS code that a
/// failed request of `kind` reports, and the C errno value nearest to it, which the
/// program's messages and checks understand on every host.
struct WindowsErrorMeaning {
  DosCode code;
  int errno_value;
};

/// Looks at nothing but its arguments, so that it is the same on every host and can be
/// tested anywhere. Codes 2 to 5 keep their numbers; a full disk is 101; sharing and
/// lock violations are 5; a number it does not know is 5 for an open, 100 for a read
/// and 101 for a write.
WindowsErrorMeaning MeaningOfWindowsError(unsigned long error, IoKind kind);

#endif  // KESTRAVO_HOSTS_WINDOWS_WINDOWS_ERROR_H_
