#ifndef KESTRAVO_ROTATION_SCREEN_LIST_H_
#define KESTRAVO_ROTATION_SCREEN_LIST_H_

#include <cstddef>
#include <functional>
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

/// What a caller of RotateList may ask of it beyond the screen's name.
struct RotationSteps {
  /// Called with the list's entries as first read (marker bytes included), before the
  /// list is written at all; it may throw IoFailure to refuse the rotation.
  std::function<void(const std::vector<std::string_view>& entries)> before_writing;
  /// Set by RotateList: the entry the marker now stands on, from 1 (0 for none), and
  /// the number of entries the list has.
  std::size_t entry = 0;
  std::size_t entries = 0;
};

/// Loads the list from `file`, gives it a marker on its first entry when it has none,
/// moves the marker on and writes the list back, showing the "Reading", "Checking
/// integrity" and "Moving marker" lines. Returns the name of the newly marked entry.
/// Failed file operations throw IoFailure; the list file is then still either the list
/// as it was or a whole new version.
std::string RotateList(DosTextFile& file, Console& console, RotationSteps* steps = nullptr);

/// The screen file that a list entry names: the entry without the marker bytes at its
/// start, as a run installs it when the marker comes onto it.
inline std::string_view EntryScreenName(std::string_view entry) {
  while (!entry.empty() && entry.front() == kMarker) entry.remove_prefix(1);
  return entry;
}

#endif  // KESTRAVO_ROTATION_SCREEN_LIST_H_
