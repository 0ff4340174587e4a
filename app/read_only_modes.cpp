// The three read-only modes at the program's edge: they gather what rotation/ finds and
// print it for the sysop. The finding lines have the form compilers use, so that editors
// and the sysop's eyes can jump to FILE:LINE.
#include "app/read_only_modes.h"

#include <algorithm>

#include "inspect/calendar.h"
#include "inspect/check.h"
#include "inspect/preview.h"
#include "inspect/schedule_analysis.h"
#include "inspect/screen_credit.h"
#include "rotation/date_schedule.h"
#include "rotation/refusals.h"
#include "rotation/schedule_file.h"
#include "support/cp437.h"
#include "support/dos_text_file.h"
#include "support/host_names.h"
#include "support/path_form.h"

namespace {

std::string Counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// FILE:LINE: as compilers write it, so that editors take every finding for an entry of
// their error list: a finding about a whole file, or a missing one, points at its line 1.
void WriteFinding(Console& console, const Finding& finding, const std::string& directory) {
  console.SetTextColour(Colour::kWhite);
  // "''" stands for an empty welcome path, which no directory leads to.
  const bool no_path = finding.file.empty() || finding.file == "''";
  std::string where = no_path ? finding.file : JoinPath(directory, finding.file, HostPathForm());
  // The board's directory itself ("./") by its full path, wherever -C led.
  if (finding.file == "./") {
    if (const std::string here = CurrentDirectoryPath(); !here.empty()) where = here;
  }
  where.append(":").append(std::to_string(finding.line > 0 ? finding.line : 1)).append(": ");
  console.Write(where);
  switch (finding.severity) {
    case Severity::kError:
      console.SetTextColour(Colour::kLightRed);
      console.Write("error:");
      break;
    case Severity::kWarning:
      console.SetTextColour(Colour::kYellow);
      console.Write("warning:");
      break;
    case Severity::kNote:
      console.SetTextColour(Colour::kLightCyan);
      console.Write("note:");
      break;
  }
  console.SetTextColour(Colour::kLightGrey);
  console.Write(" " + finding.text);
  console.EndLine();
}

// "==> SCREENS.LST entry 2: NIGHT.ANS (run 1 of 3) <==", with the screen's `credit`
// after its name when it has one, or how the run ends before it installs anything.
void WritePreviewHeader(Console& console, const PreviewRun& run, std::size_t count, const std::string& credit) {
  const std::string of = " (run " + std::to_string(run.number) + " of " + std::to_string(count) + ") <==";
  console.SetTextColour(Colour::kLightCyan);
  console.Write("==> ");
  if (run.EndedBeforeRotating()) {
    if (run.list_missing && run.list_name.empty()) {
      console.Write("the chosen list name is empty");
    } else if (!run.list_missing && run.failure->location.role == FileRole::kDirectory) {
      console.Write("the board's directory");
    } else if (!run.list_missing && run.list_name.empty()) {
      console.Write("'");
      console.Write(kScheduleName);
      console.Write("'");
    } else {
      console.Write("'");
      console.Write(VisibleOnTerminal(run.list_name));
      console.Write(run.list_missing ? "' cannot be opened" : "'");
    }
    console.Write(run.list_missing ? std::string(": the run shows \"") + kMissingListMessage + "\""
                                   : ": the run ends with " + FailureText(*run.failure));
    console.Write(" and installs nothing" + of);
    console.EndLine();
    return;
  }
  console.Write(VisibleOnTerminal(run.list_name));
  console.Write(" entry " + std::to_string(run.entry) + ": ");
  if (run.screen_name.empty()) {
    console.Write("(an empty entry)");
  } else {
    console.Write(VisibleOnTerminal(run.screen_name));
  }
  if (!credit.empty()) console.Write(", " + credit);
  console.Write(of);
  console.EndLine();
  console.RestoreColours();
}

// The screens of a --preview, shown as the rehearsed runs copy them, each under its
// header, and what the runs would do.
class PreviewShow {
 public:
  PreviewShow(Console& console, FileSystem& fs, std::size_t asked, bool utf8, bool quiet,
              bool (*wait_for_next)(std::string_view))
      : console_(console),
        fs_(fs),
        asked_(asked),
        count_(asked),
        utf8_(utf8),
        quiet_(quiet),
        wait_for_next_(wait_for_next) {}

  // A piece of the screen that `run` copies.
  void ShowPiece(const PreviewRun& run, std::string_view piece) {
    HoldToList(run);
    if (run.number > count_ || stopped_) return;
    if (headed_ != run.number) WriteHeader(run);
    if (piece.empty() || stopped_) return;
    console_.WriteArt(utf8_ ? Cp437ToUtf8(piece) : std::string(piece));
    last_ = piece.back();
    if (console_.Pending().size() >= kFlushAt) console_.Flush();
  }

  // How `run` ends, once its screen is through.
  void EndRun(const PreviewRun& run) {
    HoldToList(run);
    if (run.number > count_ || stopped_) return;
    // Quiet, only a run that would fail is shown, with its header.
    const bool fails = run.failure || run.EndedBeforeRotating();
    if (quiet_ && !fails) return;
    if (headed_ != run.number) WriteHeader(run);
    if (stopped_) return;
    if (run.EndedBeforeRotating()) {
      status_ = 1;
      return;
    }
    if (run.failure) {
      console_.Write("(the screen cannot be opened: the run ends with " + FailureText(*run.failure) +
                     " and the welcome screen stays as it was)");
      console_.EndLine();
      status_ = 1;
    } else if (!quiet_) {
      // The terminal's colours are set back if the screen may have changed them, and the
      // next header starts on a line of its own.
      const bool reset = console_.EndArt();
      if (last_ != '\n') {
        console_.EndLine();
      } else {
        mid_line_ = reset;
      }
    }
  }

  // After all of `runs` (the rehearsed ones): the line that tells the sysop that the run
  // after the list's last entry starts the round again, when it was asked for.
  void TellOfRepeat(const std::vector<PreviewRun>& runs) {
    if (!quiet_ && !stopped_ && status_ == 0 && asked_ > count_ && runs.size() > count_ &&
        runs[count_].entry == runs.front().entry) {
      BeginLine();
      console_.Write("(run " + std::to_string(count_ + 1) + " would repeat run 1: ");
      console_.Write(VisibleOnTerminal(runs.front().list_name));
      console_.Write(" has " + Counted(count_, "entry", "entries") + ")");
      console_.EndLine();
    }
  }

  // 1 when one of the runs shown would fail, else 0.
  int status() const { return status_; }

 private:
  // The screens are shown as the rehearsed runs copy them, piece by piece, so that a
  // screen of any size passes through in bounded memory.
  static constexpr std::size_t kFlushAt = 1 << 20;

  void BeginLine() {
    if (mid_line_) console_.EndLine();
    mid_line_ = false;
  }

  // The first run tells which list today's runs rotate, and so how many turns it has.
  void HoldToList(const PreviewRun& run) {
    if (run.number == 1 && !run.EndedBeforeRotating()) {
      count_ = std::min(asked_, std::max<std::size_t>(1, run.list_length));
    }
  }

  void WriteHeader(const PreviewRun& run) {
    BeginLine();
    // On a terminal the next screen would wipe this one (most begin by clearing it): the
    // sysop says when to go on, as with a pager.
    if (headed_ != 0 && wait_for_next_ != nullptr) {
      console_.Flush();
      stopped_ = !wait_for_next_("-- Enter: run " + std::to_string(run.number) + " of " + std::to_string(count_) +
                                 "; q and Enter: stop --");
      if (stopped_) return;
    }
    headed_ = run.number;
    last_ = '\n';
    std::string credit;
    // The screen's credit from its SAUCE record, which the run does not copy; a pipe or a
    // device is not read.
    if (!run.EndedBeforeRotating() && !run.failure) {
      if (const std::optional<SauceRecord> record = ReadSauce(fs_, run.screen_name)) {
        credit = ShownCredit(*record, utf8_);
      }
    }
    WritePreviewHeader(console_, run, count_, credit);
  }

  Console& console_;
  FileSystem& fs_;
  const std::size_t asked_;
  std::size_t count_;  // the runs shown: those asked for, held to the length of today's list
  const bool utf8_;
  const bool quiet_;
  bool (*const wait_for_next_)(std::string_view);
  int status_ = 0;
  std::size_t headed_ = 0;  // the run whose header is out
  char last_ = '\n';        // the last byte of its screen so far
  // The output so far ends in the middle of a line (a screen's last line end followed by
  // the sequences that set the terminal back): the next header starts a line first.
  bool mid_line_ = false;
  bool stopped_ = false;  // the sysop asked for no more screens
};

}  // namespace

int RunCheckMode(Console& console, FileSystem& fs, const Date& today, const std::optional<std::string>& welcome_path,
                 const std::string& directory, bool utf8, bool quiet) {
  const CheckReport report = CheckAll(fs, today, welcome_path, utf8);
  std::size_t errors = 0, warnings = 0;
  for (const Finding& finding : report.findings) {
    errors += finding.severity == Severity::kError;
    warnings += finding.severity == Severity::kWarning;
    if (!quiet || finding.severity != Severity::kNote) WriteFinding(console, finding, directory);
  }
  if (quiet) {
    console.RestoreColours();
    return errors > 0 ? 1 : 0;
  }
  console.SetTextColour(Colour::kLightGrey);
  console.Write(errors + warnings == 0
                    ? std::string("no problems found")
                    : Counted(errors, "error", "errors") + ", " + Counted(warnings, "warning", "warnings"));
  console.EndLine();
  console.Write("next run: " + report.next_run);
  console.EndLine();
  console.RestoreColours();
  return errors > 0 ? 1 : 0;
}

int RunCalendarMode(Console& console, Diagnostics& diagnostics, FileSystem& fs, const Date& today, int year) {
  // Whose rights a run has, decided as a run decides it: a calendar of a schedule that
  // runs refuse shows nothing of it.
  BoardRights rights(fs);
  try {
    rights.AdmitCurrentDirectory();
  } catch (const IoFailure& refused) {
    console.Write("the board's directory: runs end with " + FailureText(refused) + " and change nothing");
    console.EndLine();
    diagnostics.Failure(refused);
    return static_cast<int>(refused.code);
  }
  const LoadedSchedule schedule = LoadSchedule(fs, &rights);
  if (schedule.state == LoadedSchedule::State::kUnreadable) {
    console.Write(std::string(kScheduleName) + ": the schedule cannot be read: runs end with " +
                  FailureText(*schedule.failure));
    console.EndLine();
    diagnostics.Failure(*schedule.failure);
    return static_cast<int>(schedule.failure->code);
  }
  const CalendarYear calendar = MakeCalendarYear(year != 0 ? year : today.year, schedule);
  WriteCalendar(console, calendar, today);
  return 0;
}

int RunPreviewMode(Console& console, FileSystem& fs, const Date& today, std::size_t count, bool utf8, bool quiet,
                   bool (*wait_for_next)(std::string_view)) {
  PreviewShow show(console, fs, count, utf8, quiet, wait_for_next);
  // Asked for more runs than the list has entries, one more is rehearsed and not shown,
  // to tell the sysop that it starts the round again.
  PreviewOptions options;
  options.one_round = true;
  options.keep_screen = false;
  if (!quiet) {
    // The screen as a caller gets it, escape sequences and all (the headers around it,
    // text for the sysop, show control bytes in names visibly wherever they go).
    options.screen_pieces = [&](const PreviewRun& run, std::string_view piece) { show.ShowPiece(run, piece); };
  }
  options.after_run = [&](const PreviewRun& run) { show.EndRun(run); };
  const std::vector<PreviewRun> runs = PreviewRuns(fs, today, count, options);
  show.TellOfRepeat(runs);
  console.RestoreColours();
  return show.status();
}
