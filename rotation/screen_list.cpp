// Screen list rotation. The list is the only state kept between runs, so it is handled
// with care: every entry is kept byte for byte, however long, and each rewrite replaces
// the whole file in one step (DosTextFile::OpenForReplacing), so that a full disk or a
// killed run never leaves a list that is cut short.
#include "rotation/screen_list.h"

#include <utility>

namespace {

bool IsMarked(const ListEntry& entry) { return !entry.empty() && entry.front() == kMarker; }

void WriteEntries(const ScreenList& list, DosTextFile& file) {
  for (const ListEntry& entry : list.entries) {
    file.WriteText(entry);
    file.WriteLineEnd();
  }
}

}  // namespace

void ReadList(ScreenList& list, DosTextFile& file, Console& console) {
  list.entries.clear();
  list.Moving = false;
  StatusLine(console, "Reading             [").Value(file.Name()).Punctuation("]").End();
  file.OpenForReading();
  file.ReadAllLines(list.entries);
}

bool HasMarker(const ScreenList& list) {
  for (const ListEntry& entry : list.entries) {
    if (IsMarked(entry)) return true;
  }
  return false;
}

std::string MoveMarker(ScreenList& list) {
  // One pass over all entries, as the list has always been rotated: a marker is taken off
  // its entry and put on the next one; a marker on the last entry goes to the first.
  std::vector<ListEntry>& entries = list.entries;
  std::string result;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!list.Moving && IsMarked(entries[i])) {
      entries[i].erase(0, 1);
      if (i + 1 == entries.size()) {
        result = entries[0];
        entries[0].insert(entries[0].begin(), kMarker);
      } else {
        list.Moving = true;
      }
    } else if (list.Moving) {
      result = entries[i];
      entries[i].insert(entries[i].begin(), kMarker);
      list.Moving = false;
    }
  }
  return result;
}

std::string RotateList(DosTextFile& file, Console& console) {
  ScreenList list;
  ReadList(list, file, console);
  StatusLine check(console, "Checking integrity  ");
  if (HasMarker(list)) {
    check.Punctuation("[").Value("PASS").Punctuation("]").End();
  } else {
    check.Punctuation("[").Value("FAIL").Punctuation("] [").Value("Initializing").Punctuation("]").End();
    // The marker goes in front of the first line, so a new list starts on its first screen.
    file.OpenForReplacing();
    file.WriteChar(kMarker);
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
