// Screen list rotation. The list is the only state kept between runs, so it is handled
// with care: every entry is kept byte for byte, however long, and each rewrite replaces
// the whole file in one step (DosTextFile::OpenForReplacing), so that a full disk or a
// killed run never leaves a list that is cut short.
#include "rotation/screen_list.h"

#include <cstdint>
#include <utility>

namespace {

bool IsMarked(const ListEntry& entry) { return !entry.empty() && entry.front() == kMarker; }

void PutMarker(ScreenList& list, ListEntry& entry) {
  std::string& marked = list.edits.emplace_back(1, kMarker);
  marked += entry;
  entry = marked;
}

// Writes every entry followed by CR LF. Entries that still stand in the list's text as
// read, one after the other with CR LF between them, are written as one run of that text:
// a long list is then written in a few large pieces instead of entry by entry.
void WriteEntries(const ScreenList& list, DosTextFile& file) {
  const auto text_begin = reinterpret_cast<std::uintptr_t>(list.text.data());
  const std::uintptr_t text_end = text_begin + list.text.size();
  const char* run = nullptr;  // the run of text waiting to be written
  std::size_t run_size = 0;
  for (const ListEntry& entry : list.entries) {
    const auto at = reinterpret_cast<std::uintptr_t>(entry.data());
    const bool in_text = at >= text_begin && at + entry.size() + 2 <= text_end &&
                         entry.data()[entry.size()] == '\r' && entry.data()[entry.size() + 1] == '\n';
    if (in_text && run != nullptr && entry.data() == run + run_size) {
      run_size += entry.size() + 2;
      continue;
    }
    if (run != nullptr) file.WriteText(std::string_view(run, run_size));
    run = nullptr;
    if (in_text) {
      run = entry.data();
      run_size = entry.size() + 2;
    } else {
      file.WriteText(entry);
      file.WriteLineEnd();
    }
  }
  if (run != nullptr) file.WriteText(std::string_view(run, run_size));
}

}  // namespace

void ReadList(ScreenList& list, DosTextFile& file, Console& console) {
  list.edits.clear();
  list.Moving = false;
  StatusLine(console, "Reading             [").Value(file.Name()).Punctuation("]").End();
  file.OpenForReading();
  file.ReadAllLines(list.text, list.entries);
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
  const std::size_t count = entries.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (!list.Moving && IsMarked(entries[i])) {
      entries[i].remove_prefix(1);
      if (i + 1 == count) {
        result = entries[0];
        PutMarker(list, entries[0]);
      } else {
        list.Moving = true;
      }
    } else if (list.Moving) {
      result = entries[i];
      PutMarker(list, entries[i]);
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
