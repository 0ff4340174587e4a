// The --check of the sysop's files: everything that would make a run fail, skip a turn,
// or show callers something other than what the sysop meant. This file sets the order:
// the schedule and the lists it chooses, then each list (list_check), the screens they
// name (screen_check), the welcome path (welcome_check) and the next run (next_run).
// The findings are given file by file in that order, and within a file by line: a
// file's findings come from several of these steps (a list's screens that are no files
// are found with the screens), each in an order of its own.
#include "inspect/check.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "inspect/hidden_text.h"
#include "inspect/list_check.h"
#include "inspect/next_run.h"
#include "inspect/preview.h"
#include "inspect/sauce.h"
#include "inspect/schedule_analysis.h"
#include "inspect/screen_check.h"
#include "inspect/screen_credit.h"
#include "inspect/welcome_check.h"
#include "rotation/date_schedule.h"
#include "rotation/refusals.h"
#include "support/dos_name.h"
#include "support/dos_text_file.h"
#include "support/mode_files.h"
#include "support/user_rights.h"

namespace {

class Checker {
 public:
  Checker(FileSystem& fs, const Date& today, bool utf8) : fs_(fs), today_(today), utf8_(utf8) {}

  void Schedule();
  void Lists(const std::string* welcome_path);
  void Screens();
  void Welcome(const std::string& path);
  std::string NextRun(const std::string* welcome_path);
  /// The findings, file by file in the order the files were visited, each file's by line.
  std::vector<Finding> TakeFindings();

 private:
  void Add(const std::string& file, std::size_t line, Severity severity, std::string text) {
    Keep(Finding{file, line, severity, std::move(text), Verdict::kOther});
  }
  void Keep(Finding finding) {
    Visit(finding.file);
    findings_.push_back(std::move(finding));
  }
  // The file's place in the order of the findings, the next one when it has none yet.
  void Visit(const std::string& file) { file_order_.emplace(file, file_order_.size()); }
  void ScheduleFile(const LoadedSchedule& schedule);
  std::optional<IoFailure> ScanScreen(const std::string& screen);
  void ChosenLists();

  FileSystem& fs_;
  const Date today_;
  const bool utf8_;
  bool has_schedule_ = false;
  std::string schedule_name_;  // as runs find it; "" for none
  ScheduleAnalysis schedule_;
  std::vector<std::string> lists_;                                      // to check, each once, SCREENS.LST first
  std::vector<std::string> named_lists_;                                // every list a schedule line names
  std::map<std::string, std::pair<std::string, std::size_t>> screens_;  // name: first list and entry
  std::vector<Finding> findings_;
  std::map<std::string, std::size_t> file_order_;
};

// What runs make of the schedule file itself.
void Checker::ScheduleFile(const LoadedSchedule& schedule) {
  // Its name, where runs find it only as DOS would, or find none for a DOS name's reason.
  if (!schedule.name.empty() && schedule.name != kScheduleName) {
    Add(kScheduleName, 0, Severity::kNote,
        std::string(kScheduleName) + " is " + VisibleOnTerminal(schedule.name) + " on this disk");
  } else if (!schedule.unfound_reason.empty()) {
    Add(kScheduleName, 0, Severity::kNote,
        VisibleOnTerminal(std::string("'") + kScheduleName + "': " + schedule.unfound_reason));
  } else if (const DosName other = FindAsDos(fs_, kScheduleName);
             schedule.state == LoadedSchedule::State::kAbsent && other.outcome == DosName::Outcome::kFound) {
    Add(other.on_disk, 0, Severity::kWarning,
        "runs take this for the schedule SCREENS.PCK only where SCREENS.LST is missing as written too, so they "
        "take the schedule for absent; rename it SCREENS.PCK");
  }
  switch (schedule.state) {
    case LoadedSchedule::State::kAbsent: return;
    case LoadedSchedule::State::kUnopenable:
      Add(kScheduleName, 0, Severity::kWarning,
          "the schedule cannot be opened (" + FailureReason(schedule.refusal) +
              "), so runs take it for absent and use SCREENS.LST on every date; make it readable or remove it");
      return;
    case LoadedSchedule::State::kUnreadable:
      Add(kScheduleName, 0, Severity::kError,
          "the schedule cannot be read" +
              (schedule.failure->reason.empty() ? "" : " (" + VisibleOnTerminal(schedule.failure->reason) + ")") +
              ": runs end with " + FailureText(*schedule.failure) + " before choosing a list");
      return;
    case LoadedSchedule::State::kReadInPart:
      has_schedule_ = true;
      Add(kScheduleName, schedule.text.lines.size() + 1,
          schedule.failing_dates.any() ? Severity::kError : Severity::kWarning, ReadInPartText(schedule));
      return;
    case LoadedSchedule::State::kRead: break;
  }
  has_schedule_ = true;
  std::optional<IoFailure> failure;
  const std::size_t hidden = BytesHiddenByCtrlZ(fs_, FileRole::kSchedule, schedule.name, &failure);
  if (failure) {
    // Runs stop reading at the Ctrl-Z and never meet it.
    Add(kScheduleName, 0, Severity::kWarning,
        "what follows the schedule's first Ctrl-Z cannot be read (" + FailureReason(*failure) + ")");
  } else if (hidden > 0) {
    Add(kScheduleName, schedule.text.lines.size() + 1, Severity::kWarning,
        std::to_string(hidden) +
            " bytes after a Ctrl-Z (0x1A) are not read, so runs never see the lines there; "
            "take the Ctrl-Z out if they are schedule lines");
  }
}

// The lists the schedule's lines choose, and SCREENS.LST for the dates no line chooses.
void Checker::ChosenLists() {
  for (const ScheduleLine& line : schedule_.lines) {
    if (!line.list_name.empty()) named_lists_.push_back(line.list_name);
  }
  MonthDays taken;
  for (std::size_t i = 0; i < schedule_.lines.size(); ++i) {
    std::string name = schedule_.lines[i].list_name;
    taken |= schedule_.chosen[i];
    if (schedule_.chosen[i].none() || name.empty()) continue;
    if (const std::string note = NoteAsDos(fs_, &name); !note.empty()) {
      Add(kScheduleName, i + 1, Severity::kNote, VisibleOnTerminal(note));
    }
    IoStatus refusal;
    // As a run, which asks this of a list other than SCREENS.LST.
    if (const std::string why = name == kDefaultList ? "" : ListIsNoList(fs_, name, named_lists_, schedule_name_);
        !why.empty()) {
      Add(kScheduleName, i + 1, Severity::kError,
          "the line chooses '" + VisibleOnTerminal(name) + "', which is no screen list (" + VisibleOnTerminal(why) +
              "): runs on the dates it chooses (" + DescribeDates(schedule_.chosen[i]) + ") end with " +
              RefusalReport(kListOpen) + " and install nothing; correct the list's name");
    } else if (!FileExists(fs_, name, &refusal)) {
      Add(kScheduleName, i + 1, Severity::kError,
          "the list '" + VisibleOnTerminal(name) + "' cannot be opened (" + FailureReason(refusal) +
              "), so on the dates this line chooses (" + DescribeDates(schedule_.chosen[i]) + ") runs show \"" +
              kMissingListMessage + "\" and install nothing; create the list or correct its name");
    } else if (std::find(lists_.begin(), lists_.end(), name) == lists_.end()) {
      lists_.push_back(name);
    }
  }
  IoStatus refusal;
  if (FileExists(fs_, lists_.front(), &refusal)) return;
  const MonthDays every_date = MatchedDates(ScheduleLine{1, 1, 12, 31, ""});
  const MonthDays unchosen = every_date & ~taken;
  const std::string reason = FailureReason(refusal);
  if (unchosen.any()) {
    Add(kDefaultList, 0, Severity::kError,
        "the list cannot be opened (" + reason + "), so runs on " +
            (has_schedule_ ? "the dates no schedule line chooses (" + DescribeDates(unchosen) + ")" : "every date") +
            " show \"" + kMissingListMessage + "\" and install nothing; create it with one screen file name per line");
  } else {
    Add(kDefaultList, 0, Severity::kNote,
        "the list cannot be opened (" + reason + "); no run needs it, since the schedule chooses a list on every date");
  }
  lists_.erase(lists_.begin());
}

void Checker::Schedule() {
  Visit(kScheduleName);
  const LoadedSchedule schedule = LoadSchedule(fs_);
  schedule_name_ = schedule.name;
  std::string default_list = kDefaultList;
  if (const std::string note = NoteAsDos(fs_, &default_list); !note.empty()) {
    Add(kDefaultList, 0, Severity::kNote, VisibleOnTerminal(note));
  }
  lists_.push_back(default_list);
  ScheduleFile(schedule);
  schedule_ = AnalyseSchedule(schedule.text);
  for (const Finding& finding : schedule_.findings) Keep(finding);
  ChosenLists();
}

void Checker::Lists(const std::string* welcome_path) {
  std::vector<FileIdentity> checked;
  BoardRights rights(fs_);
  for (const std::string& name : lists_) {
    Visit(name);
    // A list that runs on other dates rotate and that the decision of rights refuses
    // (another user's): those runs end at its open, and nothing of it is read here.
    int handle = -1;
    if (RightsOf(fs_).MayActAsOthers() && fs_.OpenForReading(name, &handle).ok()) {
      const std::string why = rights.RefusalOf(handle);
      fs_.Close(handle);
      if (!why.empty()) {
        Add(name, 0, Severity::kError,
            "runs that rotate this list end with " + RefusalReport(kListRights) + ": " + why);
        continue;
      }
    }
    ListCheck list = CheckList(fs_, name, welcome_path);
    for (Finding& finding : list.findings) Keep(std::move(finding));
    for (const auto& [screen, entry] : list.screens) screens_.emplace(screen, std::make_pair(name, entry));
    if (const std::optional<FileIdentity> file = IdentityAsDos(fs_, name)) checked.push_back(*file);
  }
  if (welcome_path == nullptr) return;
  // Runs keep the welcome screen off the screens of every list the schedule names, also
  // of those it never chooses.
  for (const std::string& name : named_lists_) {
    const std::optional<FileIdentity> file = IdentityAsDos(fs_, name);
    if (!file || std::find(checked.begin(), checked.end(), *file) != checked.end()) continue;
    checked.push_back(*file);
    if (std::optional<Finding> finding = WelcomeAmongScreensOf(fs_, name, *welcome_path)) Keep(std::move(*finding));
  }
}

void Checker::Screens() {
  for (const auto& [screen, where] : screens_) {
    const auto& [list, entry] = where;
    // A run refuses a device or a pipe before reading it; here it is not even opened.
    if (const FileKind kind = KindOf(fs_, screen); kind == FileKind::kFifo || kind == FileKind::kDevice) {
      const std::string what = kind == FileKind::kFifo ? "a named pipe (FIFO)" : "a device";
      Add(list, entry, Severity::kError,
          "entry " + std::to_string(entry) + " names '" + VisibleOnTerminal(screen) + "', " + what +
              ", not a file: the run that reaches it ends with " + RefusalReport(kScreenOpen) + "; name a screen file");
      continue;
    }
    if (const std::optional<IoFailure> failure = ScanScreen(screen)) {
      Add(list, entry, Severity::kError,
          "the screen '" + VisibleOnTerminal(screen) + "' cannot be read: the run that reaches it ends with " +
              FailureText(*failure));
    }
  }
}

// The screen's bytes up to its first 0x1A, as a run copies them, looked at a piece at a
// time: a screen of any length is checked in bounded memory. The rest is read for
// the SAUCE record at the end; runs never read there, so a failure there only means no
// credit.
std::optional<IoFailure> Checker::ScanScreen(const std::string& screen) {
  ScreenScan scan;
  SauceTail tail;
  std::uint64_t copied = 0;  // the bytes before the first 0x1A
  bool read_all = false;
  DosTextFile file(fs_, FileRole::kScreen, screen);
  try {
    file.OpenForReading();
    file.ReadPieces([&](std::string_view piece) {
      scan.Add(piece);
      tail.Add(piece);
      copied += piece.size();
    });
  } catch (IoFailure& failure) {
    return std::move(failure);
  }
  try {
    file.ReadBehindCtrlZ([&](std::string_view piece) { tail.Add(piece); });
    read_all = true;
  } catch (const IoFailure&) {
    // Runs never read there: no credit, and nothing wrong.
  }
  for (Finding& finding : scan.Findings(screen)) Keep(std::move(finding));
  if (const std::optional<SauceRecord> record = read_all ? tail.Record() : std::nullopt) {
    for (Finding& finding : SauceFindings(screen, *record, scan, copied, utf8_)) Keep(std::move(finding));
  }
  return std::nullopt;
}

void Checker::Welcome(const std::string& path) {
  // The welcome screen is written with the rights of whoever starts the run.
  const CallerRights caller(fs_);
  for (Finding& finding : CheckWelcomePath(fs_, path, named_lists_)) Keep(std::move(finding));
}

std::vector<Finding> Checker::TakeFindings() {
  const auto place = [this](const Finding& f) { return std::make_pair(file_order_.at(f.file), f.line); };
  std::stable_sort(findings_.begin(), findings_.end(),
                   [&](const Finding& a, const Finding& b) { return place(a) < place(b); });
  return std::move(findings_);
}

std::string Checker::NextRun(const std::string* welcome_path) {
  const std::optional<std::size_t> line = FirstMatchingLine(schedule_.lines, today_);
  return DescribeNextRun(fs_, today_, welcome_path, has_schedule_, line ? *line + 1 : 0);
}

}  // namespace

CheckReport CheckAll(FileSystem& fs, const Date& today, const std::optional<std::string>& welcome_path, bool utf8) {
  const std::string* welcome = welcome_path ? &*welcome_path : nullptr;
  // The next run, rehearsed first: it decides whose rights the run has, as a run does,
  // and leaves `fs` with them, so that everything below reads what that run may read. A
  // run that refuses the board's files shows nothing of them, and neither does the check.
  PreviewOptions rehearsal;
  rehearsal.welcome_path = welcome;
  rehearsal.keep_screen = false;
  const PreviewRun next = PreviewRuns(fs, today, 1, rehearsal).front();
  if (next.failure && next.failure->location.op == FileOp::kTakeRights) {
    const IoFailure& refused = *next.failure;
    CheckReport report;
    const bool directory = refused.location.role == FileRole::kDirectory;
    report.findings.push_back(Finding{directory ? "./" : refused.name, 0, Severity::kError,
                                      "runs end with " + FailureText(refused) +
                                          " and change nothing: " + VisibleOnTerminal(FailureReason(refused)),
                                      Verdict::kOther});
    report.next_run = DescribeNextRun(fs, today, welcome, false, 0);
    return report;
  }
  Checker checker(fs, today, utf8);
  checker.Schedule();
  checker.Lists(welcome != nullptr && !welcome->empty() ? welcome : nullptr);
  checker.Screens();
  if (welcome != nullptr) checker.Welcome(*welcome);
  CheckReport report;
  report.next_run = checker.NextRun(welcome);
  report.findings = checker.TakeFindings();
  return report;
}
