#include "rotation/screen_list.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rotation/install_next_screen.h"
#include "support/board_rights.h"
#include "support/file_lock.h"
#include "tests/expected_output.h"
#include "tests/failure_of.h"
#include "tests/fake_clock.h"
#include "tests/fake_file_system.h"

namespace {

struct Rotation {
  std::string list;
  // What RotateList returned: the newly marked entry without its marker and line end.
  std::string screen;
  std::string console;
};

// The run's own steps from the list's lock on, over the fake file system, for a list
// whose screens are not there: the list is rotated and written back before the missing
// screen ends the run (code 2), as it ends every run that reaches one.
std::optional<IoFailure> RunOnList(FakeFileSystem& fs, Console& console, RunProgress* progress) {
  progress->list_name = "SCREENS.LST";
  BoardRights rights(fs);
  return FailureOf(
      [&] { InstallFromList(fs, console, UnwatchedClock(), "SCREENS.LST", {}, "WELCOME.ANS", *progress, rights); });
}

Rotation Rotate(const std::string& before) {
  FakeFileSystem fs;
  fs.files["SCREENS.LST"] = before;
  Console console(-1, Display::kExact);
  RunProgress progress;
  const std::optional<IoFailure> failure = RunOnList(fs, console, &progress);
  EXPECT_TRUE(failure && failure->code == DosCode::kFileNotFound && failure->location.role == FileRole::kScreen)
      << "the run ends at its missing screen";
  EXPECT_EQ(fs.OpenHandles(), 0u) << "the list is closed when the run ends";
  EXPECT_EQ(fs.files.size(), 1u) << "no file but the list is left";
  return Rotation{fs.files["SCREENS.LST"], progress.screen_name, console.Pending()};
}

TEST(ScreenListTest, RotationMovesTheMarkerAndNamesTheNewScreen) {
  struct Case {
    const char* label;
    std::string before;
    std::string after;
    std::string screen;
  };
  // One letter repeated, so a name cut at any length shows as a shorter string in the list and in
  // the returned name.
  const std::string kLong(300, 'L');
  const std::string k50(50, 'F');
  // clang-format off
  const Case cases[] = {
      // The marker moves one entry on.
      {"first to second", kMarkerText + "A\r\nB\r\nC\r\n", "A\r\n" + kMarkerText + "B\r\nC\r\n", "B"},
      {"middle to last", "A\r\n" + kMarkerText + "B\r\nC\r\n", "A\r\nB\r\n" + kMarkerText + "C\r\n", "C"},
      {"last wraps to first", "A\r\nB\r\n" + kMarkerText + "C\r\n", kMarkerText + "A\r\nB\r\nC\r\n", "A"},
      {"one entry stays marked", kMarkerText + "ONLY.ANS\r\n", kMarkerText + "ONLY.ANS\r\n", "ONLY.ANS"},
      // Several markers (two lists pasted together): the last moves on, the others go.
      {"two markers apart", kMarkerText + "A\r\nB\r\n" + kMarkerText + "C\r\nD\r\nE\r\n",
       "A\r\nB\r\nC\r\n" + kMarkerText + "D\r\nE\r\n", "D"},
      {"adjacent markers", kMarkerText + "A\r\n" + kMarkerText + "B\r\nC\r\n", "A\r\nB\r\n" + kMarkerText + "C\r\n", "C"},
      {"every entry marked", kMarkerText + "A\r\n" + kMarkerText + "B\r\n" + kMarkerText + "C\r\n",
       kMarkerText + "A\r\nB\r\nC\r\n", "A"},
      {"a double marker counts once", "A\r\n" + kMarkerText + kMarkerText + "B\r\nC\r\n",
       "A\r\nB\r\n" + kMarkerText + "C\r\n", "C"},
      {"a double marker on the next entry is not doubled", kMarkerText + "A\r\n" + kMarkerText + kMarkerText + "B\r\nC\r\n",
       "A\r\nB\r\n" + kMarkerText + "C\r\n", "C"},
      {"a double marker wraps to the first", kMarkerText + "A\r\nB\r\n" + kMarkerText + kMarkerText + "C\r\n",
       kMarkerText + "A\r\nB\r\nC\r\n", "A"},
      // A list without a marker starts on its first entry and installs the second.
      {"no marker", "A\r\nB\r\nC\r\n", "A\r\n" + kMarkerText + "B\r\nC\r\n", "B"},
      {"no marker, one entry", "A\r\n", kMarkerText + "A\r\n", "A"},
      {"empty list", "", kMarkerText + "\r\n", ""},
      {"only Ctrl-Z", "\x1A", kMarkerText + "\r\n", ""},
      // Names are bytes: blanks, case and paths are kept.
      {"names kept exactly", kMarkerText + "c:\\bbs\\a.ans \r\n/srv/B b\r\n", "c:\\bbs\\a.ans \r\n" + kMarkerText + "/srv/B b\r\n",
       "/srv/B b"},
      {"blank entry reached", kMarkerText + "A\r\n\r\nC\r\n", "A\r\n" + kMarkerText + "\r\nC\r\n", ""},
      // DOS text rules.
      {"last line without line end", kMarkerText + "A\r\nB", "A\r\n" + kMarkerText + "B\r\n", "B"},
      {"Ctrl-Z ends the list", kMarkerText + "A\r\nB\r\n\x1A" "C\r\n", "A\r\n" + kMarkerText + "B\r\n", "B"},
      {"LF-only list is one entry", kMarkerText + "A\nB\n", kMarkerText + "A\nB\n\r\n", "A\nB\n"},
      // Entries are kept whole and the marker never costs a byte of a name.
      {"long entry kept whole", kMarkerText + "A\r\n" + kLong + "\r\n", "A\r\n" + kMarkerText + kLong + "\r\n", kLong},
      {"50-byte name keeps its 50th byte", kMarkerText + "A\r\n" + k50 + "\r\n", "A\r\n" + kMarkerText + k50 + "\r\n", k50},
      {"50-byte first name on initialisation", k50 + "\r\nB\r\n", k50 + "\r\n" + kMarkerText + "B\r\n", "B"},
      {"50-byte name wrapped to", k50 + "\r\n" + kMarkerText + "B\r\n", kMarkerText + k50 + "\r\nB\r\n", k50},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Rotation r = Rotate(c.before);
    EXPECT_EQ(r.list, c.after) << c.label;
    EXPECT_EQ(r.screen, c.screen) << c.label;
  }
}

// The marker moves from entry 300 to 301, both beyond 250, and the whole list of 600 is compared,
// so a lost tail fails as surely as a misplaced marker.
TEST(ScreenListTest, MoreThan250EntriesAreAllKept) {
  std::string before, after;
  for (int i = 1; i <= 600; ++i) {
    std::string name = "S";
    name += std::to_string(i);
    name += ".ANS\r\n";
    // `before` and `after` get the same names in the same order and differ only in which entry has
    // the marker in front.
    before += (i == 300 ? kMarkerText : "") + name;
    after += (i == 301 ? kMarkerText : "") + name;
  }
  const Rotation r = Rotate(before);
  EXPECT_EQ(r.list, after);
  EXPECT_EQ(r.screen, "S301.ANS");
}

TEST(ScreenListTest, StatusLinesShowTheCheck) {
  EXPECT_EQ(Rotate(kMarkerText + "A\r\nB\r\n").console,
            "[  Reading             [SCREENS.LST]\n"
            "[  Checking integrity  [PASS]\n"
            "[  Moving marker\n"
            "[  Moving screen       [B]\n");
  EXPECT_EQ(Rotate("A\r\nB\r\n").console,
            "[  Reading             [SCREENS.LST]\n"
            "[  Checking integrity  [FAIL] [Initializing]\n"
            "[  Reading             [SCREENS.LST]\n"
            "[  Moving marker\n"
            "[  Moving screen       [B]\n");
}

// Makes every file operation of a run on a list fail in turn, with each kind of error,
// until the run no longer reaches the failing one. The list must afterwards be the list
// before, the initialised list (when it had no marker) or the rotated one, with nothing
// else left beside it and no handle left open. A failure the run cannot go on from names
// the list's step that failed, in the order the run makes them; one it goes on from (an
// attempt at the lock tried again, a look that only decides a refusal) ends the run at
// its missing screen (or the failing open of that screen) as any run ends.
TEST(ScreenListTest, AFailureAtAnyStepLeavesTheListWholeAndNamesTheStep) {
  // The list is read through its lock's handle.
  const std::vector<FileOp> kLoad = {FileOp::kRead, FileOp::kRead};
  // The new version is written, synced and closed before it is renamed into place.
  const std::vector<FileOp> kRewrite = {FileOp::kCreateReplacement, FileOp::kWriteReplacement,
                                        FileOp::kSyncReplacement,   FileOp::kCloseReplacement,
                                        FileOp::kRenameReplacement, FileOp::kSyncDirectory};
  std::vector<FileOp> marked_steps = kLoad;
  marked_steps.insert(marked_steps.end(), kRewrite.begin(), kRewrite.end());
  // Initialised, then moved on from the list as written, which is not read again.
  std::vector<FileOp> unmarked_steps = marked_steps;
  unmarked_steps.insert(unmarked_steps.end(), kRewrite.begin(), kRewrite.end());
  struct Case {
    const char* label;
    std::string before;
    std::string initialised;
    std::string after;
    std::vector<FileOp> steps;  // the list's steps that fail the run, in order
  };
  const Case cases[] = {
      {"marked list", kMarkerText + "A\r\nB\r\nC\r\n", "", "A\r\n" + kMarkerText + "B\r\nC\r\n", marked_steps},
      {"unmarked list", "A\r\nB\r\nC", kMarkerText + "A\r\nB\r\nC\r\n", "A\r\n" + kMarkerText + "B\r\nC\r\n",
       unmarked_steps},
  };
  for (const Case& c : cases) {
    for (const DosCode code : {DosCode::kAccessDenied, DosCode::kDiskWriteError, DosCode::kDiskReadError}) {
      std::vector<FileOp> failed_steps;
      bool reached = true;
      for (int step = 1; reached; ++step) {
        FakeFileSystem fs;
        fs.files["SCREENS.LST"] = c.before;
        fs.fail_at = step;
        fs.fail_code = code;
        Console console(-1, Display::kExact);
        RunProgress progress;
        const std::optional<IoFailure> failure = RunOnList(fs, console, &progress);
        reached = fs.operations >= step;
        const std::string& list = fs.files["SCREENS.LST"];
        const std::string where = std::string(c.label) + ", code " + std::to_string(static_cast<int>(code)) +
                                  ", failing operation " + std::to_string(step);
        EXPECT_TRUE(list == c.before || list == c.after || (!c.initialised.empty() && list == c.initialised))
            << where << ": list is now " << testing::PrintToString(list);
        EXPECT_EQ(fs.files.size(), 1u) << where << ": a temporary file is left";
        EXPECT_EQ(fs.OpenHandles(), 0u) << where;
        ASSERT_TRUE(failure) << where << ": the run ends at its missing screen or before";
        if (failure->location.role == FileRole::kScreen) {
          // Its missing screen, or the injected failure of the screen's own open.
          EXPECT_EQ(list, c.after) << where << ": the run went on to its screen";
          EXPECT_EQ(static_cast<int>(failure->location.op), static_cast<int>(FileOp::kOpenForReading)) << where;
          EXPECT_TRUE(failure->code == DosCode::kFileNotFound || failure->code == code) << where;
          continue;
        }
        EXPECT_EQ(failure->code, code) << where;
        EXPECT_EQ(failure->location.role, FileRole::kScreenList) << where;
        failed_steps.push_back(failure->location.op);
      }
      std::vector<int> got, want;
      for (const FileOp op : failed_steps) got.push_back(static_cast<int>(op));
      for (const FileOp op : c.steps) want.push_back(static_cast<int>(op));
      EXPECT_EQ(got, want) << c.label << ", code " << static_cast<int>(code);
    }
  }
}

TEST(ScreenListTest, EveryNewVersionOfTheListIsLockedBeforeItTakesTheName) {
  FakeFileSystem fs;
  fs.files["SCREENS.LST"] = "A\r\nB\r\n";  // no marker: two rewrites, two renames
  std::vector<bool> locked_at_rename;
  fs.after_rename = [&](const std::string& name) { locked_at_rename.push_back(fs.LockedNames().count(name) == 1); };
  Console console(-1, Display::kExact);
  RunProgress progress;
  RunOnList(fs, console, &progress);
  EXPECT_EQ(progress.screen_name, "B");
  EXPECT_EQ(locked_at_rename, (std::vector<bool>{true, true}));
  EXPECT_EQ(fs.LockedNames(), std::set<std::string>{}) << "the run lets go of its lock as it ends";
  EXPECT_EQ(fs.OpenHandles(), 0u);
}

}  // namespace
