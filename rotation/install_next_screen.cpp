// The steps of a run, written once. The rotation makes them on the host's file system;
// --check and --preview make the very same steps on a file system that keeps every
// write in memory, so that what they say a run will do is what the run does.
#include "rotation/install_next_screen.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <optional>
#include <utility>

#include "rotation/date_schedule.h"
#include "rotation/screen_list.h"
#include "support/checked_io.h"
#include "support/dos_name.h"
#include "support/dos_text_file.h"
#include "support/file_lock.h"
#include "support/path_form.h"

namespace {

// Runs take milliseconds; a run that waits this long for another is not waiting for a run.
constexpr std::chrono::seconds kLockWait{30};

constexpr Location kWelcomeCreate{FileRole::kWelcome, FileOp::kOpenForWriting};
constexpr Location kListOpen{FileRole::kScreenList, FileOp::kOpenForReading};

void ShowLines(Console& console, std::initializer_list<const char*> lines) {
  console.SetTextColour(Colour::kLightGrey);
  for (const char* line : lines) {
    console.Write(line);
    console.EndLine();
  }
}

void ShowMissingList(Console& console) {
  // Named SCREENS.LST whichever list was chosen: sysops and their documentation know
  // the message by this text.
  ShowLines(console, {"", "ERROR:  SCREENS.LST not in current directory", "",
                      "        Consult the documentation"});
}

void ShowMissingParameter(Console& console) {
  ShowLines(console, {"", "ERROR:  No parameter was passed", "",
                      "        Format:  KESTRAVO <parameter>",
                      "        <parameter> := FULL PATH and FILENAME of BBS 'welcome screen'"});
}


// Where the host takes "\" between directories (Windows), it separates the welcome path's parts too.
std::string DirectoryPart(const std::string& path) { return DirectoryPart(path, HostPathForm()); }

std::string LastPart(const std::string& path) { return LastPart(path, HostPathForm()); }

// The schedule as runs found it: `schedule_name`, or SCREENS.PCK as written when they
// found none (a file a sysop may yet name so).
std::optional<FileIdentity> ScheduleIdentity(FileSystem& fs, const std::string& schedule_name) {
  if (!schedule_name.empty()) return IdentityAsDos(fs, schedule_name);
  FileIdentity id;
  if (!fs.IdentityOf(kScheduleName, &id).ok()) return std::nullopt;
  return id;
}

// Whether the welcome screen, once a run has made it, is the file that later runs reach
// for `name`: a name that leads to no file as written is looked for under the welcome
// screen's name if its directory is the welcome screen's.
bool WelcomeWouldTake(FileSystem& fs, const WelcomeFile& welcome, const std::string& name) {
  if (!welcome.directory) return false;
  FileIdentity id;
  if (fs.IdentityOf(name, &id).ok()) return false;  // found as written, whatever is made beside it
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  const std::optional<FileIdentity> directory = IdentityAsDos(fs, DirectoryPart(path));
  return directory == welcome.directory && SameLetters(LastPart(path), welcome.name);
}

// The screen file is opened before the welcome screen is created, so a screen that
// cannot be read leaves the BBS with the welcome screen it had. The screen is read with
// the board's rights; the welcome screen, which the command line names, is written with
// the rights of whoever started the run. A new version that is gone when it is to be
// renamed (on a share, another machine's run, whose locks do not reach this one, took it
// for a killed run's) leaves the welcome screen as it was, and the copy is made once more.
void CopyScreen(FileSystem& fs, Clock& clock, const std::string& screen_name, const std::string& welcome_path) {
  for (int attempt = 1;; ++attempt) {
    try {
      std::optional<DosTextFile> screen;
      OpenForReadingAsDos(screen, fs, FileRole::kScreen, screen_name);
      const CallerRights caller(fs);
      DosTextFile welcome(fs, FileRole::kWelcome, welcome_path);
      welcome.UseClock(clock);
      welcome.OpenForReplacing();
      screen->CopyTo(welcome);
      welcome.Close();
      return;
    } catch (const IoFailure& failure) {
      if (attempt > 1 || failure.location.op != FileOp::kRename || failure.host_error != ENOENT) throw;
    }
  }
}

}  // namespace

std::vector<std::string_view> EntriesIfReadable(FileSystem& fs, const std::string& name, std::string& text) {
  std::vector<std::string_view> entries;
  try {
    std::optional<DosTextFile> file;
    OpenForReadingAsDos(file, fs, FileRole::kScreenList, name);
    file->BoundText(kListBounds);
    file->ReadAllLines(text, entries);
    file->Close();
  } catch (const IoFailure&) {
    entries.clear();
  }
  return entries;
}

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

std::size_t ScreenEntryOf(FileSystem& fs, const WelcomeFile& file, const std::vector<std::string_view>& entries,
                          DosNameCache* cache) {
  if (!file.file && !file.directory) return 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view screen = EntryScreenName(entries[i]);
    if (screen.empty()) continue;
    const std::string name(screen);
    if (file.file) {
      if (IdentityAsDos(fs, name, cache) == file.file) return i + 1;
      continue;
    }
    // A file still to be made has no identity yet: only an entry that ends in its name,
    // in any case, can find it once it is made.
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (SameLetters(LastPart(path), file.name) && WelcomeWouldTake(fs, file, name)) return i + 1;
  }
  return 0;
}

// The welcome screen, which the command line names, is looked at with the rights of the
// user who started the run, as it is written; the board's names with the board's rights.
WelcomeFile FindWelcome(FileSystem& fs, const std::string& welcome_path) {
  const CallerRights caller(fs);
  WelcomeFile welcome;
  FileIdentity id;
  if (fs.IdentityOf(welcome_path, &id).ok()) {
    welcome.file = id;
  } else if (fs.IdentityOf(DirectoryPart(welcome_path), &id).ok()) {
    welcome.directory = id;
    welcome.name = LastPart(welcome_path);
  }
  return welcome;
}

std::size_t ScreenEntryOf(FileSystem& fs, const std::string& path, const std::vector<std::string_view>& entries) {
  DosNameCache cache;
  return ScreenEntryOf(fs, FindWelcome(fs, path), entries, &cache);
}

namespace {

// The lists other than `list_name` whose screens a run must not write over: SCREENS.LST
// and every list the schedule names, each once, as the files they lead to.
std::vector<std::pair<std::string, FileIdentity>> OtherLists(FileSystem& fs, const std::string& list_name,
                                                             const std::vector<std::string>& named_lists) {
  std::optional<std::optional<FileIdentity>> rotated;  // looked up only for a list of another name
  std::vector<std::pair<std::string, FileIdentity>> others;
  std::vector<std::string> names{kDefaultList};
  names.insert(names.end(), named_lists.begin(), named_lists.end());
  for (const std::string& name : names) {
    if (name == list_name) continue;
    if (!rotated) rotated = IdentityAsDos(fs, list_name);
    const std::optional<FileIdentity> file = IdentityAsDos(fs, name);
    if (!file || file == *rotated) continue;
    if (std::any_of(others.begin(), others.end(), [&](const auto& other) { return other.second == *file; })) continue;
    others.emplace_back(name, *file);
  }
  return others;
}

// The entry, and the list, of `others` whose screen is `file`; 0 for none.
std::size_t ScreenOfOtherList(FileSystem& fs, const WelcomeFile& file,
                              const std::vector<std::pair<std::string, FileIdentity>>& others, std::string* list) {
  DosNameCache cache;
  for (const auto& [name, identity] : others) {
    std::string text;
    if (const std::size_t entry = ScreenEntryOf(fs, file, EntriesIfReadable(fs, name, text), &cache); entry != 0) {
      *list = name;
      return entry;
    }
  }
  return 0;
}

}  // namespace

// A list the schedule chose that is really SCREENS.PCK or a screen of another list
// would be rotated as a list: its bytes after a Ctrl-Z dropped, a marker written into it.
std::string ListIsNoList(FileSystem& fs, const std::string& list_name, const std::vector<std::string>& named_lists,
                         const std::string& schedule_name) {
  const std::optional<FileIdentity> list = IdentityAsDos(fs, list_name);
  if (!list) return "";
  if (ScheduleIdentity(fs, schedule_name) == list) {
    return "the date schedule chose SCREENS.PCK itself as the screen list";
  }
  std::string other;
  if (const std::size_t entry = ScreenOfOtherList(fs, WelcomeFile{list, {}, ""}, OtherLists(fs, list_name, named_lists), &other);
      entry != 0) {
    return "the date schedule chose a screen as the screen list: entry " + std::to_string(entry) + " of " + other +
           " names it";
  }
  return "";
}

std::string WelcomeIsOwnFile(FileSystem& fs, const WelcomeFile& welcome, const std::string& list_name,
                             const std::vector<std::string>& named_lists, const std::string& schedule_name) {
  if (!welcome.file) {
    // A welcome screen still to be made must not be made under a name that runs take for
    // one of their own files before the file they take for it now.
    if (WelcomeWouldTake(fs, welcome, kDefaultList)) return "runs look for the screen list SCREENS.LST under this name first";
    if (WelcomeWouldTake(fs, welcome, kScheduleName)) {
      return "runs look for the date schedule SCREENS.PCK under this name first";
    }
    for (const std::string& named : named_lists) {
      if (WelcomeWouldTake(fs, welcome, named)) {
        return "runs look for the screen list " + named + ", which the date schedule names, under this name first";
      }
    }
    return "";
  }
  if (IdentityAsDos(fs, list_name) == welcome.file) return "it is the screen list " + list_name;
  if (ScheduleIdentity(fs, schedule_name) == welcome.file) return "it is the date schedule SCREENS.PCK";
  if (list_name != kDefaultList && IdentityAsDos(fs, kDefaultList) == welcome.file) {
    return "it is the screen list SCREENS.LST";
  }
  for (const std::string& named : named_lists) {
    if (IdentityAsDos(fs, named) == welcome.file) return "it is the screen list " + named + ", which the date schedule names";
  }
  return "";
}

std::string WelcomeIsScreen(FileSystem& fs, const WelcomeFile& welcome, const std::string& list_name,
                            const std::vector<std::string_view>& entries, const std::vector<std::string>& named_lists) {
  if (!welcome.file && !welcome.directory) return "";
  const auto why = [&](std::size_t entry, const std::string& list) {
    const std::string screen = "the screen that entry " + std::to_string(entry) + " of " + list + " names";
    return welcome.file ? "it is " + screen : "runs look for " + screen + " under this name first";
  };
  DosNameCache cache;
  if (const std::size_t entry = ScreenEntryOf(fs, welcome, entries, &cache); entry != 0) return why(entry, list_name);
  std::string other;
  if (const std::size_t entry = ScreenOfOtherList(fs, welcome, OtherLists(fs, list_name, named_lists), &other);
      entry != 0) {
    return why(entry, other);
  }
  return "";
}

// A handle of the list's that no lock keeps: closed when the run is done with the list.
class UnlockedList {
 public:
  explicit UnlockedList(FileSystem& fs) : fs_(fs) {}
  ~UnlockedList() {
    if (handle >= 0) fs_.Close(handle);
  }
  UnlockedList(const UnlockedList&) = delete;
  UnlockedList& operator=(const UnlockedList&) = delete;
  int handle = -1;

 private:
  FileSystem& fs_;
};

void InstallFromList(FileSystem& fs, Console& console, Clock& clock, const std::string& list_name,
                     const std::vector<std::string>& named_lists, const std::string& welcome_path,
                     RunProgress& progress, BoardRights& rights) {
  // Runs of other nodes on the same list wait here until this one has installed its
  // screen; runs on other lists do not.
  FileLock lock(fs, clock);
  lock.Acquire(list_name, kLockWait, Location{FileRole::kScreenList, FileOp::kWaitForLock});
  // The list is read, judged and replaced through this one open of it, never by its
  // name again. Without the lock's handle (a lock the name kept escaping), one open
  // without the lock; a list that cannot be opened so (not a file) ends the run here.
  UnlockedList unlocked(fs);
  int list_handle = lock.handle();
  if (list_handle < 0) {
    const FileSystem::LockAttempt opened = fs.TryLockFile(list_name, FileSystem::LockTry::kOpenOnly);
    CheckedIo(opened.status, kListOpen, list_name);
    list_handle = unlocked.handle = opened.handle;
  }
  rights.Admit(list_handle, FileRole::kScreenList, list_name);
  // A welcome path that names one of the run's other files would replace it with a
  // screen's art: refused before anything is written.
  // The welcome path is looked up once, for both refusals.
  const WelcomeFile welcome = FindWelcome(fs, welcome_path);
  if (const std::string why = WelcomeIsOwnFile(fs, welcome, list_name, named_lists, progress.schedule_name);
      !why.empty()) {
    Refuse(kWelcomeCreate, welcome_path, why);
  }
  DosTextFile list(fs, FileRole::kScreenList, list_name);
  list.UseClock(clock);
  list.ReadThrough(list_handle);
  list.LockNewVersionsWith(lock);
  // Where a file this run holds open cannot be renamed over, the list's open goes before
  // its rename: the lock's, or the one open made without it. The list has been read by
  // then, and whose rights the run has was decided from it.
  list.LetGoWith([&] {
    list.ReadThrough(-1);
    lock.LetGo();
    if (unlocked.handle >= 0) {
      fs.Close(unlocked.handle);
      unlocked.handle = -1;
    }
  });
  RotationSteps steps;
  steps.before_writing = [&](const std::vector<std::string_view>& entries) {
    if (const std::string why = WelcomeIsScreen(fs, welcome, list_name, entries, named_lists); !why.empty()) {
      Refuse(kWelcomeCreate, welcome_path, why);
    }
    // A welcome screen that another program keeps from being rewritten at all ends the
    // run here, while the list still marks the screen the callers see.
    CheckedIo(fs.WaitUntilReplaceable(welcome_path), kWelcomeCreate, welcome_path);
  };
  progress.screen_name = RotateList(list, console, &steps);
  progress.entry = steps.entry;
  progress.list_length = steps.entries;
  progress.rotated = true;
  StatusLine(console, "Moving screen").Value(progress.screen_name).End();
  CopyScreen(fs, clock, progress.screen_name, welcome_path);
}

void InstallFromList(FileSystem& fs, Console& console, Clock& clock, const std::string& list_name,
                     const std::vector<std::string>& named_lists, const std::string& welcome_path,
                     RunProgress& progress) {
  BoardRights rights(fs);
  rights.AdmitCurrentDirectory();
  InstallFromList(fs, console, clock, list_name, named_lists, welcome_path, progress, rights);
}

RunEnd InstallNextScreen(FileSystem& fs, Console& console, const std::function<Date()>& today, Clock& clock,
                         const std::string* welcome_path, RunProgress& progress) {
  // Whose rights the run has is decided before anything is read: from the current
  // directory here, then from SCREENS.PCK as it is opened and the list as it is locked.
  BoardRights rights(fs);
  rights.AdmitCurrentDirectory();
  std::vector<std::string> named_lists;
  ScheduleFound schedule;
  progress.list_name = SelectListFile(fs, console, today, &named_lists, &schedule, &rights);
  progress.schedule_name = schedule.name;
  progress.schedule_unfound = schedule.unfound;
  if (!FileExistsAsDos(fs, &progress.list_name, &progress.list_refusal, &progress.list_unfound)) {
    ShowMissingList(console);
    return RunEnd::kMissingList;
  }
  if (welcome_path == nullptr || welcome_path->empty()) {
    ShowMissingParameter(console);
    return RunEnd::kMissingParameter;
  }
  if (progress.list_name != kDefaultList) {
    if (const std::string why = ListIsNoList(fs, progress.list_name, named_lists, progress.schedule_name);
        !why.empty()) {
      Refuse(kListOpen, progress.list_name, why);
    }
  }
  InstallFromList(fs, console, clock, progress.list_name, named_lists, *welcome_path, progress, rights);
  return RunEnd::kInstalled;
}
