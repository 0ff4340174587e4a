#ifndef KESTRAVO_ROTATION_SCREEN_LIST_H_
#define KESTRAVO_ROTATION_SCREEN_LIST_H_

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "support/console.h"
#include "support/dos_text_file.h"

/// The byte at the start of a list line that marks the screen installed last.
inline constexpr char kMarker = 0x10;

/// What a screen list can hold. An entry names a file, so it is no longer than a path
/// can be (its marker byte included); a list holds far more entries than any board has
/// screens (the largest tried, 200,000 entries, is 2.6 MB). A file beyond that is no
/// list: a run refuses it before it writes anything, so memory stays bounded whatever
/// the list is.
inline constexpr TextBounds kListBounds{kLongestPath, 1000000, 16 * 1024 * 1024, "entry", "entries", "screen list"};

/// One line of a screen list, every byte of it, the marker included.
using ListEntry = std::string_view;

/// A screen list in memory for one rotation. Its entries point into `text`, the list as read, or into `edits`, the
/// entries that the marker has changed; so it is neither copied nor moved.
struct ScreenList {
  ScreenList() = default;
  ScreenList(const ScreenList&) = delete;
  ScreenList& operator=(const ScreenList&) = delete;

  std::vector<ListEntry> entries;
  std::string text;
  std::deque<std::string> edits;  // a deque: entries keep pointing at what it holds
  std::size_t marked = 0;         // once MoveMarker has run: the entry marked, from 1; 0 for none
};

// A rotation's steps, in the order a run makes them (InstallFromList), one by one, so
// that it can refuse to go on between the reading and the first write.

/// Writes the "Reading" line and loads the whole list from `file`, which stays open;
/// `file` is made with kListBounds, so that a list too big to be one is refused.
void ReadList(ScreenList& list, DosTextFile& file, Console& console);
/// Writes the "Checking integrity" line. A list without a marker fails the check and is
/// given one in front of its first line, in memory and in `file` at once, which is then
/// shown read again.
void CheckIntegrity(ScreenList& list, DosTextFile& file, Console& console);
/// Writes the "Moving marker" line and moves the marker one entry on, the last entry's
/// back round to the first, in memory. Returns the name of the entry it now marks.
std::string MoveMarker(ScreenList& list, Console& console);
/// Replaces `file` with the list, each entry followed by CR LF, and closes it.
void WriteList(const ScreenList& list, DosTextFile& file);
/// Writes the list as WriteList does, as the new version of `file`, whole on the disk,
/// which takes the old list's place when `file` is closed (DosTextFile::Finish); true.
/// False, with nothing written, where the list is rewritten in place (its directory
/// takes no new version): there is nothing to make ready, and WriteList writes it then.
bool StageList(const ScreenList& list, DosTextFile& file);

/// For a screen name that cannot be opened and ends in blanks (spaces or tabs, which
/// editors leave and hide): says so, and that the name without them leads to a file
/// where it does. "" for a name that does not end in blanks.
std::string BlankEndNote(FileSystem& fs, const std::string& screen_name);

/// The screen file that a list entry names: the entry without the marker bytes at its
/// start, as a run installs it when the marker comes onto it.
inline std::string_view EntryScreenName(std::string_view entry) {
  while (!entry.empty() && entry.front() == kMarker) entry.remove_prefix(1);
  return entry;
}

#endif  // KESTRAVO_ROTATION_SCREEN_LIST_H_
