// The steps of a run, written once. The rotation makes them on the host's file system;
// --check and --preview make the very same steps on a file system that keeps every
// write in memory, so that what they say a run will do is what the run does.
#include "rotation/install_next_screen.h"

#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <optional>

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
// cannot be read leaves the BBS with the welcome screen it had. A new version that is
// gone when it is to be renamed (on a share, another machine's run, whose locks do not
// reach this one, took it for a killed run's) leaves the welcome screen as it was, and
// the copy is made once more.
void CopyScreen(FileSystem& fs, const std::string& screen_name, const std::string& welcome_path) {
  for (int attempt = 1;; ++attempt) {
    try {
      std::optional<DosTextFile> screen;
      OpenForReadingAsDos(screen, fs, FileRole::kScreen, screen_name);
      DosTextFile welcome(fs, FileRole::kWelcome, welcome_path);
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

void InstallFromList(FileSystem& fs, Console& console, const std::string& list_name,
                     const std::vector<std::string>& named_lists, const std::string& welcome_path,
                     RunProgress& progress) {
  // Runs of other nodes on the same list wait here until this one has installed its
  // screen; runs on other lists do not.
  FileLock lock(fs);
  lock.Acquire(list_name, kLockWait, Location{FileRole::kScreenList, FileOp::kWaitForLock});
  // A welcome path that names one of the run's other files would replace it with a
  // screen's art: refused before anything is written.
  if (const std::string why = WelcomeIsOwnFile(fs, welcome_path, list_name, named_lists, progress.schedule_name);
      !why.empty()) {
    Refuse(kWelcomeCreate, welcome_path, why);
  }
  DosTextFile list(fs, FileRole::kScreenList, list_name);
  list.LockNewVersionsWith(lock);
  // Where a file this run holds open cannot be renamed over, the lock goes before the
  // list's rename; whose rights read the screens is taken from it first.
  std::optional<IoStatus> owner_rights;
  list.LetGoWith([&] {
    if (lock.handle() >= 0) owner_rights = fs.ReadAsOwnerOf(lock.handle());
    lock.LetGo();
  });
  RotationSteps steps;
  steps.before_writing = [&](const std::vector<std::string_view>& entries) {
    if (const std::size_t entry = ScreenEntryOf(fs, welcome_path, entries); entry != 0) {
      Refuse(kWelcomeCreate, welcome_path,
             "it is the screen that entry " + std::to_string(entry) + " of " + list_name + " names");
    }
  };
  progress.screen_name = RotateList(list, console, &steps);
  progress.entry = steps.entry;
  progress.list_length = steps.entries;
  progress.rotated = true;
  StatusLine(console, "Moving screen").Value(progress.screen_name).End();
  // As root, a list of another user's shows callers only what that user may read.
  const Location screen_open{FileRole::kScreen, FileOp::kOpenForReading};
  if (owner_rights) {
    CheckedIo(*owner_rights, screen_open, progress.screen_name);
  } else if (lock.handle() >= 0) {
    CheckedIo(fs.ReadAsOwnerOf(lock.handle()), screen_open, progress.screen_name);
  }
  CopyScreen(fs, progress.screen_name, welcome_path);
}

RunEnd InstallNextScreen(FileSystem& fs, Console& console, const std::function<Date()>& today,
                         const std::string* welcome_path, RunProgress& progress) {
  std::vector<std::string> named_lists;
  ScheduleFound schedule;
  progress.list_name = SelectListFile(fs, console, today, &named_lists, &schedule);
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
  InstallFromList(fs, console, progress.list_name, named_lists, *welcome_path, progress);
  return RunEnd::kInstalled;
}
