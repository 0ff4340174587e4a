#ifndef KESTRAVO_ROTATION_SCREEN_LIST_H_
#define KESTRAVO_ROTATION_SCREEN_LIST_H_

#include <string>

#include "support/console.h"
#include "support/dos_text_file.h"

/// The byte at the start of a list line that marks the screen installed last.
inline constexpr char kMarker = 0x10;

/// Loads the list from `file`, gives it a marker on its first entry when it has none,
/// moves the marker on and writes the list back, showing the "Reading", "Checking
/// integrity" and "Moving marker" lines. Returns the name of the newly marked entry.
/// Failed file operations throw IoFailure; the list file is then still either the list
/// as it was or a whole new version.
std::string RotateList(DosTextFile& file, Console& console);

#endif  // KESTRAVO_ROTATION_SCREEN_LIST_H_
