// The next-run sentence of --check: the run itself, rehearsed in memory, told in words.
#include "inspect/next_run.h"

#include <vector>

#include "inspect/preview.h"
#include "rotation/date_schedule.h"
#include "rotation/finding.h"
#include "rotation/refusals.h"

// Rehearses a single run and words its ending, testing the endings in turn: no list, no parameter,
// a failure before the list was rotated, and otherwise a rotated list, with or without a later
// failure. The schedule note is added to whichever sentence results.
std::string DescribeNextRun(FileSystem& fs, const Date& today, const std::string* welcome_path, bool has_schedule,
                            std::size_t schedule_line) {
  PreviewOptions options;
  options.welcome_path = welcome_path;
  // The sentence names the screen but quotes none of its bytes, so the rehearsal need not hold
  // them.
  options.keep_screen = false;
  // A count of 1 gives exactly one element, because PreviewRuns stores a run before it decides
  // whether to stop; front() relies on that.
  const PreviewRun run = PreviewRuns(fs, today, 1, options).front();
  std::string out;
  if (run.list_missing) {
    out = run.list_name.empty()
              ? std::string("the chosen list name is empty")
              : std::string("'").append(VisibleOnTerminal(run.list_name)).append("' cannot be opened");
    out.append(", so the run shows \"").append(kMissingListMessage).append("\" and installs nothing");
  } else if (run.parameter_missing) {
    out = std::string("the run shows \"") + kMissingParameterMessage + "\" and changes nothing";
  } else if (run.failure && !run.rotated) {
    // Nothing was rotated, so there is no entry to name; the sentence opens with what failed
    // instead, and roles other than directory and schedule fall to the list.
    const FileRole role = run.failure->location.role;
    out = (role == FileRole::kDirectory  ? std::string("the board's directory")
           : role == FileRole::kSchedule ? std::string(kScheduleName)
                                         : VisibleOnTerminal(run.list_name)) +
          ": the run ends with " + FailureText(*run.failure) + " and installs nothing";
  } else {
    out = VisibleOnTerminal(run.list_name) + " entry " + std::to_string(run.entry) + " -> " +
          VisibleOnTerminal(run.screen_name);
    // The list has already moved on here, so the entry is told first and the failure follows it.
    if (run.failure) {
      const Location where = run.failure->location;
      out += where.role != FileRole::kScreen       ? ", then the run ends with "
             : where.op == FileOp::kOpenForReading ? ", which cannot be opened: the run ends with "
                                                   : ", which cannot be read: the run ends with ";
      out += FailureText(*run.failure);
    }
  }
  const std::string date = DateText(today);
  if (has_schedule) {
    out += schedule_line != 0
               ? " (SCREENS.PCK line " + std::to_string(schedule_line) + " chooses the list on " + date + ")"
               : " (no SCREENS.PCK line matches " + date + ")";
  }
  return out;
}
