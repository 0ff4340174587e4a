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
  file.BoundText(kListBounds);
  file.OpenForReading();
  file.ReadAllLines(list.text, list.entries);
}

bool HasMarker(const ScreenList& list) {
  for (const ListEntry& entry : list.entries) {
    if (IsMarked(entry)) return true;
  }
  return false;
}

// Moves the marker one entry on, the last entry's back round to the first, and returns
// the name of the entry it now marks. A list with several markers (two lists pasted
// together) keeps only the last one, moved on; an entry with several marker bytes counts
// as marked once and loses them all. So one run always leaves one marker.
// `*entry` receives the number of the entry now marked, from 1 (0 for none).
std::string MoveMarker(ScreenList& list, std::size_t* entry) {
  std::vector<ListEntry>& entries = list.entries;
  std::size_t last_marked = entries.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!IsMarked(entries[i])) continue;
    last_marked = i;
    entries[i] = EntryScreenName(entries[i]);
  }
  *entry = 0;
  if (last_marked == entries.size()) return "";
  const std::size_t next_index = (last_marked + 1) % entries.size();
  ListEntry& next = entries[next_index];
  std::string result(next);
  PutMarker(list, next);
  *entry = next_index + 1;
  return result;
}

void WriteEntries(const ScreenList& list, DosTextFile& file) {
  for (const ListEntry& entry : list.entries) file.WriteLine(entry);
}

}  // namespace

std::string RotateList(DosTextFile& file, Console& console, RotationSteps* steps) {
  ScreenList list;
  ReadList(list, file, console);
  if (steps != nullptr && steps->before_writing) steps->before_writing(list.entries);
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
    // The list as now written, read again as the sysop sees it: the run keeps it in
    // memory instead of opening the list once more by its name, which by now may lead
    // to another file.
    StatusLine(console, "Reading").Value(file.Name()).End();
    if (list.entries.empty()) {
      list.entries.emplace_back();
    }
    PutMarker(list, list.entries.front());
  }
  StatusLine(console, "Moving marker").End();
  std::size_t entry = 0;
  std::string result = MoveMarker(list, &entry);
  file.OpenForReplacing();
  WriteEntries(list, file);
  file.Close();
  if (steps != nullptr) {
    steps->entry = entry;
    steps->entries = list.entries.size();
  }
  return result;
}
