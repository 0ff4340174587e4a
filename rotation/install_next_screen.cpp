// The steps of a run, written once. The rotation makes them on the host's file system;
// --check and --preview make the very same steps on a file system that keeps every
// write in memory, so that what they say a run will do is what the run does.
#include "rotation/install_next_screen.h"

#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <optional>

#include "rotation/date_schedule.h"
#include "rotation/refusals.h"
#include "rotation/screen_list.h"
#include "support/checked_io.h"
#include "support/dos_name.h"
#include "support/dos_text_file.h"
#include "support/file_lock.h"
#include "support/user_rights.h"

namespace {

// Runs take milliseconds; a run that waits this long for another is not waiting for a run.
constexpr std::chrono::seconds kLockWait{30};

void ShowLines(Console& console, std::initializer_list<std::string> lines) {
  console.SetTextColour(Colour::kLightGrey);
  for (const std::string& line : lines) {
    console.Write(line);
    console.EndLine();
  }
}

void ShowMissingList(Console& console) {
  // Named SCREENS.LST whichever list was chosen: sysops and their documentation know
  // the message by this text.
  ShowLines(console, {"", std::string("ERROR:  ") + kMissingListMessage, "", "        Consult the documentation"});
}

void ShowMissingParameter(Console& console) {
  ShowLines(console,
            {"", std::string("ERROR:  ") + kMissingParameterMessage, "", "        Format:  KESTRAVO <parameter>",
             "        <parameter> := FULL PATH and FILENAME of BBS 'welcome screen'"});
}

// A list the schedule chose that is really SCREENS.PCK or a screen of another list
// would be rotated as a list: its bytes after a Ctrl-Z dropped, a marker written into it.
void RefuseListThatIsNoList(FileSystem& fs, const std::string& list_name, const std::vector<std::string>& named_lists,
                            const std::string& schedule_name) {
  if (list_name == kDefaultList) return;
  if (const std::string why = ListIsNoList(fs, list_name, named_lists, schedule_name); !why.empty()) {
    Refuse(kListOpen, list_name, why);
  }
}

// A welcome path that names one of the run's other files would replace it with a
// screen's art: refused before anything is written.
void RefuseWelcomeThatIsOwnFile(FileSystem& fs, const WelcomeFile& welcome, const std::string& welcome_path,
                                const std::string& list_name, const std::vector<std::string>& named_lists,
                                const std::string& schedule_name, const KnownFiles& known) {
  if (const std::string why = WelcomeIsOwnFile(fs, welcome, list_name, named_lists, schedule_name, known);
      !why.empty()) {
    Refuse(kWelcomeOpen, welcome_path, why);
  }
}

void RefuseWelcomeThatIsScreen(FileSystem& fs, const WelcomeFile& welcome, const std::string& welcome_path,
                               const std::string& list_name, const ScreenList& list,
                               const std::vector<std::string>& named_lists) {
  if (const std::string why = WelcomeIsScreen(fs, welcome, list_name, list.entries, named_lists); !why.empty()) {
    Refuse(kWelcomeOpen, welcome_path, why);
  }
}

// A handle of the list's that no lock keeps: closed when the run is done with the list.
class UnlockedList {
 public:
  explicit UnlockedList(FileSystem& fs) : fs_(fs) {}
  ~UnlockedList() { LetGo(); }
  UnlockedList(const UnlockedList&) = delete;
  UnlockedList& operator=(const UnlockedList&) = delete;
  void LetGo() {
    if (handle >= 0) fs_.Close(handle);
    handle = -1;
  }
  int handle = -1;

 private:
  FileSystem& fs_;
};

// The list under its lock. Runs of other nodes on the same list wait for the lock until
// this one has installed its screen; runs on other lists do not. The list is read, judged
// and replaced through one open of it, never by its name again: the lock's, or, without
// the lock's handle (a lock the name kept escaping), one open without the lock; a list
// that cannot be opened so (not a file) ends the run here. Whose rights the run has is
// decided from that open.
class HeldList {
 public:
  HeldList(FileSystem& fs, Clock& clock, const std::string& name, BoardRights& rights, RunProgress& progress)
      : lock_(fs, clock), unlocked_(fs) {
    lock_.Acquire(name, kLockWait, Location{FileRole::kScreenList, FileOp::kWaitForLock});
    int handle = lock_.handle();
    if (handle < 0) {
      const FileSystem::LockAttempt opened = fs.TryLockFile(name, FileSystem::LockTry::kOpenOnly);
      CheckedIo(opened.status, kListOpen, name);
      handle = unlocked_.handle = opened.handle;
    }
    rights.Admit(handle, FileRole::kScreenList, name);
    if (FileFacts facts; fs.FactsOf(handle, &facts).ok()) identity_ = facts.identity;
    // Where a file this run holds open cannot be renamed over, the list's open goes
    // before its rename. The list has been read by then, and whose rights the run has
    // was decided from it.
    file_.emplace(fs, FileRole::kScreenList, name,
                  DosTextFile::Options{.opened_handle = handle,
                                       .bounds = &kListBounds,
                                       .clock = &clock,
                                       .new_version_lock = &lock_,
                                       .let_go =
                                           [this] {
                                             lock_.LetGo();
                                             unlocked_.LetGo();
                                           },
                                       .rewritten_in_place = &progress.rewritten_in_place});
  }
  HeldList(const HeldList&) = delete;
  HeldList& operator=(const HeldList&) = delete;
  DosTextFile& file() { return *file_; }
  // The file the list is open on, where the file system knows it from the open; nothing
  // where it does not, and the list is looked up by its name instead.
  const std::optional<FileIdentity>& identity() const { return identity_; }

 private:
  FileLock lock_;
  UnlockedList unlocked_;
  std::optional<DosTextFile> file_;  // made once the list is open, to be read through that open
  std::optional<FileIdentity> identity_;
};

// The screen file is opened before the welcome screen is created, so a screen that
// cannot be read leaves the BBS with the welcome screen it had. The screen is read with
// the board's rights; the welcome screen, which the command line names, is written with
// the rights of whoever started the run. A new version that is gone when it is to be
// renamed (on a share, another machine's run, whose locks do not reach this one, took it
// for a killed run's) leaves the welcome screen as it was, and the copy is made once more.
// Copies the screen over the welcome screen, and has `commit_list` put the list's new
// version in place once the welcome screen has its own: the marker moves with the screen
// the callers get. Where the welcome screen cannot be made, the list stays as it was.
// A screen that cannot be opened is the entry's own fault, which would end every run
// there: its turn is used all the same.
void CopyScreen(FileSystem& fs, Clock& clock, const std::string& screen_name, const std::string& welcome_path,
                RunProgress& progress, const std::function<void()>& commit_list) {
  for (int attempt = 1;; ++attempt) {
    try {
      std::optional<DosTextFile> screen;
      try {
        OpenForReadingAsDos(screen, fs, FileRole::kScreen, screen_name);
      } catch (const IoFailure&) {
        commit_list();
        throw;
      }
      std::optional<CallerRights> caller(fs);
      DosTextFile welcome(fs, FileRole::kWelcome, welcome_path,
                          {.clock = &clock, .rewritten_in_place = &progress.rewritten_in_place});
      welcome.OpenForReplacing();
      screen->CopyTo(welcome);
      welcome.Close();
      caller.reset();
      commit_list();
      return;
    } catch (const IoFailure& failure) {
      if (attempt > 1 || failure.location.op != FileOp::kRename || failure.host_error != ENOENT) throw;
    }
  }
}

}  // namespace

void InstallFromList(FileSystem& fs, Console& console, Clock& clock, const std::string& list_name,
                     const std::vector<std::string>& named_lists, const std::string& welcome_path,
                     RunProgress& progress, BoardRights& rights) {
  HeldList held(fs, clock, list_name, rights, progress);
  const WelcomeFile welcome = FindWelcome(fs, welcome_path);  // looked up once, for both refusals
  RefuseWelcomeThatIsOwnFile(fs, welcome, welcome_path, list_name, named_lists, progress.schedule_name,
                             KnownFiles{held.identity(), progress.schedule_absent});
  ScreenList list;
  ReadList(list, held.file(), console);
  RefuseWelcomeThatIsScreen(fs, welcome, welcome_path, list_name, list, named_lists);
  // A welcome screen that another program keeps from being rewritten at all ends the
  // run here, while the list still marks the screen the callers see.
  CheckedIo(fs.WaitUntilReplaceable(welcome_path), kWelcomeOpen, welcome_path);
  CheckIntegrity(list, held.file(), console);
  const std::string screen_name = MoveMarker(list, console);
  // The list's new version is made whole first; it takes the old one's place only once
  // the welcome screen has its new screen (a list rewritten in place is written then).
  const bool staged = StageList(list, held.file());
  progress.screen_name = screen_name;
  progress.entry = list.marked;
  progress.list_length = list.entries.size();
  StatusLine(console, "Moving screen").Value(progress.screen_name).End();
  CopyScreen(fs, clock, progress.screen_name, welcome_path, progress, [&] {
    if (staged) {
      held.file().Close();
    } else {
      WriteList(list, held.file());
    }
    progress.rotated = true;
  });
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
  progress.schedule_unfound_reason = schedule.unfound_reason;
  progress.schedule_absent = schedule.Absent();
  progress.schedule_lf_line_ends = schedule.lf_line_ends;
  // Without a schedule, its search has just seen SCREENS.LST there.
  const bool list_seen = schedule.list_there && progress.list_name == kDefaultList;
  if (!list_seen && !FileExistsAsDos(fs, &progress.list_name, &progress.list_refusal, &progress.list_unfound_reason)) {
    ShowMissingList(console);
    return RunEnd::kMissingList;
  }
  if (welcome_path == nullptr || welcome_path->empty()) {
    ShowMissingParameter(console);
    return RunEnd::kMissingParameter;
  }
  RefuseListThatIsNoList(fs, progress.list_name, named_lists, progress.schedule_name);
  InstallFromList(fs, console, clock, progress.list_name, named_lists, *welcome_path, progress, rights);
  return RunEnd::kInstalled;
}
