// Fuzz target: a run's steps on any screen list, with any one file operation failing.
// Input: one byte naming the operation that fails (0: none), one byte choosing its code,
// then the bytes of SCREENS.LST.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rotation/install_next_screen.h"
#include "rotation/screen_list.h"
#include "support/board_rights.h"
#include "tests/fake_clock.h"
#include "tests/fake_file_system.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// The entries of a list by DOS text rules, written independently of DosTextFile.
std::vector<std::string> Entries(const std::string& bytes) {
  const std::string text = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> entries;
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t cr = text.find('\r', p);
    if (cr == std::string::npos) {
      entries.push_back(text.substr(p));
      break;
    }
    entries.push_back(text.substr(p, cr - p));
    p = cr + 1;
    if (p < text.size() && text[p] == '\n') ++p;
  }
  return entries;
}

std::string Join(const std::vector<std::string>& entries) {
  std::string out;
  for (const std::string& e : entries) out += e + "\r\n";
  return out;
}

std::string Unmarked(std::string entry) {
  while (!entry.empty() && entry[0] == kMarker) entry.erase(0, 1);
  return entry;
}

bool Marked(const std::string& entry) { return !entry.empty() && entry[0] == kMarker; }

struct Outcome {
  std::string list;
  std::string screen;
  int failed_with = 0;
  std::size_t files = 0;
  std::size_t handles = 0;
};

// One run's own steps from the list's lock on, over the fake file system, whose only file
// is the list: the run ends at its missing screen (code 2) once the list is rotated, which
// counts as done here, or copies the list itself where an entry names it. The welcome
// screen's directory is not the list's, so that no entry can be taken for it.
const char* const kWelcome = "/elsewhere/WELCOME.ANS";

Outcome Rotate(const std::string& before, int fail_at, DosCode fail_code) {
  FakeFileSystem fs;
  fs.files["SCREENS.LST"] = before;
  fs.fail_at = fail_at;
  fs.fail_code = fail_code;
  Console console(-1, Display::kExact);
  Outcome out;
  RunProgress progress;
  progress.list_name = "SCREENS.LST";
  try {
    BoardRights rights(fs);
    InstallFromList(fs, console, UnwatchedClock(), "SCREENS.LST", {}, kWelcome, progress, rights);
  } catch (const IoFailure& failure) {
    const bool screen_missing = failure.location.role == FileRole::kScreen && failure.code == DosCode::kFileNotFound;
    if (!screen_missing) out.failed_with = static_cast<int>(failure.code);
  }
  out.screen = progress.screen_name;
  out.list = fs.files["SCREENS.LST"];
  out.files = fs.files.size() - fs.files.count(kWelcome);
  out.handles = fs.OpenHandles();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int fail_at = data[0];
  const DosCode fail_code = (data[1] % 3 == 0)   ? DosCode::kAccessDenied
                            : (data[1] % 3 == 1) ? DosCode::kDiskReadError
                                                 : DosCode::kDiskWriteError;
  const std::string before(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::vector<std::string> entries = Entries(before);
  std::size_t marked = 0, last_marked = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!Marked(entries[i])) continue;
    ++marked;
    last_marked = i;
  }
  std::vector<std::string> initialised = entries;
  if (marked == 0) {
    if (initialised.empty()) initialised.push_back("");
    initialised[0].insert(initialised[0].begin(), kMarker);
  }

  const Outcome done = Rotate(before, 0, DosCode::kAccessDenied);
  FUZZ_CHECK(done.failed_with == 0);
  FUZZ_CHECK(done.files == 1 && done.handles == 0);

  // Every entry is written back, whole and in order, each with CR LF.
  const std::vector<std::string> after = Entries(done.list);
  FUZZ_CHECK(done.list == Join(after) || (after.empty() && done.list.empty()));
  FUZZ_CHECK(after.size() == initialised.size());
  for (std::size_t i = 0; i < after.size(); ++i) FUZZ_CHECK(Unmarked(after[i]) == Unmarked(initialised[i]));

  // The last marker moves to the next entry, from the last back to the first, and the
  // run installs that entry; whatever markers the list had, it has one marker byte after
  // the run.
  {
    const std::size_t from = marked == 0 ? 0 : last_marked;
    const std::size_t to = (from + 1) % after.size();
    for (std::size_t i = 0; i < after.size(); ++i) FUZZ_CHECK(Marked(after[i]) == (i == to));
    FUZZ_CHECK(after[to].size() < 2 || after[to][1] != kMarker);
    FUZZ_CHECK(done.screen == after[to].substr(1));
  }

  // A failure at any step leaves the list as it was, initialised or rotated, and nothing
  // beside it.
  if (fail_at > 0) {
    const Outcome broken = Rotate(before, fail_at, fail_code);
    // An unmarked list is first written with the marker in front of its first line.
    std::string init_bytes(1, kMarker);
    init_bytes += Join(entries);
    FUZZ_CHECK(broken.list == before || broken.list == done.list || (marked == 0 && broken.list == init_bytes));
    FUZZ_CHECK(broken.files == 1 && broken.handles == 0);
    FUZZ_CHECK(broken.failed_with == 0 || broken.failed_with == static_cast<int>(fail_code));
  }
  return 0;
}
