// The run sequence: every path through it ends the run; nothing waits or asks.
#include "app/run_sequence.h"

#include <chrono>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>

#include "app/diagnostics.h"
#include "app/help_text.h"
#include "app/options.h"
#include "app/read_only_modes.h"
#include "rotation/date_schedule.h"
#include "rotation/screen_list.h"
#include "support/checked_io.h"
#include "support/dos_name.h"
#include "support/dos_text_file.h"
#include "support/file_lock.h"

namespace {

// Runs take milliseconds; a run that waits this long for another is not waiting for a run.
constexpr std::chrono::seconds kLockWait{30};

// A usage error ends the run with a status that no file operation uses.
constexpr int kUsageErrorStatus = 1;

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
  console.Write("Version " KESTRAVO_VERSION);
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
  std::optional<DosTextFile> screen;
  OpenForReadingAsDos(screen, fs, FileRole::kScreen, screen_name);
  DosTextFile welcome(fs, FileRole::kWelcome, welcome_path);
  welcome.OpenForReplacing();
  screen->CopyTo(welcome);
  welcome.Close();
}

// A welcome path that names the list itself or the schedule would replace it with a
// screen's art, and every later run would fail on it. Refused before anything is written.
// `schedule_name` is the schedule's name on this disk, "" where there is none.
void RefuseOwnFiles(FileSystem& fs, const std::string& welcome_path, const std::string& list_name,
                    const std::string& schedule_name) {
  const Location where{FileRole::kWelcome, FileOp::kOpenForWriting};
  if (fs.SameFile(welcome_path, list_name)) Refuse(where, welcome_path, "it is the screen list " + list_name);
  if (fs.SameFile(welcome_path, schedule_name.empty() ? std::string(kScheduleName) : schedule_name)) {
    Refuse(where, welcome_path, "it is the date schedule SCREENS.PCK");
  }
}

// `welcome_path` is null when the command line has none.
int Rotate(const char* welcome_path, Console& console, Diagnostics& diagnostics, FileSystem& fs,
           const std::function<Date()>& today) {
  SetUpConsole(console);
  ShowBanner(console);
  ScheduleFound schedule;
  std::string list_name = SelectListFile(fs, console, today, &schedule);
  if (!schedule.unfound.empty()) diagnostics.NotFoundAsDos(kScheduleName, schedule.unfound);
  int host_error = 0;
  std::string unfound_list;
  if (!FileExistsAsDos(fs, &list_name, &host_error, &unfound_list)) {
    ShowMissingList(console);
    diagnostics.MissingList(list_name, host_error, unfound_list);
    return 0;
  }
  if (welcome_path == nullptr || welcome_path[0] == '\0') {
    ShowMissingParameter(console);
    diagnostics.MissingParameter();
    return 0;
  }
  // Runs of other nodes on the same list wait here until this one has installed its
  // screen; runs on other lists do not.
  FileLock lock(fs);
  lock.Acquire(list_name, kLockWait, Location{FileRole::kScreenList, FileOp::kWaitForLock});
  RefuseOwnFiles(fs, welcome_path, list_name, schedule.name);
  DosTextFile list(fs, FileRole::kScreenList, list_name);
  list.LockNewVersionsWith(lock);
  const std::string screen_name = RotateList(list, console);
  StatusLine(console, "Moving screen").Value(screen_name).End();
  CopyScreen(fs, screen_name, welcome_path);
  return 0;
}

}  // namespace

int RunKestravo(int argc, const char* const* argv, const RunConsoles& consoles, FileSystem& fs,
                const std::function<Date()>& today) {
  const Options options = ParseOptions(argc, argv);
  switch (options.mode) {
    case Mode::kHelp:
      ShowHelp(consoles.output);
      return FinishAbout(consoles.output, consoles.errors);
    case Mode::kVersion:
      ShowVersion(consoles.output);
      return FinishAbout(consoles.output, consoles.errors);
    case Mode::kUsageError:
      Diagnostics(consoles.errors, false).UsageError(options.error);
      return kUsageErrorStatus;
    default:
      break;
  }
  Console nowhere = Console::Nowhere();
  Console& console = options.quiet ? nowhere : consoles.output;
  Diagnostics diagnostics(consoles.errors, consoles.errors_join_output && !options.quiet);
  for (const std::string& directory : options.directories) {
    const IoStatus entered = fs.ChangeDirectory(directory);
    if (!entered.ok()) {
      diagnostics.CannotEnter(directory, entered.host_error);
      return static_cast<int>(DosCode::kPathNotFound);
    }
  }
  const char* welcome_path = options.first_operand < argc ? argv[options.first_operand] : nullptr;

  std::optional<IoFailure> failure;
  try {
    int status = 0;
    switch (options.mode) {
      // The modes that only read report what they find themselves; only the heap
      // running out ends them here.
      case Mode::kCheck:
        status = RunCheckMode(console, fs, today(), options.welcome);
        break;
      case Mode::kCalendar:
        status = RunCalendarMode(console, diagnostics, fs, today(), options.year);
        break;
      case Mode::kPreview:
        status = RunPreviewMode(console, fs, today(), options.runs,
                                consoles.output_is_utf8 != nullptr && consoles.output_is_utf8());
        break;
      default:
        status = Rotate(welcome_path, console, diagnostics, fs, today);
        break;
    }
    console.RestoreColours();
    return status;
  } catch (const IoFailure& failed) {
    failure = failed;
  } catch (const std::bad_alloc&) {
    // Not a file operation, but it ends the run the same way, with the DOS code for an
    // exhausted heap, instead of an abort; the list is whole, as after any failure.
    failure = IoFailure{DosCode::kHeapOverflow, Location{FileRole::kNone, FileOp::kNone}, 0, "", ""};
  }
  // The report follows the console lines so far, in the terminal's normal colours.
  console.RestoreColours();
  console.Write(RuntimeErrorReport(*failure));
  diagnostics.Failure(*failure);
  return static_cast<int>(failure->code);
}
