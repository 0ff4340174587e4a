// The --check of the sysop's files: everything that would make a run fail, skip a turn,
// or show callers something other than what the sysop meant. Each finding is found by
// the run's own code where one exists (the schedule's parse and match, the list's
// reading, the rotation done in memory) and says what will happen and how to mend it.
#include "rotation/check.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "rotation/date_schedule.h"
#include "rotation/preview.h"
#include "rotation/schedule_analysis.h"
#include "rotation/screen_check.h"
#include "rotation/screen_list.h"
#include "support/dos_name.h"
#include "support/dos_text_file.h"

namespace {

// The list's reader stops at this byte, so the list is searched for it a second time in its raw
// bytes.
constexpr char kCtrlZ = 0x1A;
// A mistake that repeats over a long list is shown this many times, then counted.
constexpr std::size_t kShownRepeats = 5;

std::string DateText(const Date& date) {
  return std::to_string(date.month) + "-" + std::to_string(date.day) + "-" + std::to_string(date.year);
}

// "Runtime error 002 at 0002:0010", the report a run that fails so ends with.
std::string Report(DosCode code, FileRole role, FileOp op) {
  // The failure is made up from code, role and operation alone, with no host error and empty
  // texts, and worded by FailureText, so a forecast reads like the report of a failure that did
  // happen.
  return FailureText(IoFailure{code, {role, op}, 0, "", ""});
}

// What opening `name` for reading gets, as a run's open would; nothing is kept open.
IoStatus OpenStatus(FileSystem& fs, const std::string& name) {
  int handle = -1;
  const IoStatus status = fs.OpenForReading(name, &handle);
  if (status.ok()) fs.Close(handle);
  return status;
}

// "/bbs/WELCOME.ANS" gives "/bbs" and a bare file name gives ".". A slash at position 0 needs its
// own case, because cutting there would give an empty name instead of the root directory.
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool SameLetters(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal takes its length from `a` alone and would read
  // past a shorter `b`. The casts keep bytes above 0x7F from reaching toupper as negative values,
  // which it does not accept.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Empty text is not a number here, which keeps a name with nothing between stem and extension from
// counting as numbered.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// WELCOME1.ANS or WELCOME.0 beside WELCOME.ANS, in any case: the names under which BBS
// packages look for several welcome screens to pick from.
bool IsNumberedSibling(const std::string& welcome, const std::string& name) {
  // With WELCOME.ANS the stem is "WELCOME" and the extension ".ANS". "welcome12.ans" leaves
  // "12.ans" behind the stem: its end matches the extension and "12" is digits, so it counts.
  // "WELCOME.0" leaves ".0" and counts by the dot rule. WELCOME.ANS itself leaves ".ANS", which is
  // neither digits nor longer than the extension, so it does not count.
  const auto dot = welcome.rfind('.');
  const std::string stem = dot == std::string::npos ? welcome : welcome.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : welcome.substr(dot);
  // A name no longer than the stem is turned away here, so `rest` holds at least one character
  // below.
  if (name.size() <= stem.size() || !SameLetters(std::string_view(name).substr(0, stem.size()), stem)) return false;
  const std::string_view rest = std::string_view(name).substr(stem.size());
  if (rest.size() > 1 && rest[0] == '.' && AllDigits(rest.substr(1))) return true;
  if (rest.size() <= extension.size()) return false;
  return SameLetters(rest.substr(rest.size() - extension.size()), extension) &&
         AllDigits(rest.substr(0, rest.size() - extension.size()));
}

// Two numbers give "3 and 7", and five give "1, 2, 3, 4 and 5". With seven, the last one shown is
// not the last of all, so it gets a comma and the count follows: "1, 2, 3, 4, 5 and 2 more".
std::string Numbers(const std::vector<std::size_t>& numbers) {
  std::string out;
  const std::size_t shown = std::min(numbers.size(), kShownRepeats);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += i + 1 == numbers.size() ? " and " : ", ";
    out += std::to_string(numbers[i]);
  }
  if (numbers.size() > shown) out += " and " + std::to_string(numbers.size() - shown) + " more";
  return out;
}

// Why a directory takes no new version of a file, for a sysop.
std::string DirectoryRefusal(int host_error) {
  // The system's own text for EPERM would not tell a sysop that the directory's sticky bit is the
  // cause, so this one code is put into words here.
  if (host_error == EPERM) return "a sticky directory, and the file is another user's";
  return std::strerror(host_error);
}

// Each step leaves what the next one needs: Schedule fills lists_, Lists reads those and fills
// screens_, and Screens reads those. Welcome and NextRun also use what Schedule found, so Schedule
// must come first.
class Checker {
 public:
  Checker(FileSystem& fs, const Date& today) : fs_(fs), today_(today) {}

  void Schedule();
  void Lists();
  void Screens();
  void Welcome(const std::string& path);
  std::string NextRun(const std::optional<std::string>& welcome_path);

  std::vector<Finding> findings;

 private:
  void Add(const std::string& file, std::size_t line, Severity severity, std::string text) {
    findings.push_back(Finding{file, line, severity, std::move(text), Verdict::kOther});
  }
  void List(const std::string& name);
  // `name` as runs find it: as written, or else as DOS would find it (support/dos_name.h).
  // A name found only that way is noted at `file`:`line`, and so is why one was not.
  std::string OnDisk(const std::string& name, const std::string& file, std::size_t line);
  // The files a run refuses as its welcome screen: the schedule and the lists it rotates.
  std::vector<std::string> WelcomeMayNotBe() const {
    std::vector<std::string> own = lists_;
    own.push_back(ScheduleFile());
    return own;
  }
  // The schedule as runs open it: under its name on this disk, if they find one.
  std::string ScheduleFile() const { return schedule_name_.empty() ? std::string(kScheduleName) : schedule_name_; }

  FileSystem& fs_;
  const Date today_;
  // True only after the schedule was read to its end. A schedule that was found but failed in the
  // reading has a schedule_name_ and still leaves this false.
  bool has_schedule_ = false;
  std::string schedule_name_;  // the schedule's name on this disk; empty where runs find none
  // Its `lines` and `chosen` run in parallel: chosen[i] holds the dates on which lines[i] decides
  // the list. Index i is line i + 1 in findings.
  ScheduleAnalysis schedule_;
  std::vector<std::string> lists_;  // to check, each once, SCREENS.LST first
  // The key is the name on this disk, so two spellings that lead to the same name there are one
  // screen.
  std::map<std::string, std::pair<std::string, std::size_t>> screens_;  // name: first list and entry
};

// FileExistsAsDos changes `found` in place when it finds another spelling. The result does not say
// whether the file can be opened, so callers test that themselves with FileExists or OpenStatus.
std::string Checker::OnDisk(const std::string& name, const std::string& file, std::size_t line) {
  std::string found = name;
  std::string why;
  if (FileExistsAsDos(fs_, &found, nullptr, &why) && found != name) {
    Add(file, line, Severity::kNote, Visible(name) + " is " + Visible(found) + " on this disk");
  } else if (!why.empty()) {
    Add(file, line, Severity::kNote, "'" + Visible(name) + "': " + why);
  }
  return found;
}

void Checker::Schedule() {
  // SCREENS.LST must go in before any list of the schedule: the test for a missing default list
  // and the erase at the end of this method both take the front element for it.
  lists_.push_back(OnDisk(kDefaultList, kDefaultList, 0));
  // Stays empty when there is no schedule or its reading fails, and the analysis below then gets
  // an empty text.
  ScheduleText text;
  std::string unfound;
  const std::string schedule_name = FindSchedule(fs_, &unfound);
  schedule_name_ = schedule_name;
  if (!schedule_name.empty() && schedule_name != kScheduleName) {
    Add(kScheduleName, 0, Severity::kNote, std::string(kScheduleName) + " is " + Visible(schedule_name) + " on this disk");
  } else if (!unfound.empty()) {
    Add(kScheduleName, 0, Severity::kNote, std::string("'") + kScheduleName + "': " + unfound);
  } else if (const DosName other = FindAsDos(fs_, kScheduleName);
             schedule_name.empty() && other.outcome == DosName::Outcome::kFound) {
    // FindSchedule tries other spellings only where SCREENS.LST cannot be opened as written. With
    // screens.pck beside a SCREENS.LST it therefore finds nothing, while the search made here
    // without that condition does.
    Add(other.on_disk, 0, Severity::kWarning,
        "runs take this for the schedule SCREENS.PCK only where SCREENS.LST is missing as written too, so they "
        "take the schedule for absent; rename it SCREENS.PCK");
  }
  if (!schedule_name.empty()) {
    try {
      DosTextFile file(fs_, FileRole::kSchedule, schedule_name);
      file.OpenForReading();
      text = ReadScheduleText(file);
      file.Close();
      // Reached only when opening, reading and closing all went through. NextRun speaks of
      // schedule lines only when this is set.
      has_schedule_ = true;
    } catch (const IoFailure& failure) {
      Add(kScheduleName, 0, Severity::kError,
          "the schedule cannot be read: runs end with " + FailureText(failure) + " before choosing a list");
    }
  } else if (const IoStatus status = OpenStatus(fs_, kScheduleName);
             status.code != DosCode::kFileNotFound && status.code != DosCode::kPathNotFound) {
    // Having no schedule is an ordinary setup and gets no finding, so "not found" and "path not
    // found" are left out above. What remains, such as access denied, means something of that name
    // is there but runs pass it over.
    Add(kScheduleName, 0, Severity::kWarning,
        "the schedule cannot be opened (" + CodeMeaning(status) +
            "), so runs take it for absent and use SCREENS.LST on every date; make it readable or remove it");
  }
  schedule_ = AnalyseSchedule(text);
  findings.insert(findings.end(), schedule_.findings.begin(), schedule_.findings.end());

  MonthDays taken;
  for (std::size_t i = 0; i < schedule_.lines.size(); ++i) {
    const std::string& written = schedule_.lines[i].list_name;
    // Counted before the skip below, because a line with an empty list name still decides its
    // dates: SelectListFile returns that empty name and does not fall back on SCREENS.LST. Those
    // dates must not appear as left to the default list.
    taken |= schedule_.chosen[i];
    // A line that decides no date never gets its list opened by a run, so a missing file there
    // would stop nothing.
    if (schedule_.chosen[i].none() || written.empty()) continue;
    const std::string name = OnDisk(written, kScheduleName, i + 1);
    if (!FileExists(fs_, name)) {
      Add(kScheduleName, i + 1, Severity::kError,
          "the list '" + Visible(name) + "' cannot be opened (" + CodeMeaning(OpenStatus(fs_, name)) +
              "), so on the dates this line chooses (" + DescribeDates(schedule_.chosen[i]) +
              ") runs show \"SCREENS.LST not in current directory\" and install nothing; create the list or "
              "correct its name");
    } else if (std::find(lists_.begin(), lists_.end(), name) == lists_.end()) {
      // Only lists that can be opened get here, and each name on disk goes in once, so a list that
      // several lines choose is checked and reported a single time.
      lists_.push_back(name);
    }
  }
  if (!FileExists(fs_, lists_.front())) {
    // A window from 1-1 to 12-31 holds every month and day, since each is tested against its own
    // bounds. Taking away the decided dates leaves those for SCREENS.LST: if one line decides all
    // of December and no other line decides any date, January 1 to November 30 remain.
    const MonthDays every_date = MatchedDates(ScheduleLine{1, 1, 12, 31, ""});
    const MonthDays unchosen = every_date & ~taken;
    const std::string meaning = CodeMeaning(OpenStatus(fs_, kDefaultList));
    // A missing default list is an error only if some date needs it. Where the schedule decides
    // every date, no run opens it and a note is enough.
    if (unchosen.any()) {
      Add(kDefaultList, 0, Severity::kError,
          "the list cannot be opened (" + meaning + "), so runs on " +
              (has_schedule_ ? "the dates no schedule line chooses (" + DescribeDates(unchosen) + ")" : "every date") +
              " show \"SCREENS.LST not in current directory\" and install nothing; create it with one screen "
              "file name per line");
    } else {
      Add(kDefaultList, 0, Severity::kNote,
          "the list cannot be opened (" + meaning + "); no run needs it, since the schedule chooses a list on every date");
    }
    // The missing list has its finding already, and leaving it in would make List report it again.
    // After this the front element need not be SCREENS.LST.
    lists_.erase(lists_.begin());
  }
  // The schedule's findings in line order, the missing lists among them.
  const auto order = [](const Finding& f) { return f.file == kScheduleName ? f.line : SIZE_MAX; };
  std::stable_sort(findings.begin(), findings.end(),
                   [&](const Finding& a, const Finding& b) { return order(a) < order(b); });
}

void Checker::Lists() {
  for (const std::string& name : lists_) {
    // Each list's findings in line order, those about the whole file first.
    const std::size_t first = findings.size();
    List(name);
    // Only the part this list added is sorted, so findings of the schedule and of earlier lists
    // stay in place. The start is kept as an index because adding findings can move the vector's
    // storage and leave an iterator dangling.
    std::stable_sort(findings.begin() + static_cast<std::ptrdiff_t>(first), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
  }
}

// Looks at the list in three ways: its entries as the run's reader splits them, one rehearsed run
// for the marker and the rewrite, and the raw bytes for what the reader leaves out.
void Checker::List(const std::string& name) {
  // `entries`, and the keys of `names` further down, are views and own no characters, so the text
  // they were read from has to live as long as they do.
  std::string text;
  std::vector<std::string_view> entries;
  try {
    DosTextFile file(fs_, FileRole::kScreenList, name);
    file.OpenForReading();
    file.ReadAllLines(text, entries);
    file.Close();
  } catch (const IoFailure& failure) {
    Add(name, 0, Severity::kError, "the list cannot be read: runs that rotate it end with " + FailureText(failure));
    return;
  }

  if (entries.empty()) {
    Add(name, 0, Severity::kError,
        "the list has no entries: a run marks an empty entry, installs nothing and ends with Runtime error 002; "
        "write one screen file name per line");
  }
  // Entry numbers counted from 1, as the findings show them. An entry can be in `marked` and in
  // one of the other two as well.
  std::vector<std::size_t> lf, empty, marked;
  std::string lf_entry;  // the first entry that holds an LF, without its marker
  std::map<std::string_view, std::vector<std::size_t>> names;  // screen name: its entries
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string_view entry = entries[i];
    // Only one marker byte is taken off. An entry that is nothing but the marker becomes empty
    // here and is reported as an empty entry.
    if (!entry.empty() && entry.front() == kMarker) {
      marked.push_back(i + 1);
      entry.remove_prefix(1);
    }
    // Tested before anything else, because a file with bare LF line ends arrives as one long
    // entry: "A.ANS\nB.ANS\n" is a single name to a run. Keeping it out of `names` avoids a second
    // finding for a screen that cannot be opened.
    if (entry.find('\n') != std::string_view::npos) {
      if (lf.empty()) lf_entry = entry;
      lf.push_back(i + 1);
    } else if (entry.empty()) {
      empty.push_back(i + 1);
    } else {
      // Repeats of a name gather under one key: NIGHT.ANS as entries 2 and 5 gives {2, 5}, so the
      // file is tried once and one finding names both entries.
      names[entry].push_back(i + 1);
    }
  }
  if (!lf.empty()) {
    Add(name, lf.front(), Severity::kError,
        "the list's lines end with LF alone (saved by a Unix editor), so runs read several lines as one entry, "
        "cannot open a screen of that name and end with " +
            Report(OpenStatus(fs_, lf_entry).code, FileRole::kScreen, FileOp::kOpenForReading) +
            "; give it CR LF line ends and drop empty lines: " + CrLfRecipe(name));
  }
  if (!empty.empty()) {
    // The code comes from trying to open an empty name on this file system, as the run would, so
    // the forecast error is the one it gives here.
    const DosCode code = OpenStatus(fs_, "").code;
    Add(name, empty.front(), Severity::kError,
        std::string(empty.size() == 1 ? "entry " : "entries ") + Numbers(empty) + (empty.size() == 1 ? " is" : " are") +
            " empty: the run that reaches " + (empty.size() == 1 ? "it" : "one") +
            " moves the marker onto it, installs nothing and ends with " +
            Report(code, FileRole::kScreen, FileOp::kOpenForReading) +
            ", once in every round of the list; delete the empty line");
  }
  for (const auto& [screen, numbers] : names) {
    const std::string screen_name = OnDisk(std::string(screen), name, numbers.front());
    const IoStatus status = OpenStatus(fs_, screen_name);
    if (!status.ok()) {
      Add(name, numbers.front(), Severity::kError,
          std::string(numbers.size() == 1 ? "entry " : "entries ") + Numbers(numbers) +
              (numbers.size() == 1 ? " names '" : " name '") + Visible(screen_name) +
              "', which cannot be opened (" + CodeMeaning(status) + "): the run that reaches it moves the marker, "
              "then ends with " + Report(status.code, FileRole::kScreen, FileOp::kOpenForReading) +
              " and leaves the welcome screen as it was; correct the name or add the file");
    } else if (screens_.count(screen_name) == 0) {
      // The first list and entry to name a screen are kept, so a screen that several lists share
      // is checked once, and a failure to read it is reported at that place.
      screens_[screen_name] = {name, numbers.front()};
    }
  }

  // One run rehearsed on a copy: what it does to the marker, and whether it may rewrite the list.
  const PreviewRun run = PreviewListRun(fs_, name);
  // Only a failure on the list itself is reported here. A screen that could not be opened already
  // has its finding from the loop above.
  if (run.failure && run.failure->location.role == FileRole::kScreenList) {
    Add(name, 0, Severity::kError,
        "runs cannot rewrite the list (" + CodeMeaning(IoStatus{run.failure->code, run.failure->host_error}) +
            "): they end with " + FailureText(*run.failure) +
            " before installing anything; let the user the runs use write the list");
  } else if (run.rewritten_in_place) {
    Add(name, 0, Severity::kWarning,
        "the list's directory does not let runs put a new version of the list in its place (" +
            DirectoryRefusal(run.rewritten_in_place->host_error) +
            "), so they rewrite the list in place: a run cut short by a full disk or a crash can leave it "
            "half written; let the user the runs use write the directory");
  }
  if (marked.empty() && !entries.empty()) {
    // An LF-only list's one entry is reported above; its marker is the least of it.
    if (run.entry != 0 && lf.empty()) {
      // Entry 0 means the rehearsal got to no entry, so there is none to name. The number is taken
      // from the rehearsal and not assumed to be 2, since a list of one entry has no second.
      Add(name, 0, Severity::kNote,
          "the list has no marker: the next run that rotates it marks entry 1 and moves the marker on, so it "
          "installs entry " + std::to_string(run.entry) + " ('" + Visible(run.screen_name) + "') first");
    }
  } else if (marked.size() > 1) {
    Add(name, marked.front(), Severity::kWarning,
        "entries " + Numbers(marked) +
            " all carry the marker (the byte 0x10): the next run keeps one (the last) and removes the others, "
            "so it installs the entry after the last; delete all markers but the one you mean");
  }

  // What lies behind the first 0x1A is never read, and a rewrite leaves it out. A run of
  // further 0x1A bytes and line ends there is only padding.
  std::string raw;
  // The file is read again as plain bytes, past the point where the list's reader stops. If it
  // cannot be opened now, `raw` stays empty and the check below finds nothing to report.
  int handle = -1;
  if (fs_.OpenForReading(name, &handle).ok()) {
    char buffer[65536];
    std::size_t got = 0;
    while (fs_.Read(handle, buffer, sizeof buffer, &got).ok() && got > 0) raw.append(buffer, got);
    fs_.Close(handle);
  }
  const std::size_t ctrl_z = raw.find(kCtrlZ);
  // For "A.ANS", CR LF, 0x1A, "OLD.ANS", CR LF the 0x1A is at offset 7 of 17 bytes, and 17 - 7 - 1
  // = 9 bytes are reported. Had only further 0x1A bytes or line ends followed, nothing would be.
  // The length 3 is the number of bytes in the set.
  if (ctrl_z != std::string::npos && raw.find_first_not_of(std::string("\x1A\r\n", 3), ctrl_z) != std::string::npos) {
    // One past the last entry, so the finding sorts behind those for the entries.
    Add(name, entries.size() + 1, Severity::kWarning,
        std::to_string(raw.size() - ctrl_z - 1) + " bytes after a Ctrl-Z (0x1A) are not read, and the next run's "
        "rewrite of the list drops them; take the Ctrl-Z out if they are entries");
  }

}

void Checker::Screens() {
  for (const auto& [screen, where] : screens_) {
    // The try is inside the loop, so a screen that fails to read costs only its own check and the
    // others still get theirs.
    try {
      DosTextFile file(fs_, FileRole::kScreen, screen);
      file.OpenForReading();
      std::string text;
      std::vector<std::string_view> lines;
      file.ReadAllLines(text, lines);
      file.Close();
      for (Finding& finding : CheckScreen(screen, text)) findings.push_back(std::move(finding));
    } catch (const IoFailure& failure) {
      // Reported at the list entry that names the screen, since that is where the run meets the
      // failure.
      Add(where.first, where.second, Severity::kError,
          "the screen '" + Visible(screen) + "' cannot be read: the run that reaches it ends with " + FailureText(failure));
    }
  }
}

void Checker::Welcome(const std::string& path) {
  if (path.empty()) {
    Add("''", 0, Severity::kError,
        "the welcome path is empty: runs show \"No parameter was passed\" and change nothing; give the full path "
        "and file name of the BBS's welcome screen");
    // Nothing below can be asked about an empty path, neither which file it is nor which directory
    // it lies in.
    return;
  }
  // A run refuses a welcome path that is one of its own files, before it rotates.
  for (const std::string& own : WelcomeMayNotBe()) {
    // The file system decides whether both names lead to one file, so a welcome path written
    // differently from the list's name can still match. The loop and the checks after it go on
    // after a match.
    if (!fs_.SameFile(path, own)) continue;
    Add(path, 0, Severity::kError,
        "the welcome screen is " + std::string(own == ScheduleFile() ? "the schedule " : "the list ") + "'" +
            Visible(own) + "' itself: runs" + (own == ScheduleFile() || own == kDefaultList ? "" : " that rotate it") +
            " refuse to write over it and end with " +
            Report(DosCode::kAccessDenied, FileRole::kWelcome, FileOp::kOpenForWriting) +
            " before rotating; give the path of the welcome screen the BBS shows");
  }
  // One question answers both points: `status` says whether the welcome screen can be written at
  // all, and `in_place` with a directory error says it can, but only by overwriting the old file.
  const FileSystem::ReplaceCheck rewrite = fs_.CheckReplaceable(path);
  if (const IoStatus status = rewrite.status; !status.ok()) {
    const bool no_directory = status.code == DosCode::kPathNotFound;
    const std::string what = no_directory ? "the welcome screen's directory does not exist"
                                          : "the welcome screen cannot be written (" + CodeMeaning(status) + ")";
    Add(path, 0, Severity::kError,
        what + ": runs move the list's marker, then end with " +
            Report(status.code, FileRole::kWelcome, FileOp::kOpenForWriting) + " without installing a screen; " +
            (no_directory ? "create the directory or correct the path" : "let the user the runs use write it"));
  } else if (rewrite.in_place && rewrite.directory_error != 0) {
    Add(path, 0, Severity::kWarning,
        "the welcome screen's directory does not let runs put a new version of it in its place (" +
            DirectoryRefusal(rewrite.directory_error) +
            "), so they rewrite it in place: a caller who logs on during a run can be shown part of a screen, and a "
            "full disk leaves it cut short; let the user the runs use write the directory");
  }
  const std::string dir = DirectoryOf(path);
  // The part after the last slash, or the whole path without one. A path that ends in a slash
  // gives an empty base, and the search for numbered screens is then left out.
  const std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  std::vector<std::string> names;
  // A directory that cannot be listed ends the check without a finding: the numbered screens are a
  // hint beside the main checks.
  if (base.empty() || !fs_.ListDirectory(dir, &names).ok()) return;
  // Directories are listed in no fixed order; sorting makes two checks of the same files report
  // alike.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!IsNumberedSibling(base, name)) continue;
    // The name is put together to match how the path was given: bare for the current directory,
    // and without a doubled slash under the root.
    Add(dir == "." ? name : (dir == "/" ? "/" : dir + "/") + name, 0, Severity::kWarning,
        "a numbered screen beside the welcome screen: BBS packages that pick one of WELCOME1, WELCOME2... or "
        "WELCOME.0, WELCOME.1... at random may show it instead of the one kestravo installs; remove or rename it");
  }
}

// The cases are tried in the order in which a run would stop: no list, no welcome path, a welcome
// path that is one of the run's own files, then a failure before an entry was reached. Only after
// these is there an entry and a screen to name.
std::string Checker::NextRun(const std::optional<std::string>& welcome_path) {
  const std::vector<PreviewRun> runs = PreviewRuns(fs_, today_, 1);
  const PreviewRun& run = runs.front();
  std::string out;
  if (run.list_missing) {
    out = (run.list_name.empty() ? std::string("the chosen list name is empty")
                                 : "'" + Visible(run.list_name) + "' cannot be opened") +
          ", so the run shows \"SCREENS.LST not in current directory\" and installs nothing";
  } else if (welcome_path && welcome_path->empty()) {
    out = "the run shows \"No parameter was passed\" and changes nothing";
  } else if (welcome_path &&
             (fs_.SameFile(*welcome_path, run.list_name) || fs_.SameFile(*welcome_path, ScheduleFile()))) {
    out = Visible(run.list_name) + ": the run ends with " +
          Report(DosCode::kAccessDenied, FileRole::kWelcome, FileOp::kOpenForWriting) + " and installs nothing";
  } else if (run.failure && run.entry == 0) {
    // No entry was reached, so the failure lies with the schedule or the list, and its role tells
    // which. For the schedule its own name is shown, because no list has been chosen at that
    // point.
    const bool schedule = run.failure->location.role == FileRole::kSchedule;
    out = Visible(schedule ? std::string(kScheduleName) : run.list_name) + ": the run ends with " +
          FailureText(*run.failure) + " and installs nothing";
  } else {
    out = Visible(run.list_name) + " line " + std::to_string(run.entry) + " -> " + Visible(run.screen_name);
    if (run.failure) {
      out += ", which cannot be opened: the run ends with " + FailureText(*run.failure);
    } else if (welcome_path) {
      // Asked only when the screen itself can be opened, since the run gets to writing the welcome
      // screen after that.
      if (const IoStatus status = fs_.CheckReplaceable(*welcome_path).status; !status.ok()) {
        out += ", then the run ends with " + Report(status.code, FileRole::kWelcome, FileOp::kOpenForWriting);
      }
    }
  }
  if (has_schedule_) {
    std::size_t line = 0;
    for (std::size_t i = 0; i < schedule_.lines.size() && line == 0; ++i) {
      if (ScheduleMatches(schedule_.lines[i], today_)) line = i + 1;
    }
    out += line != 0 ? " (SCREENS.PCK line " + std::to_string(line) + " chooses the list on " + DateText(today_) + ")"
                     : " (no SCREENS.PCK line matches " + DateText(today_) + ")";
  }
  return out;
}

}  // namespace

std::string CodeMeaning(const IoStatus& status) {
  // Tested before the general case to give plainer words than the system's text. The DOS codes
  // below serve only failures that carry no host error.
  if (status.host_error == EISDIR) return "it is a directory";
  if (status.host_error != 0) return std::strerror(status.host_error);
  switch (status.code) {
    case DosCode::kFileNotFound: return "no such file";
    case DosCode::kPathNotFound: return "a directory on the way does not exist";
    case DosCode::kTooManyOpenFiles: return "too many open files";
    case DosCode::kAccessDenied: return "access denied";
    case DosCode::kDiskReadError: return "disk read error";
    case DosCode::kDiskWriteError: return "disk write error";
    default: return "DOS error " + std::to_string(static_cast<int>(status.code));
  }
}

std::string FailureText(const IoFailure& failure) {
  std::string report = RuntimeErrorReport(failure);
  // Relies on the report ending in exactly these three bytes; if RuntimeErrorReport changes its
  // ending, this cut has to change with it.
  return report.substr(0, report.size() - 3);  // without ".\r\n"
}

CheckReport CheckAll(FileSystem& fs, const Date& today, const std::optional<std::string>& welcome_path) {
  Checker checker(fs, today);
  checker.Schedule();
  checker.Lists();
  checker.Screens();
  // Comes after Schedule because it compares the path with the lists and the schedule found there.
  // Without a welcome path, nothing about the welcome screen is checked.
  if (welcome_path) checker.Welcome(*welcome_path);
  CheckReport report;
  report.next_run = checker.NextRun(welcome_path);
  // The findings are moved out, so this has to stay behind the last step that adds to them.
  report.findings = std::move(checker.findings);
  return report;
}
