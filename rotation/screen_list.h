#ifndef KESTRAVO_ROTATION_SCREEN_LIST_H_
#define KESTRAVO_ROTATION_SCREEN_LIST_H_

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "support/console.h"
#include "support/dos_text_file.h"

/// The byte at the start of a list line that marks the screen installed last.
inline constexpr char kMarker = 0x10;

/// One line of a screen list, every byte of it, the marker included. It points into the
/// bytes of its ScreenList.
using ListEntry = std::string_view;

/// A screen list in memory for one rotation. Its entries point into `text`, the list as
/// read, or into `edits`, the entries that the marker move has changed; so it is not
/// copied.
struct ScreenList {
  ScreenList() = default;
  ScreenList(const ScreenList&) = delete;
  ScreenList& operator=(const ScreenList&) = delete;

  std::vector<ListEntry> entries;
  bool Moving = false;  // set while the marker is being carried to the next entry
  std::string text;
  std::deque<std::string> edits;  // a deque: entries keep pointing at what it holds
};

/// Writes the "Reading" line and loads the whole list from `file`, which stays open.
void ReadList(ScreenList& list, DosTextFile& file, Console& console);

/// True when at least one entry starts with the marker.
bool HasMarker(const ScreenList& list);

/// Moves every marker one entry on, the last entry's back round to the first, and
/// returns the name of the entry that the last move marked.
std::string MoveMarker(ScreenList& list);

/// Loads the list from `file` (bound to the list's name), gives it a marker on its first
/// entry when it has none, moves the marker on and writes the list back. Returns the name
/// of the newly marked entry. Failed file operations throw IoFailure; the list file is
/// then still either the list as it was or a whole new version.
std::string RotateList(DosTextFile& file, Console& console);

#endif  // KESTRAVO_ROTATION_SCREEN_LIST_H_
