// The check of the welcome path, the one file a run writes that the sysop names on the
// command line: whether runs may write it, and whether the BBS will show what they write.
#include "inspect/welcome_check.h"

#include <algorithm>
#include <string_view>

#include "rotation/date_schedule.h"
#include "rotation/refusals.h"
#include "support/mode_files.h"
#include "support/path_form.h"

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// WELCOME1.ANS or WELCOME.0 beside WELCOME.ANS, in any case: the names under which BBS
// packages look for several welcome screens to pick from.
bool IsNumberedSibling(const std::string& welcome, const std::string& name) {
  const auto dot = welcome.rfind('.');
  const std::string stem = dot == std::string::npos ? welcome : welcome.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : welcome.substr(dot);
  if (name.size() <= stem.size() || !SameLetters(std::string_view(name).substr(0, stem.size()), stem)) return false;
  const std::string_view rest = std::string_view(name).substr(stem.size());
  if (rest.size() > 1 && rest[0] == '.' && AllDigits(rest.substr(1))) return true;
  if (rest.size() <= extension.size()) return false;
  return SameLetters(rest.substr(rest.size() - extension.size()), extension) &&
         AllDigits(rest.substr(0, rest.size() - extension.size()));
}

void AddFinding(std::vector<Finding>& out, const std::string& file, Severity severity, std::string text) {
  out.push_back(Finding{file, 0, severity, std::move(text), Verdict::kOther});
}

// The welcome path is one of the run's other files, which runs refuse to write over.
void CheckNotOwnFile(FileSystem& fs, const std::string& path, const std::vector<std::string>& named_lists,
                     std::vector<Finding>& out) {
  const ScheduleFound schedule = FindSchedule(fs);
  if (const std::string why = WelcomeIsOwnFile(fs, FindWelcome(fs, path), kDefaultList, named_lists, schedule.name,
                                               KnownFiles{std::nullopt, schedule.Absent()});
      !why.empty()) {
    AddFinding(out, path, Severity::kError,
               "the welcome screen may not be this file (" + VisibleOnTerminal(why) +
                   "): runs refuse to write over it and end with " + RefusalReport(kWelcomeOpen) +
                   " before rotating; give the path of the welcome screen the BBS shows");
  }
}

// Whether runs can put a new version of the welcome screen in its place, or at least
// rewrite it in place.
void CheckWritable(FileSystem& fs, const std::string& path, std::vector<Finding>& out) {
  const ModeFiles::ReplaceCheck rewrite = CheckReplaceable(fs, path);
  if (KindOf(fs, path) == FileKind::kFifo) {
    // Writing a pipe that no program has open for reading fails at once.
    AddFinding(out, path, Severity::kError,
               "the welcome screen is a named pipe (FIFO): runs end with " +
                   ReportOf(DosCode::kAccessDenied, kWelcomeOpen) +
                   " and leave the list's marker where it is, unless a program has it open for reading just then; "
                   "give the path of the welcome screen file");
  } else if (const IoStatus status = rewrite.status; !status.ok()) {
    const bool no_directory = status.code == DosCode::kPathNotFound;
    const std::string what = no_directory ? "the welcome screen's directory does not exist"
                                          : "the welcome screen cannot be written (" + FailureReason(status) + ")";
    AddFinding(out, path, Severity::kError,
               what + ": runs end with " + ReportOf(status.code, kWelcomeOpen) +
                   " without installing a screen, and leave the list's marker where it is; " +
                   (no_directory ? "create the directory or correct the path" : "let the user the runs use write it"));
  } else if (const IoStatus held = fs.WaitUntilReplaceable(path); !held.ok()) {
    AddFinding(out, path, Severity::kError,
               "another program holds the welcome screen open so that runs can neither replace it nor rewrite it (" +
                   FailureReason(held) + "): while it does, runs end with " + ReportOf(held.code, kWelcomeOpen) +
                   " before moving the list's marker; let that program share the file for writing, or close it "
                   "between callers");
  } else if (rewrite.in_place && rewrite.directory_error != 0) {
    AddFinding(out, path, Severity::kWarning,
               "the welcome screen's directory does not let runs put a new version of it in its place (" +
                   NewVersionRefusal(rewrite.directory_error) +
                   "), so they rewrite it in place: a caller who logs on during a run can be shown part of a screen, "
                   "and a full disk leaves it cut short; let the user the runs use write the directory");
  }
}

// The numbered screens beside the welcome screen, in name order.
void CheckNumberedSiblings(FileSystem& fs, const std::string& path, std::vector<Finding>& out) {
  const PathForm form = HostPathForm();
  const std::string dir = DirectoryPart(path, form);
  const std::string base = LastPart(path, form);
  std::vector<std::string> names;
  if (base.empty() || !fs.ListDirectory(dir, &names).ok()) return;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!IsNumberedSibling(base, name)) continue;
    AddFinding(out, dir == "." ? name : JoinPath(dir, name, form), Severity::kWarning,
               "a numbered screen beside the welcome screen: BBS packages that pick one of WELCOME1, WELCOME2... or "
               "WELCOME.0, WELCOME.1... at random may show it instead of the one kestravo installs; remove or rename "
               "it");
  }
}

}  // namespace

std::vector<Finding> CheckWelcomePath(FileSystem& fs, const std::string& path,
                                      const std::vector<std::string>& named_lists) {
  std::vector<Finding> out;
  if (path.empty()) {
    AddFinding(out, "''", Severity::kError,
               std::string("the welcome path is empty: runs show \"") + kMissingParameterMessage +
                   "\" and change nothing; give the full path and file name of the BBS's welcome screen");
    return out;
  }
  CheckNotOwnFile(fs, path, named_lists, out);
  CheckWritable(fs, path, out);
  CheckNumberedSiblings(fs, path, out);
  return out;
}
