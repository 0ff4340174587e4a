// The run sequence: every path through it ends the run; nothing waits or asks.
#include "app/run_sequence.h"

#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/diagnostics.h"
#include "app/help_text.h"
#include "app/options.h"
#include "app/read_only_modes.h"
#include "rotation/finding.h"
#include "rotation/install_next_screen.h"
#include "rotation/refusals.h"
#include "rotation/screen_list.h"
#include "support/checked_io.h"
#include "support/host_names.h"
#include "support/path_form.h"
#if KESTRAVO_GALLERY
#include "support/companion_program.h"
#endif

namespace {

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

// What made the marked entry's screen impossible to open, where the entry itself shows it:
// an empty entry, a list saved with LF line ends (one entry of all its lines), blanks at
// the end of the name. Added to the reason, with what mends it.
void ExplainScreenNotOpened(FileSystem& fs, const RunProgress& progress, IoFailure& failure) {
  const std::string list = "list '" + VisibleOnTerminal(progress.list_name) + "'";
  std::string why;
  if (failure.name.empty()) {
    why = "entry " + std::to_string(progress.entry) + " of " + list + " is empty: delete the empty line";
  } else if (failure.name.find('\n') != std::string::npos) {
    why = "the entry holds line feeds: the lines of " + list +
          " end with LF alone (saved by a Unix editor), so the run read them as one entry; give it CR LF line "
          "ends: " +
          CrLfRecipe(progress.list_name);
  } else {
    why = BlankEndNote(fs, failure.name);
  }
  if (!why.empty()) failure.reason = FailureReason(failure) + "; " + why;
}

// What a mode that works on the board is given, as the run's steps before it leave it.
struct BoardRun {
  const Options& options;
  const RunConsoles& consoles;
  Console& console;  // the output console, or nowhere when quiet
  Diagnostics& diagnostics;
  FileSystem& fs;
  const std::function<Date()>& today;
  Clock& clock;
  const std::string& reached;  // the current directory as reached from the starting one
  const char* welcome_path;    // null when the command line has none
};

bool OutputIsUtf8(const RunConsoles& consoles) {
  return consoles.output_is_utf8 != nullptr && consoles.output_is_utf8();
}

int Rotate(const BoardRun& run) {
  Console& console = run.console;
  Diagnostics& diagnostics = run.diagnostics;
  FileSystem& fs = run.fs;
  SetUpConsole(console);
  ShowBanner(console);
  const std::string welcome = run.welcome_path != nullptr ? run.welcome_path : "";
  RunProgress progress;
  // Files rewritten in place are told of whether or not the run goes on to succeed.
  const auto tell_rewrites = [&] {
    for (const std::string& name : progress.rewritten_in_place) diagnostics.RewrittenInPlace(name);
  };
  RunEnd end;
  try {
    end = InstallNextScreen(fs, console, run.today, run.clock, run.welcome_path != nullptr ? &welcome : nullptr,
                            progress);
  } catch (IoFailure& failure) {
    tell_rewrites();
    if (failure.location.role == kScreenOpen.role && failure.location.op == kScreenOpen.op) {
      ExplainScreenNotOpened(fs, progress, failure);
    }
    throw;
  }
  tell_rewrites();
  if (!progress.schedule_unfound_reason.empty())
    diagnostics.NotFoundAsDos(kScheduleName, progress.schedule_unfound_reason);
  if (progress.schedule_lf_line_ends) diagnostics.ScheduleHasLfLineEnds(progress.schedule_name);
  switch (end) {
    case RunEnd::kMissingList:
      diagnostics.MissingList(progress.list_name, progress.list_refusal, progress.list_unfound_reason);
      break;
    case RunEnd::kMissingParameter: diagnostics.MissingParameter(); break;
    case RunEnd::kInstalled: break;
  }
  return 0;
}

int Check(const BoardRun& run) {
  // Quiet, the check still shows what is wrong: that is what a cron job mails.
  return RunCheckMode(run.consoles.output, run.fs, run.today(), run.options.welcome, run.reached,
                      OutputIsUtf8(run.consoles), run.options.quiet);
}

int Calendar(const BoardRun& run) {
  return RunCalendarMode(run.console, run.diagnostics, run.fs, run.today(), run.options.year);
}

int Preview(const BoardRun& run) {
  return RunPreviewMode(run.consoles.output, run.fs, run.today(), run.options.runs, OutputIsUtf8(run.consoles),
                        run.options.quiet, run.consoles.wait_for_next_screen);
}

// --gallery: the gallery is a program of its own, kestravo-gallery, so that its libraries
// are loaded by it alone; it is started in this process's place, in the directory the -C
// options lead to, and its status is the run's. Returns only when it cannot be started.
int StartGallery(const BoardRun& run) {
#if KESTRAVO_GALLERY
  constexpr const char* kGalleryProgram = "kestravo-gallery";
  std::vector<std::string> args{kGalleryProgram};
  if (run.options.quiet) args.emplace_back("--quiet");
  args.push_back(std::to_string(run.options.year));
  args.push_back(run.options.gallery_directory);
  run.consoles.output.Flush();
  const std::string why = StartCompanion(kGalleryProgram, {KESTRAVO_GALLERY_DIRECTORIES}, args);
  run.diagnostics.Unavailable("cannot start the gallery", why + " (the package kestravo-gallery installs it)");
#else
  run.diagnostics.Unavailable("option '--gallery' is not in this build", "it was built without libansilove");
#endif
  return kUsageErrorStatus;
}

int AnswerHelp(const Options&, const RunConsoles& consoles) {
  ShowHelp(consoles.output);
  return FinishAbout(consoles.output, consoles.errors);
}

int AnswerVersion(const Options&, const RunConsoles& consoles) {
  ShowVersion(consoles.output);
  return FinishAbout(consoles.output, consoles.errors);
}

int AnswerUsageError(const Options& options, const RunConsoles& consoles) {
  Diagnostics(consoles.errors, false).UsageError(options.error);
  return kUsageErrorStatus;
}

// The mode's own part of the run: exactly one of the two is set. Help, the version and a
// usage error are answered from the command line alone, before any -C directory is
// entered; the other modes work on the board and may throw IoFailure.
struct ModeStep {
  int (*from_command_line)(const Options&, const RunConsoles&) = nullptr;
  int (*on_board)(const BoardRun&) = nullptr;
};

ModeStep StepOf(Mode mode) {
  switch (mode) {
    case Mode::kHelp: return {.from_command_line = AnswerHelp};
    case Mode::kVersion: return {.from_command_line = AnswerVersion};
    case Mode::kUsageError: return {.from_command_line = AnswerUsageError};
    // The modes that only read report what they find themselves; only the heap running
    // out ends them with the run's failure report.
    case Mode::kCheck: return {.on_board = Check};
    case Mode::kCalendar: return {.on_board = Calendar};
    case Mode::kPreview: return {.on_board = Preview};
    case Mode::kGallery: return {.on_board = StartGallery};
    default: return {.on_board = Rotate};
  }
}

// Enters the -C directories in turn, adding each to `reached`; false, after its
// diagnostic, at the first that cannot be entered.
bool EnterDirectories(FileSystem& fs, const std::vector<std::string>& directories, Diagnostics& diagnostics,
                      std::string& reached) {
  for (const std::string& directory : directories) {
    const IoStatus entered = fs.ChangeDirectory(directory);
    if (!entered.ok()) {
      diagnostics.CannotEnter(directory, entered);
      return false;
    }
    reached = JoinPath(reached, directory, HostPathForm());
  }
  return true;
}

// The end of a run that `failure` stopped: its report, its diagnostic, and its DOS code
// as the exit status.
int EndWithFailure(Console& console, Diagnostics& diagnostics, IoFailure failure) {
  // The board's directory is named by its full path, not as ".", which says nothing of
  // where -C led.
  if (failure.location.role == FileRole::kDirectory && failure.name == ".") {
    if (std::string here = CurrentDirectoryPath(); !here.empty()) failure.name = std::move(here);
  }
  // The report follows the console lines so far, in the terminal's normal colours.
  console.RestoreColours();
  console.Write(RuntimeErrorReport(failure));
  diagnostics.Failure(failure);
  return static_cast<int>(failure.code);
}

}  // namespace

int RunKestravo(int argc, const char* const* argv, const RunConsoles& consoles, FileSystem& fs,
                const std::function<Date()>& today, Clock& clock) {
  const Options options = ParseOptions(argc, argv);
  const ModeStep step = StepOf(options.mode);
  if (step.from_command_line != nullptr) return step.from_command_line(options, consoles);
  Console nowhere = Console::Nowhere();
  Console& console = options.quiet ? nowhere : consoles.output;
  Diagnostics diagnostics(consoles.errors, [&consoles, quiet = options.quiet] {
    return !quiet && consoles.errors_join_output && consoles.errors_join_output();
  });
  // Said first: the run goes on without them, perhaps in another directory than meant.
  diagnostics.UnusedArguments(options.unused);
  std::string reached;
  if (!EnterDirectories(fs, options.directories, diagnostics, reached)) return static_cast<int>(DosCode::kPathNotFound);
  const char* welcome_path = options.first_operand < argc ? argv[options.first_operand] : nullptr;
  const BoardRun run{options, consoles, console, diagnostics, fs, today, clock, reached, welcome_path};

  std::optional<IoFailure> failure;
  try {
    const int status = step.on_board(run);
    console.RestoreColours();
    return status;
  } catch (const IoFailure& failed) {
    failure = failed;
  } catch (const std::bad_alloc&) {
    // Not a file operation, but it ends the run the same way, with the DOS code for an
    // exhausted heap, instead of an abort; the list is whole, as after any failure.
    failure = IoFailure{DosCode::kHeapOverflow, Location{FileRole::kNone, FileOp::kNone}, 0, "", ""};
  }
  return EndWithFailure(console, diagnostics, *failure);
}
