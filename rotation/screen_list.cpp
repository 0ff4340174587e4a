// Screen list rotation. The list is the only state kept between runs, so it is handled
// with care: every entry is kept byte for byte, however long, and each rewrite replaces
// the whole file in one step (DosTextFile::OpenForReplacing), so that a full disk or a
// killed run never leaves a list that is cut short.
#include "rotation/screen_list.h"

#include <string_view>
#include <vector>

namespace {

bool IsMarked(ListEntry entry) { return !entry.empty() && entry.front() == kMarker; }

void PutMarker(ScreenList& list, ListEntry& entry) {
  std::string& marked = list.edits.emplace_back(1, kMarker);
  marked += entry;
  entry = marked;
}

bool HasMarker(const ScreenList& list) {
  for (const ListEntry entry : list.entries) {
    if (IsMarked(entry)) return true;
  }
  return false;
}

void WriteEntries(const ScreenList& list, DosTextFile& file) {
  for (const ListEntry entry : list.entries) file.WriteLine(entry);
}

}  // namespace

void ReadList(ScreenList& list, DosTextFile& file, Console& console) {
  list.edits.clear();
  list.marked = 0;
  StatusLine(console, "Reading").Value(file.Name()).End();
  file.OpenForReading();
  file.ReadAllLines(list.text, list.entries);
}

void CheckIntegrity(ScreenList& list, DosTextFile& file, Console& console) {
  StatusLine check(console, "Checking integrity");
  if (HasMarker(list)) {
    check.Value("PASS").End();
    return;
  }
  check.Value("FAIL").Punctuation(" ").Value("Initializing").End();
  // The marker goes in front of the first line, so a new list starts on its first screen.
  file.OpenForReplacing();
  file.WriteText(std::string_view(&kMarker, 1));
  WriteEntries(list, file);
  file.Close();
  // The list as now written, read again as the sysop sees it: the run keeps it in memory
  // instead of opening the list once more by its name, which by now may lead to another
  // file.
  StatusLine(console, "Reading").Value(file.Name()).End();
  if (list.entries.empty()) list.entries.emplace_back();
  PutMarker(list, list.entries.front());
}

// A list with several markers (two lists pasted together) keeps only the last one, moved
// on; an entry with several marker bytes counts as marked once and loses them all. So one
// run always leaves one marker.
std::string MoveMarker(ScreenList& list, Console& console) {
  StatusLine(console, "Moving marker").End();
  std::vector<ListEntry>& entries = list.entries;
  std::size_t last_marked = entries.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!IsMarked(entries[i])) continue;
    last_marked = i;
    entries[i] = EntryScreenName(entries[i]);
  }
  list.marked = 0;
  if (last_marked == entries.size()) return "";
  const std::size_t next_index = (last_marked + 1) % entries.size();
  ListEntry& next = entries[next_index];
  std::string result(next);
  PutMarker(list, next);
  list.marked = next_index + 1;
  return result;
}

std::string BlankEndNote(FileSystem& fs, const std::string& screen_name) {
  const std::size_t end = screen_name.find_last_not_of(" \t");
  if (end == std::string::npos || end + 1 == screen_name.size()) return "";
  const std::string trimmed = screen_name.substr(0, end + 1);
  const std::size_t blanks = screen_name.size() - trimmed.size();
  std::string note = "the name ends in " + std::to_string(blanks) + (blanks == 1 ? " blank" : " blanks");
  if (FileExists(fs, trimmed)) note += ", and '" + VisibleOnTerminal(trimmed) + "' is there: delete the blanks";
  return note;
}

void WriteList(const ScreenList& list, DosTextFile& file) {
  file.OpenForReplacing();
  WriteEntries(list, file);
  file.Close();
}

bool StageList(const ScreenList& list, DosTextFile& file) {
  file.OpenForReplacing();
  if (file.InPlace()) {
    file.Discard();
    return false;
  }
  WriteEntries(list, file);
  file.Finish();
  return true;
}
