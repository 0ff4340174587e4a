// The run sequence: every path through it ends the run; nothing waits or asks.
#include "app/run_sequence.h"

#include <chrono>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>

#include "rotation/date_schedule.h"
#include "rotation/screen_list.h"
#include "support/checked_io.h"
#include "support/dos_text_file.h"
#include "support/file_lock.h"

namespace {

// Runs take milliseconds; a run that waits this long for another is not waiting for a run.
constexpr std::chrono::seconds kLockWait{30};

void SetUpConsole(Console& console) {
  console.SetTextColour(Colour::kCyan);
  console.SetBackground(Colour::kBlack);
  console.Clear();
}

void ShowBanner(Console& console) {
  console.SetTextColour(Colour::kLightCyan);
  console.Write("");
  console.EndLine();
  console.SetTextColour(Colour::kCyan);
  console.Write("KESTRAVO  welcome screen rotator");
  console.EndLine();
  console.Write("Version 2.00");
  console.EndLine();
}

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

// The screen file is opened before the welcome screen is created, so a screen that
// cannot be read leaves the BBS with the welcome screen it had.
void CopyScreen(FileSystem& fs, const std::string& screen_name, const std::string& welcome_path) {
  DosTextFile screen(fs, FileRole::kScreen, screen_name);
  screen.OpenForReading();
  DosTextFile welcome(fs, FileRole::kWelcome, welcome_path);
  welcome.OpenForReplacing();
  screen.CopyTo(welcome);
  welcome.Close();
}

// A welcome path that names the list itself or the schedule would replace it with a
// screen's art, and every later run would fail on it. Refused before anything is written.
void RefuseOwnFiles(FileSystem& fs, const std::string& welcome_path, const std::string& list_name) {
  for (const std::string& own : {list_name, std::string(kScheduleName)}) {
    if (fs.SameFile(welcome_path, own)) {
      CheckedIo(IoStatus{DosCode::kAccessDenied, 0}, Location{FileRole::kWelcome, FileOp::kOpenForWriting},
                welcome_path);
    }
  }
}

int Rotate(int argc, const char* const* argv, Console& console, FileSystem& fs,
           const std::function<Date()>& today) {
  SetUpConsole(console);
  ShowBanner(console);
  const std::string list_name = SelectListFile(fs, console, today);
  if (!FileExists(fs, list_name)) {
    ShowMissingList(console);
    return 0;
  }
  if (argc < 2 || argv[1] == nullptr || argv[1][0] == '\0') {
    ShowMissingParameter(console);
    return 0;
  }
  const std::string welcome_path = argv[1];
  // Runs of other nodes on the same list wait here until this one has installed its
  // screen; runs on other lists do not.
  FileLock lock(fs);
  const bool locked = lock.Acquire(list_name, kLockWait, Location{FileRole::kScreenList, FileOp::kWaitForLock});
  RefuseOwnFiles(fs, welcome_path, list_name);
  // With the lock, no other run is writing a new version of this list: any found beside
  // it was left by a run that was killed.
  if (locked) fs.RemoveAbandonedReplacements(list_name);
  DosTextFile list(fs, FileRole::kScreenList, list_name);
  list.LockNewVersionsWith(lock);
  const std::string screen_name = RotateList(list, console);
  StatusLine(console, "Moving screen").Value(screen_name).End();
  CopyScreen(fs, screen_name, welcome_path);
  return 0;
}

}  // namespace

int RunKestravo(int argc, const char* const* argv, Console& console, FileSystem& fs,
                const std::function<Date()>& today) {
  std::optional<IoFailure> failure;
  try {
    const int status = Rotate(argc, argv, console, fs, today);
    console.RestoreColours();
    return status;
  } catch (const IoFailure& failed) {
    failure = failed;
  } catch (const std::bad_alloc&) {
    // Not a file operation, but it ends the run the same way, with the DOS code for an
    // exhausted heap, instead of an abort; the list is whole, as after any failure.
    failure = IoFailure{DosCode::kHeapOverflow, Location{FileRole::kNone, FileOp::kNone}, 0, ""};
  }
  // The report follows the console lines so far, in the terminal's normal colours.
  console.RestoreColours();
  console.Write(RuntimeErrorReport(*failure));
  return static_cast<int>(failure->code);
}
