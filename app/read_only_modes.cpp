// The three read-only modes at the program's edge: they gather what rotation/ finds and
// print it for the sysop. The finding lines have the form compilers use, so that editors
// and the sysop's eyes can jump to FILE:LINE.
#include "app/read_only_modes.h"

#include <algorithm>

#include "rotation/calendar.h"
#include "rotation/check.h"
#include "rotation/date_schedule.h"
#include "rotation/preview.h"
#include "rotation/schedule_analysis.h"
#include "support/cp437.h"
#include "support/dos_text_file.h"

namespace {

std::string Counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void WriteFinding(Console& console, const Finding& finding) {
  console.SetTextColour(Colour::kWhite);
  std::string where = finding.file;
  if (finding.line > 0) where.append(":").append(std::to_string(finding.line));
  console.Write(where + ": ");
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

}  // namespace

int RunCheckMode(Console& console, FileSystem& fs, const Date& today, const std::optional<std::string>& welcome_path) {
  const CheckReport report = CheckAll(fs, today, welcome_path);
  std::size_t errors = 0, warnings = 0;
  for (const Finding& finding : report.findings) {
    WriteFinding(console, finding);
    errors += finding.severity == Severity::kError;
    warnings += finding.severity == Severity::kWarning;
  }
  console.SetTextColour(Colour::kLightGrey);
  console.Write(errors + warnings == 0 ? std::string("no problems found")
                                       : Counted(errors, "error", "errors") + ", " + Counted(warnings, "warning", "warnings"));
  console.EndLine();
  console.Write("next run: " + report.next_run);
  console.EndLine();
  console.RestoreColours();
  return errors > 0 ? 1 : 0;
}

int RunCalendarMode(Console& console, Diagnostics& diagnostics, FileSystem& fs, const Date& today, int year) {
  ScheduleText schedule;
  std::string without;
  if (const std::string schedule_name = FindSchedule(fs); !schedule_name.empty()) {
    try {
      DosTextFile file(fs, FileRole::kSchedule, schedule_name);
      file.OpenForReading();
      schedule = ReadScheduleText(file);
      file.Close();
    } catch (const IoFailure& failure) {
      console.Write(std::string(kScheduleName) + ": the schedule cannot be read: runs end with " + FailureText(failure));
      console.EndLine();
      diagnostics.Failure(failure);
      return static_cast<int>(failure.code);
    }
  } else {
    int handle = -1;
    const IoStatus status = fs.OpenForReading(kScheduleName, &handle);
    if (status.ok()) fs.Close(handle);
    const bool absent = status.code == DosCode::kFileNotFound || status.code == DosCode::kPathNotFound;
    without = absent ? "There is no SCREENS.PCK, so every date uses SCREENS.LST."
                     : "SCREENS.PCK cannot be opened (" + CodeMeaning(status) +
                           "), so runs take it for absent and every date uses SCREENS.LST.";
  }
  CalendarYear calendar = MakeCalendarYear(year != 0 ? year : today.year, schedule);
  calendar.without_schedule = without;
  WriteCalendar(console, calendar, today);
  return 0;
}

int RunPreviewMode(Console& console, FileSystem& fs, const Date& today, std::size_t count, bool utf8) {
  // The first run tells which list today's runs rotate, and so how many turns it has.
  const std::vector<PreviewRun> first = PreviewRuns(fs, today, 1);
  const std::size_t asked = count;
  if (!first.front().list_missing && !(first.front().failure && first.front().entry == 0)) {
    count = std::min(count, std::max<std::size_t>(1, ListLength(fs, first.front().list_name)));
  }
  // Asked for more runs than the list has entries, one more is rehearsed, to tell the
  // sysop that it starts the round again.
  const bool beyond = asked > count;
  const std::vector<PreviewRun> runs = count == 1 && !beyond ? first : PreviewRuns(fs, today, count + beyond);
  int status = 0;
  for (std::size_t i = 0; i < std::min(runs.size(), count); ++i) {
    const PreviewRun& run = runs[i];
    const std::string of = " (run " + std::to_string(i + 1) + " of " + std::to_string(count) + ") <==";
    console.SetTextColour(Colour::kLightCyan);
    console.Write("==> ");
    if (run.list_missing || (run.failure && run.entry == 0)) {
      if (run.list_missing && run.list_name.empty()) {
        console.Write("the chosen list name is empty");
      } else {
        console.Write("'");
        console.Write(VisibleOnTerminal(run.list_name));
        console.Write(run.list_missing ? "' cannot be opened" : "'");
      }
      console.Write(run.list_missing ? std::string(": the run shows \"SCREENS.LST not in current directory\"")
                                     : ": the run ends with " + FailureText(*run.failure));
      console.Write(" and installs nothing" + of);
      console.EndLine();
      status = 1;
      break;
    }
    console.Write(VisibleOnTerminal(run.list_name));
    console.Write(" entry " + std::to_string(run.entry) + ": ");
    if (run.screen_name.empty()) {
      console.Write("(an empty entry)");
    } else {
      console.Write(VisibleOnTerminal(run.screen_name));
    }
    console.Write(of);
    console.EndLine();
    console.RestoreColours();
    if (run.failure) {
      console.Write("(the screen cannot be opened: the run ends with " + FailureText(*run.failure) +
                    " and the welcome screen stays as it was)");
      console.EndLine();
      status = 1;
      continue;
    }
    // The screen as a caller gets it, escape sequences and all (the headers around it,
    // text for the sysop, show control bytes in names visibly wherever they go); then the terminal's
    // colours are set back if the screen may have changed them, and the next header
    // starts on a line of its own.
    console.WriteArt(utf8 ? Cp437ToUtf8(run.screen) : run.screen);
    console.EndArt();
    if (!run.screen.empty() && run.screen.back() != '\n') console.EndLine();
  }
  if (status == 0 && beyond && runs.size() > count && runs[count].entry == runs.front().entry) {
    console.Write("(run " + std::to_string(count + 1) + " would repeat run 1: ");
    console.Write(VisibleOnTerminal(runs.front().list_name));
    console.Write(" has " + Counted(count, "entry", "entries") + ")");
    console.EndLine();
  }
  console.RestoreColours();
  return status;
}
