// The run sequence: every path through it ends the run; nothing waits or asks.
#include "app/run_sequence.h"

#include <chrono>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>

#include "app/diagnostics.h"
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

void ShowHelp(Console& console) {
  console.Write(
      "Usage: kestravo [OPTION]... WELCOME-SCREEN\n"
      "  or:  kestravo [OPTION]... --check [WELCOME-SCREEN]\n"
      "  or:  kestravo [OPTION]... --calendar [YEAR]\n"
      "  or:  kestravo [OPTION]... --preview [N]\n"
      "Installs the next screen of the screen list as the BBS welcome screen.\n"
      "WELCOME-SCREEN is the full path and file name of the welcome screen; it is\n"
      "created, or overwritten, with a copy of the screen file that is next in turn.\n"
      "\n"
      "Files, in the current directory (or the -C directory):\n"
      "  SCREENS.LST   the screen list: one screen file per line, CR LF line ends;\n"
      "                the entry installed last starts with the marker byte 0x10\n"
      "  SCREENS.PCK   the date schedule (optional): lines such as\n"
      "                12-20 XMAS.LST 12-31 choose another list in a date window\n"
      "\n"
      "Options:\n"
      "  -C, --directory=DIR  change to DIR first, where the screen lists are\n"
      "  -q, --quiet          nothing on standard output; failures still go to\n"
      "                       standard error\n"
      "  --check              check the schedule, the lists it uses, their screens and\n"
      "                       WELCOME-SCREEN's place, and say what the next run does\n"
      "  --calendar           show YEAR (this year) with the list each date uses\n"
      "  --preview            show the screens the next N runs (1) would install\n"
      "                       (these three only read: no file is changed)\n"
      "  -h, --help           show this help and exit\n"
      "  -V, --version        show the version and exit\n"
      "  --                   end of the options: the next argument is the\n"
      "                       welcome screen even when it starts with '-'\n"
      "\n"
      "Exit status:\n"
      "  0    the screen was installed, or a usage message was shown\n"
      "  1    a usage error (unknown option, bad YEAR or N); for --check and\n"
      "       --preview: a problem found that makes a run fail\n"
      "  2    file not found           3    path not found (also: -C failed)\n"
      "  4    too many open files      5    access denied\n"
      "  100  disk read error          101  disk write error\n"
      "  103, 104, 105  file not open, not open for input, not open for output\n"
      "  203  out of memory\n"
      "\n"
      "See kestravo(1) for the list, the date schedule and the failure report.\n");
}

void ShowVersion(Console& console) {
  console.Write("kestravo " KESTRAVO_VERSION "\n"
                "KESTRAVO welcome screen rotator for BBS sysops, by the kestravo developers.\n");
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
void RefuseOwnFiles(FileSystem& fs, const std::string& welcome_path, const std::string& list_name) {
  const Location where{FileRole::kWelcome, FileOp::kOpenForWriting};
  if (fs.SameFile(welcome_path, list_name)) Refuse(where, welcome_path, "it is the screen list " + list_name);
  if (fs.SameFile(welcome_path, kScheduleName)) Refuse(where, welcome_path, "it is the date schedule SCREENS.PCK");
}

// `welcome_path` is null when the command line has none.
int Rotate(const char* welcome_path, Console& console, Diagnostics& diagnostics, FileSystem& fs,
           const std::function<Date()>& today) {
  SetUpConsole(console);
  ShowBanner(console);
  std::string unfound_schedule;
  std::string list_name = SelectListFile(fs, console, today, &unfound_schedule);
  if (!unfound_schedule.empty()) diagnostics.NotFoundAsDos(kScheduleName, unfound_schedule);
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
  RefuseOwnFiles(fs, welcome_path, list_name);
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
      return 0;
    case Mode::kVersion:
      ShowVersion(consoles.output);
      return 0;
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
