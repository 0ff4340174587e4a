// The check of one screen list. Each entry is taken as the rotation takes it
// (EntryScreenName), and what a run does to the list is found by rehearsing the run's
// own steps on a copy in memory, so that the check and the runs cannot disagree.
#include "inspect/list_check.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "inspect/hidden_text.h"
#include "inspect/preview.h"
#include "rotation/refusals.h"
#include "rotation/screen_list.h"
#include "support/dos_name.h"
#include "support/dos_text_file.h"
#include "support/mode_files.h"
#include "support/user_rights.h"

namespace {

// What opening `name` for reading gets, as a run's open would; nothing is kept open.
IoStatus OpenStatus(FileSystem& fs, const std::string& name) {
  int handle = -1;
  const IoStatus status = fs.OpenForReading(name, &handle);
  if (status.ok()) fs.Close(handle);
  return status;
}

std::string Entries(const std::vector<std::size_t>& numbers, const char* one_verb, const char* many_verb) {
  return std::string(numbers.size() == 1 ? "entry " : "entries ") + NumberList(numbers) +
         (numbers.size() == 1 ? one_verb : many_verb);
}

// The list's entries sorted by what is wrong with them. The screens are the entries'
// numbers alone, in the order of the names they hold (each name's entries in list order):
// a list of any length is sorted in a few bytes an entry.
struct EntryKinds {
  explicit EntryKinds(const std::vector<std::string_view>& list_entries) : entries(list_entries) {}
  std::string_view Name(std::uint32_t entry) const { return EntryScreenName(entries[entry]); }

  const std::vector<std::string_view>& entries;
  std::vector<std::size_t> lf, empty, marked;
  std::string lf_entry;                // the first entry that holds an LF, as a run names it
  std::vector<std::uint32_t> screens;  // the entries (from 0) that name a screen, by name
};

EntryKinds SortEntries(const std::vector<std::string_view>& entries) {
  EntryKinds kinds(entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].empty() && entries[i].front() == kMarker) kinds.marked.push_back(i + 1);
    const std::string_view screen = EntryScreenName(entries[i]);
    if (screen.find('\n') != std::string_view::npos) {
      if (kinds.lf.empty()) kinds.lf_entry = screen;
      kinds.lf.push_back(i + 1);
    } else if (screen.empty()) {
      kinds.empty.push_back(i + 1);
    } else {
      kinds.screens.push_back(static_cast<std::uint32_t>(i));
    }
  }
  std::stable_sort(kinds.screens.begin(), kinds.screens.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return kinds.Name(a) < kinds.Name(b); });
  return kinds;
}

// The most screens that cannot be opened that a list's check names one by one; the rest
// are told in one finding, so that a list of any length is checked in bounded memory.
constexpr std::size_t kScreensNamedOneByOne = 50;

class ListChecker {
 public:
  ListChecker(FileSystem& fs, const std::string& name, ListCheck& out) : fs_(fs), name_(name), out_(out) {}

  void Add(std::size_t line, Severity severity, std::string text) {
    out_.findings.push_back(Finding{name_, line, severity, std::move(text), Verdict::kOther});
  }

  void LineEnds(const EntryKinds& kinds) {
    if (kinds.lf.empty()) return;
    Add(kinds.lf.front(), Severity::kError,
        "the list's lines end with LF alone (saved by a Unix editor), so runs read several lines as one entry, "
        "cannot open a screen of that name and end with " +
            ReportOf(OpenStatus(fs_, kinds.lf_entry).code, kScreenOpen) +
            "; give it CR LF line ends and drop empty lines: " + CrLfRecipe(name_));
  }

  void EmptyEntries(const EntryKinds& kinds) {
    if (kinds.empty.empty()) return;
    const bool one = kinds.empty.size() == 1;
    Add(kinds.empty.front(), Severity::kError,
        Entries(kinds.empty, " is", " are") + " empty: the run that reaches " + (one ? "it" : "one") +
            " moves the marker onto it, installs nothing and ends with " +
            ReportOf(OpenStatus(fs_, "").code, kScreenOpen) +
            ", once in every round of the list; delete the empty line");
  }

  void Screens(const EntryKinds& kinds) {
    DosNameCache cache;  // each directory the names are looked for in is read once
    // The unopenable screens named one by one: those of the earliest entries.
    std::vector<Finding> named;
    const auto earlier = [](const Finding& a, const Finding& b) { return a.line < b.line; };
    std::size_t more = 0, first_more = std::numeric_limits<std::size_t>::max();
    for (std::size_t at = 0; at < kinds.screens.size();) {
      const std::string_view screen = kinds.Name(kinds.screens[at]);
      std::vector<std::size_t> numbers;
      for (; at < kinds.screens.size() && kinds.Name(kinds.screens[at]) == screen; ++at) {
        numbers.push_back(kinds.screens[at] + 1);
      }
      std::string screen_name(screen);
      if (const std::string note = NoteAsDos(fs_, &screen_name, &cache); !note.empty()) {
        Add(numbers.front(), Severity::kNote, VisibleOnTerminal(note));
      }
      // A device or a pipe is named, never opened: the screens' own check says what it is.
      const FileKind kind = KindOf(fs_, screen_name);
      const bool stream = kind == FileKind::kDevice || kind == FileKind::kFifo;
      const IoStatus status = stream ? IoStatus{} : OpenStatus(fs_, screen_name);
      if (status.ok()) {
        out_.screens.emplace(screen_name, numbers.front());
        continue;
      }
      const std::string blanks = BlankEndNote(fs_, screen_name);
      named.push_back(Finding{name_, numbers.front(), Severity::kError,
                              Entries(numbers, " names '", " name '") + VisibleOnTerminal(screen_name) +
                                  "', which cannot be opened (" + FailureReason(status) +
                                  (blanks.empty() ? "" : "; " + blanks) +
                                  "): the run that reaches it moves the marker, then ends with " +
                                  ReportOf(status.code, kScreenOpen) +
                                  " and leaves the welcome screen as it was; correct the name or add the file",
                              Verdict::kOther});
      std::push_heap(named.begin(), named.end(), earlier);
      if (named.size() > kScreensNamedOneByOne) {
        // The latest of the list's order goes into the count.
        std::pop_heap(named.begin(), named.end(), earlier);
        ++more;
        first_more = std::min(first_more, named.back().line);
        named.pop_back();
      }
    }
    std::sort_heap(named.begin(), named.end(), earlier);
    for (Finding& finding : named) out_.findings.push_back(std::move(finding));
    if (more > 0) {
      Add(first_more, Severity::kError,
          std::to_string(more) + " more screens named by the list cannot be opened, the first at entry " +
              std::to_string(first_more) +
              ": the runs that reach them move the marker, then end as the ones "
              "above; correct the names or add the files");
    }
  }

  // One run rehearsed on a copy (`run`): whether it may rewrite the list, and where it
  // puts the marker.
  void Rotation(const EntryKinds& kinds, bool has_entries, const PreviewRun& run) {
    if (run.failure && run.failure->location.role == FileRole::kScreenList) {
      // A run of root's acts as the board's user, once it has one: that user is named.
      unsigned board_user = 0;
      const std::string user = RightsOf(fs_).BoardUser(&board_user) ? "user " + RightsOf(fs_).NameOfUser(board_user)
                                                                    : "the user the runs use";
      Add(0, Severity::kError,
          "runs cannot rewrite the list (" + FailureReason(*run.failure) + "): they end with " +
              FailureText(*run.failure) + " before installing anything; let " + user + " write the list");
    } else if (run.rewritten_in_place) {
      Add(0, Severity::kWarning,
          "the list's directory does not let runs put a new version of the list in its place (" +
              NewVersionRefusal(run.rewritten_in_place->host_error) +
              "), so they rewrite the list in place: a run cut short by a full disk or a crash can leave it "
              "half written; let the user the runs use write the directory");
    }
    if (kinds.marked.empty() && has_entries) {
      // An LF-only list's one entry is reported above; its marker is the least of it.
      if (run.rotated && kinds.lf.empty()) {
        Add(0, Severity::kNote,
            "the list has no marker: the next run that rotates it marks entry 1 and moves the marker on, so it "
            "installs entry " +
                std::to_string(run.entry) + " ('" + VisibleOnTerminal(run.screen_name) + "') first");
      }
    } else if (kinds.marked.size() > 1) {
      Add(kinds.marked.front(), Severity::kWarning,
          "entries " + NumberList(kinds.marked) +
              " all carry the marker (the byte 0x10): the next run keeps one (the last) and removes the others, "
              "so it installs the entry after the last; delete all markers but the one you mean");
    }
  }

  // What lies behind the first 0x1A is never read, and a rewrite leaves it out.
  void HiddenText(std::size_t entries) {
    std::optional<IoFailure> failure;
    const std::size_t hidden = BytesHiddenByCtrlZ(fs_, FileRole::kScreenList, name_, &failure);
    if (failure) {
      // Runs stop reading at the Ctrl-Z and never meet it.
      Add(0, Severity::kWarning,
          "what follows the list's first Ctrl-Z cannot be read (" + FailureReason(*failure) + ")");
    } else if (hidden > 0) {
      Add(entries + 1, Severity::kWarning,
          std::to_string(hidden) +
              " bytes after a Ctrl-Z (0x1A) are not read, and the next run's rewrite of the "
              "list drops them; take the Ctrl-Z out if they are entries");
    }
  }

  void WelcomeAmongScreens(const std::vector<std::string_view>& entries, const std::string& welcome_path) {
    if (std::optional<Finding> finding = WelcomeAmongScreensOf(fs_, name_, entries, welcome_path)) {
      out_.findings.push_back(std::move(*finding));
    }
  }

 private:
  FileSystem& fs_;
  const std::string& name_;
  ListCheck& out_;
};

}  // namespace

std::optional<Finding> WelcomeAmongScreensOf(FileSystem& fs, const std::string& name,
                                             const std::vector<std::string_view>& entries,
                                             const std::string& welcome_path) {
  const std::size_t entry = ScreenEntryOf(fs, welcome_path, entries);
  if (entry == 0) return std::nullopt;
  // Every run looks at the screens of SCREENS.LST and of every list the schedule names,
  // whichever list it rotates.
  return Finding{name, entry, Severity::kError,
                 "entry " + std::to_string(entry) + " names the welcome screen '" + VisibleOnTerminal(welcome_path) +
                     "': runs refuse to write over it and end with " + RefusalReport(kWelcomeOpen) +
                     " before rotating; give the path of the welcome screen the BBS shows, or take the entry out",
                 Verdict::kOther};
}

std::optional<Finding> WelcomeAmongScreensOf(FileSystem& fs, const std::string& name, const std::string& welcome_path) {
  std::string text;
  // Runs do not look at what they cannot read: no entries, no finding.
  return WelcomeAmongScreensOf(fs, name, EntriesIfReadable(fs, name, text), welcome_path);
}

ListCheck CheckList(FileSystem& fs, const std::string& name, const std::string* welcome_path) {
  ListCheck out;
  ListChecker check(fs, name, out);
  // The rehearsal first, which holds a copy of the list of its own while it runs: the
  // check's copy is read after it, so that the two are never in memory at once.
  const PreviewRun rehearsed = PreviewListRun(fs, name);
  std::string text;
  std::vector<std::string_view> entries;
  int handle = -1;
  try {
    // Opened as a run opens it: what a run refuses to open is not read here either.
    handle = OpenListAsRunsDo(fs, name);
    DosTextFile file(fs, FileRole::kScreenList, name, {.opened_handle = handle, .bounds = &kListBounds});
    file.OpenForReading();
    file.ReadAllLines(text, entries);
    file.Close();
    fs.Close(handle);
  } catch (const IoFailure& failure) {
    if (handle >= 0) fs.Close(handle);
    check.Add(0, Severity::kError,
              "the list cannot be read (" + VisibleOnTerminal(FailureReason(failure)) +
                  "): runs that rotate it end with " + FailureText(failure));
    return out;
  }
  if (entries.empty()) {
    check.Add(0, Severity::kError,
              "the list has no entries: a run marks an empty entry, installs nothing and ends with " +
                  ReportOf(OpenStatus(fs, "").code, kScreenOpen) + "; write one screen file name per line");
  }
  const EntryKinds kinds = SortEntries(entries);
  check.LineEnds(kinds);
  check.EmptyEntries(kinds);
  check.Screens(kinds);
  check.Rotation(kinds, !entries.empty(), rehearsed);
  check.HiddenText(entries.size());
  if (welcome_path != nullptr) check.WelcomeAmongScreens(entries, *welcome_path);
  // Runs read a list of root's as root: whoever may change it chooses what root copies.
  if (const std::string why = RootFileOthersMayWrite(fs, name); !why.empty()) {
    check.Add(0, Severity::kWarning,
              "the list belongs to root, but " + why +
                  ": whoever changes it chooses which files a run as root "
                  "copies into the welcome screen every caller sees; let only root write the list and its directory");
  }
  return out;
}
