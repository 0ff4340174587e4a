// What the gallery shows, gathered from the board as runs meet it: the calendar's own
// choice of list per date, each list's entries as the rotation reads them, the entry the
// next run takes (rehearsed by the runs' own steps, as --preview does) and each screen's
// bytes up to the Ctrl-Z that ends them for callers, with its SAUCE record from the end of
// the file. Everything is read through the board's FileSystem; nothing is written there.
#include "gallery/year_gallery.h"

#include <map>
#include <set>
#include <string_view>

#include "inspect/preview.h"
#include "rotation/install_next_screen.h"
#include "rotation/refusals.h"
#include "rotation/schedule_file.h"
#include "rotation/screen_list.h"
#include "support/board_rights.h"
#include "support/dos_name.h"
#include "support/dos_text_file.h"
#include "support/mode_files.h"
#include "support/path_form.h"

namespace {

// The entries of the list `name`, open as `handle`, as the rotation reads them (the run's
// own reading, within the run's bounds); throws IoFailure.
std::vector<std::string> ReadEntries(FileSystem& fs, const std::string& name, int handle) {
  DosTextFile file(fs, FileRole::kScreenList, name, {.opened_handle = handle, .bounds = &kListBounds});
  ScreenList list;
  Console nowhere = Console::Nowhere();
  ReadList(list, file, nowhere);
  file.Close();
  return std::vector<std::string>(list.entries.begin(), list.entries.end());
}

// Reads the screen's art and record, or says why it cannot be drawn.
void ReadScreen(FileSystem& fs, GalleryScreen& screen) {
  std::string on_disk = screen.name;
  IoStatus refusal;
  std::string why;
  if (!FileExistsAsDos(fs, &on_disk, &refusal, &why)) {
    screen.problem = "the screen cannot be opened: " + (why.empty() ? FailureReason(refusal) : why);
    return;
  }
  switch (KindOf(fs, on_disk)) {
    case FileKind::kFifo:
    case FileKind::kDevice:
    case FileKind::kOther: screen.problem = "the screen is a device or a pipe, which the gallery does not read"; return;
    default: break;
  }
  DosTextFile file(fs, FileRole::kScreen, on_disk);
  try {
    file.OpenForReading();
  } catch (const IoFailure& failure) {
    screen.problem = "the screen cannot be opened: " + FailureReason(failure);
    return;
  }
  SauceTail tail;
  // Past the largest art drawn, only the record would still be wanted, and it is only
  // kept when the file is read to its end.
  struct TooLong {};
  try {
    file.ReadPieces([&](std::string_view piece) {
      tail.Add(piece);
      screen.art.append(piece);
      if (screen.art.size() > kLargestArt) throw TooLong{};
    });
    file.ReadBehindCtrlZ([&](std::string_view piece) { tail.Add(piece); });
  } catch (const IoFailure& failure) {
    screen.problem = "the screen cannot be read: " + FailureReason(failure);
  } catch (const TooLong&) {
    screen.problem = "the art is longer than the " + std::to_string(kLargestArt / 1024) + " KiB that the gallery draws";
  }
  if (!screen.problem.empty()) {
    screen.art.clear();
    return;
  }
  screen.sauce = tail.Record();
}

// PictureName, with "-2", "-3"... before ".png" where two screens' names give one picture
// name; the name is added to `taken`.
std::string UniquePictureName(const std::string& screen_name, std::set<std::string>& taken) {
  const std::string first = PictureName(screen_name);
  std::string name = first;
  for (int n = 2; taken.count(name) != 0; ++n) {
    name = first.substr(0, first.size() - 4) + "-" + std::to_string(n) + ".png";
  }
  taken.insert(name);
  return name;
}

// The entries of `list` as runs find it, read with `rights`; none when they cannot be
// shown, and then list.problem says why. list.name becomes the list's name on this disk.
std::vector<std::string> ReadGalleryList(FileSystem& fs, BoardRights& rights, GalleryList& list) {
  std::vector<std::string> entries;
  IoStatus refusal;
  std::string why;
  if (list.name.empty()) {
    list.problem = "the schedule gives an empty list name";
  } else if (!FileExistsAsDos(fs, &list.name, &refusal, &why)) {
    list.problem = "the list cannot be opened: " + (why.empty() ? FailureReason(refusal) : why);
  } else {
    int handle = -1;
    try {
      handle = OpenListAsRunsDo(fs, list.name);
      if (const std::string refused = rights.RefusalToDraw(handle); !refused.empty()) {
        list.problem = "the list is not read: " + refused;
      } else {
        entries = ReadEntries(fs, list.name, handle);
      }
    } catch (const IoFailure& failure) {
      list.problem = "the list cannot be read: runs end with " + FailureText(failure);
    }
    if (handle >= 0) fs.Close(handle);
  }
  return entries;
}

// The `count` entries of `list`, with the one the next run on it takes marked, and the one
// today's next run takes when that run rotates this list.
void AddGalleryEntries(FileSystem& fs, const YearGallery& gallery, GalleryList& list, std::size_t count) {
  const PreviewRun next = PreviewListRun(fs, list.name);
  const bool today_here = !gallery.today_list.empty() && SameLetters(gallery.today_list, list.name);
  for (std::size_t e = 0; e < count; ++e) {
    GalleryEntry entry;
    entry.next = next.rotated && next.entry == e + 1;
    entry.next_today = today_here && gallery.today_entry == e + 1;
    list.entries.push_back(entry);
  }
}

// The lists with dates in the year, into gallery.lists; each one's entries as read, in
// the same order, into `entries_of_list`.
void CollectLists(FileSystem& fs, YearGallery& gallery, std::vector<std::vector<std::string>>& entries_of_list) {
  // Each as runs find it, with the rights the decision gave.
  BoardRights rights(fs);
  for (std::size_t k = 0; k < gallery.keys.keys.size(); ++k) {
    if (gallery.keys.keys[k].days == 0) continue;
    GalleryList list;
    list.key = k;
    list.name = gallery.keys.keys[k].list_name;
    std::vector<std::string> entries = ReadGalleryList(fs, rights, list);
    if (list.problem.empty()) AddGalleryEntries(fs, gallery, list, entries.size());
    entries_of_list.push_back(std::move(entries));
    gallery.lists.push_back(std::move(list));
  }
}

// The screens the lists' entries name, into gallery.screens, each entry given its screen;
// a screen that two lists name is read for the first.
void CollectScreens(FileSystem& fs, YearGallery& gallery,
                    const std::vector<std::vector<std::string>>& entries_of_list) {
  std::map<std::string, std::size_t> screen_of_name;
  std::set<std::string> pictures;
  for (std::size_t l = 0; l < gallery.lists.size(); ++l) {
    GalleryList& list = gallery.lists[l];
    if (!list.problem.empty()) continue;
    for (std::size_t e = 0; e < list.entries.size(); ++e) {
      const std::string name(EntryScreenName(entries_of_list[l][e]));
      if (name.empty()) continue;
      auto [it, added] = screen_of_name.emplace(name, gallery.screens.size());
      if (added) {
        GalleryScreen screen;
        screen.name = name;
        screen.picture = UniquePictureName(name, pictures);
        ReadScreen(fs, screen);
        gallery.screens.push_back(std::move(screen));
      }
      list.entries[e].screen = it->second;
    }
  }
}

}  // namespace

std::string PictureName(const std::string& screen_name) {
  // Short enough for any file system's names, with room for a "-2" and the ".png".
  constexpr std::size_t kLongestStem = 200;
  std::string name;
  for (const char c : screen_name.substr(0, kLongestStem)) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || (c == '.' && !name.empty());
    name += plain ? c : '_';
  }
  return name + ".png";
}

YearGallery CollectYearGallery(FileSystem& fs, const Date& today, int year) {
  YearGallery gallery;
  gallery.today = today;
  // Today's next run first, as --preview rehearses it: it decides whose rights the
  // board's files are read with, as a run decides it, and leaves the file system with
  // them. A board that runs refuse shows nothing of itself.
  const std::vector<PreviewRun> runs = PreviewRuns(fs, today, 1);
  if (!runs.empty() && runs.front().failure && runs.front().failure->location.op == FileOp::kTakeRights) {
    throw *runs.front().failure;
  }
  const LoadedSchedule schedule = LoadSchedule(fs);
  if (schedule.failure) throw *schedule.failure;
  gallery.calendar = MakeCalendarYear(year, schedule);
  gallery.keys = MakeCalendarKeys(gallery.calendar);

  // A run that rotates comes to its entry even when the screen then fails to open: the
  // page shows that screen's reason with the mark.
  if (!runs.empty() && runs.front().rotated) {
    gallery.today_list = runs.front().list_name;
    gallery.today_entry = runs.front().entry;
  }

  // The lists first, then their screens.
  std::vector<std::vector<std::string>> entries_of_list;
  CollectLists(fs, gallery, entries_of_list);
  CollectScreens(fs, gallery, entries_of_list);
  return gallery;
}
