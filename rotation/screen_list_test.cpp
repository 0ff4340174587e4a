#include "rotation/screen_list.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/file_lock.h"
#include "tests/expected_output.h"
#include "tests/failure_of.h"
#include "tests/fake_clock.h"
#include "tests/fake_file_system.h"

namespace {

struct Rotation {
  std::string list;
  std::string screen;
  std::string console;
};

Rotation Rotate(const std::string& before) {
  FakeFileSystem fs;
  fs.files["SCREENS.LST"] = before;
  Console console(-1, Display::kExact);
  DosTextFile file(fs, FileRole::kScreenList, "SCREENS.LST");
  file.UseClock(UnwatchedClock());
  std::string screen = RotateList(file, console);
  EXPECT_EQ(fs.OpenHandles(), 0u) << "the list is closed when the rotation returns";
  EXPECT_EQ(fs.files.size(), 1u) << "no file but the list is left";
  return Rotation{fs.files["SCREENS.LST"], screen, console.Pending()};
}

TEST(ScreenListTest, RotationMovesTheMarkerAndNamesTheNewScreen) {
  struct Case {
    const char* label;
    std::string before;
    std::string after;
    std::string screen;
  };
  const std::string kLong(300, 'L');
  const std::string k50(50, 'F');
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
  for (const Case& c : cases) {
    const Rotation r = Rotate(c.before);
    EXPECT_EQ(r.list, c.after) << c.label;
    EXPECT_EQ(r.screen, c.screen) << c.label;
  }
}

TEST(ScreenListTest, MoreThan250EntriesAreAllKept) {
  std::string before, after;
  for (int i = 1; i <= 600; ++i) {
    std::string name = "S";
    name += std::to_string(i);
    name += ".ANS\r\n";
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
            "[  Moving marker\n");
  EXPECT_EQ(Rotate("A\r\nB\r\n").console,
            "[  Reading             [SCREENS.LST]\n"
            "[  Checking integrity  [FAIL] [Initializing]\n"
            "[  Reading             [SCREENS.LST]\n"
            "[  Moving marker\n");
}

// Makes every file operation of a rotation fail in turn, with each kind of error: the
// failure must name the step that failed, and the list must afterwards be the list
// before, the initialised list (when it had no marker) or the rotated one, with nothing
// else left beside it and no handle left open.
TEST(ScreenListTest, AFailureAtAnyStepLeavesTheListWholeAndNamesTheStep) {
  // The operations of one rewrite of the list, in order.
  const std::vector<FileOp> kLoad = {FileOp::kOpenForReading, FileOp::kRead, FileOp::kRead,
                                     FileOp::kCloseAfterReading};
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
    std::vector<FileOp> steps;
  };
  const Case cases[] = {
      {"marked list", kMarkerText + "A\r\nB\r\nC\r\n", "", "A\r\n" + kMarkerText + "B\r\nC\r\n", marked_steps},
      {"unmarked list", "A\r\nB\r\nC", kMarkerText + "A\r\nB\r\nC\r\n", "A\r\n" + kMarkerText + "B\r\nC\r\n",
       unmarked_steps},
  };
  for (const Case& c : cases) {
    for (const DosCode code : {DosCode::kAccessDenied, DosCode::kDiskWriteError, DosCode::kDiskReadError}) {
      for (std::size_t step = 1; step <= c.steps.size() + 1; ++step) {
        FakeFileSystem fs;
        fs.files["SCREENS.LST"] = c.before;
        fs.fail_at = static_cast<int>(step);
        fs.fail_code = code;
        Console console(-1, Display::kExact);
        std::optional<IoFailure> failure;
        {
          DosTextFile file(fs, FileRole::kScreenList, "SCREENS.LST");
          file.UseClock(UnwatchedClock());
          failure = FailureOf([&] { RotateList(file, console); });
        }
        const bool completed = step > c.steps.size();
        const std::string& list = fs.files["SCREENS.LST"];
        const std::string where = std::string(c.label) + ", code " + std::to_string(static_cast<int>(code)) +
                                  ", failing step " + std::to_string(step);
        EXPECT_TRUE(list == c.before || list == c.after || (!c.initialised.empty() && list == c.initialised))
            << where << ": list is now " << testing::PrintToString(list);
        EXPECT_EQ(fs.files.size(), 1u) << where << ": a temporary file is left";
        EXPECT_EQ(fs.OpenHandles(), 0u) << where;
        if (completed) {
          EXPECT_FALSE(failure) << where << ": the rotation has more steps than the table";
          EXPECT_EQ(fs.operations, static_cast<int>(c.steps.size())) << where;
          EXPECT_EQ(list, c.after) << where;
          continue;
        }
        ASSERT_TRUE(failure) << where << ": no failure";
        EXPECT_EQ(failure->code, code) << where;
        EXPECT_EQ(failure->location.role, FileRole::kScreenList) << where;
        EXPECT_EQ(static_cast<int>(failure->location.op), static_cast<int>(c.steps[step - 1])) << where;
      }
    }
  }
}

TEST(ScreenListTest, EveryNewVersionOfTheListIsLockedBeforeItTakesTheName) {
  FakeFileSystem fs;
  fs.files["SCREENS.LST"] = "A\r\nB\r\n";  // no marker: two rewrites, two renames
  std::vector<bool> locked_at_rename;
  fs.after_rename = [&](const std::string& name) { locked_at_rename.push_back(fs.LockedNames().count(name) == 1); };
  Console console(-1, Display::kExact);
  {
    FakeClock clock;
    FileLock lock(fs, clock);
    ASSERT_TRUE(lock.Acquire("SCREENS.LST", std::chrono::milliseconds(200),
                             Location{FileRole::kScreenList, FileOp::kWaitForLock}));
    DosTextFile list(fs, FileRole::kScreenList, "SCREENS.LST");
    list.UseClock(UnwatchedClock());
    list.LockNewVersionsWith(lock);
    EXPECT_EQ(RotateList(list, console), "B");
    EXPECT_EQ(fs.LockedNames(), std::set<std::string>{"SCREENS.LST"});
  }
  EXPECT_EQ(locked_at_rename, (std::vector<bool>{true, true}));
  EXPECT_EQ(fs.OpenHandles(), 0u) << "every lock is released with the FileLock";
}

}  // namespace
