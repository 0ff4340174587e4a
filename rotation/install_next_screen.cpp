// The steps of a run, written once. The rotation makes them on the host's file system;
// --check and --preview make the very same steps on a file system that keeps every
// write in memory, so that what they say a run will do is what the run does.
#include "rotation/install_next_screen.h"

#include <chrono>
#include <initializer_list>

#include "rotation/date_schedule.h"
#include "rotation/screen_list.h"
#include "support/checked_io.h"
#include "support/dos_name.h"
#include "support/dos_text_file.h"
#include "support/file_lock.h"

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

std::string_view LastPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The entries of the list `name`, or none when it cannot be read: a list that is not
// the one being rotated is only looked at, and must not make the run fail.
std::vector<std::string_view> EntriesIfReadable(FileSystem& fs, const std::string& name, std::string& text) {
  std::vector<std::string_view> entries;
  if (!FileExists(fs, name)) return entries;
  try {
    DosTextFile file(fs, FileRole::kScreenList, name);
    file.OpenForReading();
    file.ReadAllLines(text, entries);
    file.Close();
  } catch (const IoFailure&) {
    entries.clear();
  }
  return entries;
}

// The screen file is opened before the welcome screen is created, so a screen that
// cannot be read leaves the BBS with the welcome screen it had. The screen is read with
// the board's rights; the welcome screen, which the command line names, is written with
// the rights of whoever started the run.
void CopyScreen(FileSystem& fs, const std::string& screen_name, const std::string& welcome_path) {
  std::optional<DosTextFile> screen;
  OpenForReadingAsDos(screen, fs, FileRole::kScreen, screen_name);
  const CallerRights caller(fs);
  DosTextFile welcome(fs, FileRole::kWelcome, welcome_path);
  welcome.OpenForReplacing();
  screen->CopyTo(welcome);
  welcome.Close();
}

}  // namespace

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

std::size_t ScreenEntryOf(FileSystem& fs, const std::string& path, const std::vector<std::string_view>& entries) {
  const std::string_view file_name = LastPart(path);
  if (file_name.empty()) return 0;
  const char first = Upper(file_name.front());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The entry's end, as long as the file name, is compared first: most entries differ
    // there at once, with no search for their last slash.
    const std::string_view screen = EntryScreenName(entries[i]);
    if (screen.size() < file_name.size()) continue;
    const std::size_t start = screen.size() - file_name.size();
    if (Upper(screen[start]) != first || (start > 0 && screen[start - 1] != '/')) continue;
    if (!SameLetters(screen.substr(start), file_name)) continue;
    if (fs.NamesLeadToOneFile(std::string(screen), path)) return i + 1;
  }
  return 0;
}

// A list the schedule chose that is really SCREENS.PCK or a screen of another list
// would be rotated as a list: its bytes after a Ctrl-Z dropped, a marker written into it.
std::string ListIsNoList(FileSystem& fs, const std::string& list_name, const std::vector<std::string>& named_lists) {
  if (fs.NamesLeadToOneFile(list_name, kScheduleName)) return "the date schedule chose SCREENS.PCK itself as the screen list";
  std::vector<std::string> others{kDefaultList};
  others.insert(others.end(), named_lists.begin(), named_lists.end());
  for (const std::string& other : others) {
    if (other == list_name || fs.NamesLeadToOneFile(other, list_name)) continue;
    std::string text;
    const std::size_t entry = ScreenEntryOf(fs, list_name, EntriesIfReadable(fs, other, text));
    if (entry != 0) {
      return "the date schedule chose a screen as the screen list: entry " + std::to_string(entry) + " of " + other +
             " names it";
    }
  }
  return "";
}

std::string WelcomeIsOwnFile(FileSystem& fs, const std::string& welcome_path, const std::string& list_name,
                             const std::vector<std::string>& named_lists, const std::string& schedule_name) {
  if (fs.NamesLeadToOneFile(welcome_path, list_name)) return "it is the screen list " + list_name;
  if (fs.NamesLeadToOneFile(welcome_path, schedule_name.empty() ? std::string(kScheduleName) : schedule_name)) {
    return "it is the date schedule SCREENS.PCK";
  }
  if (list_name != kDefaultList && fs.NamesLeadToOneFile(welcome_path, kDefaultList)) {
    return "it is the screen list SCREENS.LST";
  }
  for (const std::string& named : named_lists) {
    if (fs.NamesLeadToOneFile(welcome_path, named)) return "it is the screen list " + named + ", which the date schedule names";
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

void InstallFromList(FileSystem& fs, Console& console, const std::string& list_name,
                     const std::vector<std::string>& named_lists, const std::string& welcome_path,
                     RunProgress& progress, BoardRights& rights) {
  // Runs of other nodes on the same list wait here until this one has installed its
  // screen; runs on other lists do not.
  FileLock lock(fs);
  lock.Acquire(list_name, kLockWait, Location{FileRole::kScreenList, FileOp::kWaitForLock});
  // The list is read, judged and replaced through this one open of it, never by its
  // name again. Without the lock's handle (a lock the name kept escaping), one open
  // without the lock; a list that cannot be opened so (not a file) ends the run here.
  UnlockedList unlocked(fs);
  int list_handle = lock.handle();
  if (list_handle < 0) {
    CheckedIo(fs.OpenForLocking(list_name, &unlocked.handle), kListOpen, list_name);
    list_handle = unlocked.handle;
  }
  rights.Admit(list_handle, FileRole::kScreenList, list_name);
  // A welcome path that names one of the run's other files would replace it with a
  // screen's art: refused before anything is written.
  if (const std::string why = WelcomeIsOwnFile(fs, welcome_path, list_name, named_lists, progress.schedule_name);
      !why.empty()) {
    Refuse(kWelcomeCreate, welcome_path, why);
  }
  DosTextFile list(fs, FileRole::kScreenList, list_name);
  list.ReadThrough(list_handle);
  list.LockNewVersionsWith(lock);
  RotationSteps steps;
  steps.before_writing = [&](const std::vector<std::string_view>& entries) {
    if (const std::size_t entry = ScreenEntryOf(fs, welcome_path, entries); entry != 0) {
      Refuse(kWelcomeCreate, welcome_path,
             "it is the screen that entry " + std::to_string(entry) + " of " + list_name + " names");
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
  CopyScreen(fs, progress.screen_name, welcome_path);
}

void InstallFromList(FileSystem& fs, Console& console, const std::string& list_name,
                     const std::vector<std::string>& named_lists, const std::string& welcome_path,
                     RunProgress& progress) {
  BoardRights rights(fs);
  rights.AdmitCurrentDirectory();
  InstallFromList(fs, console, list_name, named_lists, welcome_path, progress, rights);
}

RunEnd InstallNextScreen(FileSystem& fs, Console& console, const std::function<Date()>& today,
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
    if (const std::string why = ListIsNoList(fs, progress.list_name, named_lists); !why.empty()) {
      Refuse(kListOpen, progress.list_name, why);
    }
  }
  InstallFromList(fs, console, progress.list_name, named_lists, *welcome_path, progress, rights);
  return RunEnd::kInstalled;
}
