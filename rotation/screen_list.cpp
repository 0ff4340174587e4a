// Screen list rotation. The list is the only state kept between runs, so it is handled
// with care: every entry is kept byte for byte, however long, and each rewrite replaces
// the whole file in one step (DosTextFile::OpenForReplacing), so that a full disk or a
// killed run never leaves a list that is cut short.
#include "rotation/screen_list.h"

#include <deque>
#include <string_view>
#include <vector>

namespace {

/// One line of a screen list, every byte of it, the marker included.
using ListEntry = std::string_view;

/// A screen list in memory for one rotation. Its entries point into `text`, the list as
/// read, or into `edits`, the entries that the marker move has changed; so it is not
/// copied.
struct ScreenList {
  ScreenList() = default;
  ScreenList(const ScreenList&) = delete;
  ScreenList& operator=(const ScreenList&) = delete;

  std::vector<ListEntry> entries;
  std::string text;
  std::deque<std::string> edits;  // a deque: entries keep pointing at what it holds
};

bool IsMarked(const ListEntry& entry) { return !entry.empty() && entry.front() == kMarker; }

void PutMarker(ScreenList& list, ListEntry& entry) {
  std::string& marked = list.edits.emplace_back(1, kMarker);
  marked += entry;
  entry = marked;
}

// Writes the "Reading" line and loads the whole list from `file`, which stays open.
void ReadList(ScreenList& list, DosTextFile& file, Console& console) {
  list.edits.clear();
  StatusLine(console, "Reading").Value(file.Name()).End();
  file.OpenForReading();
  file.ReadAllLines(list.text, list.entries);
}

bool HasMarker(const ScreenList& list) {
  for (const ListEntry& entry : list.entries) {
    if (IsMarked(entry)) return true;
  }
  return false;
}

// Moves every marker one entry on, the last entry's back round to the first, in one pass
// over all entries, and returns the name of the entry that the last move marked.
std::string MoveMarker(ScreenList& list) {
  std::vector<ListEntry>& entries = list.entries;
  std::string result;
  bool moving = false;  // a marker taken off its entry waits for the next one
  const std::size_t count = entries.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (!moving && IsMarked(entries[i])) {
      entries[i].remove_prefix(1);
      if (i + 1 == count) {
        result = entries[0];
        PutMarker(list, entries[0]);
      } else {
        moving = true;
      }
    } else if (moving) {
      result = entries[i];
      PutMarker(list, entries[i]);
      moving = false;
    }
  }
  return result;
}

void WriteEntries(const ScreenList& list, DosTextFile& file) {
  for (const ListEntry& entry : list.entries) file.WriteLine(entry);
}

}  // namespace

std::string RotateList(DosTextFile& file, Console& console) {
  ScreenList list;
  ReadList(list, file, console);
  StatusLine check(console, "Checking integrity");
  if (HasMarker(list)) {
    check.Value("PASS").End();
  } else {
    check.Value("FAIL").Punctuation(" ").Value("Initializing").End();
    // The marker goes in front of the first line, so a new list starts on its first screen.
    file.OpenForReplacing();
    file.WriteText(std::string_view(&kMarker, 1));
    WriteEntries(list, file);
    file.Close();
    ReadList(list, file, console);
  }
  StatusLine(console, "Moving marker").End();
  std::string result = MoveMarker(list);
  file.OpenForReplacing();
  WriteEntries(list, file);
  file.Close();
  return result;
}
