/*
 * Checks rehearsed runs against real ones made on a fake file system. The first test takes its
 * expected lists and screens from InstallFromList itself, so it restates no rotation rule and
 * follows any change to them. The other two pin what that comparison leaves out: the entry number
 * reported, and that a preview stops at a run which cannot rotate.
 */
#include "inspect/preview.h"

#include <string>

#include <gtest/gtest.h>

#include "rotation/date_schedule.h"
#include "rotation/install_next_screen.h"
#include "rotation/screen_list.h"
#include "support/board_rights.h"
#include "tests/expected_output.h"
#include "tests/fake_clock.h"
#include "tests/fake_file_system.h"

namespace {

constexpr Date kDay{1994, 12, 24};

// What `count` real runs do to `fs`, run by run (their steps from the lock on, up to the
// screen, which is not there): the list and the screen chosen.
std::vector<std::pair<std::string, std::string>> RealRuns(FakeFileSystem fs, std::size_t count) {
  // The file system came by value, so these runs rewrite a copy that carries the marker from one
  // run to the next, while the caller's files stay as they were.
  std::vector<std::pair<std::string, std::string>> runs;
  for (std::size_t n = 0; n < count; ++n) {
    Console console = Console::Nowhere();
    const std::string list = SelectListFile(fs, console, [] { return kDay; });
    // Declared outside the try so that the screen name recorded before the throw can still be read
    // after it.
    RunProgress progress;
    progress.list_name = list;
    BoardRights rights(fs);
    try {
      InstallFromList(fs, console, UnwatchedClock(), list, {}, "/no-such-directory/WELCOME.ANS", progress, rights);
    } catch (const IoFailure&) {
      // Its screen is not there: the list has moved on all the same.
    }
    runs.emplace_back(list, progress.screen_name);
  }
  return runs;
}

// Seven runs outnumber the entries of the longest list here, which has five, so each case also
// goes past its last entry and round again.
TEST(PreviewTest, RunsFollowTheRotationAndChangeNothing) {
  struct Case {
    const char* label;
    std::string list;
  };
  const Case cases[] = {
      {"marked", "A\r\n" + kMarkerText + "B\r\nC\r\n"},
      {"no marker", "A\r\nB\r\nC\r\n"},
      {"two markers", kMarkerText + "A\r\nB\r\n" + kMarkerText + "C\r\nD\r\nE\r\n"},
      {"markers side by side", kMarkerText + "A\r\n" + kMarkerText + "B\r\nC\r\n"},
      {"one entry", "A\r\n"},
      {"empty entry", kMarkerText + "A\r\n\r\nC\r\n"},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    // 24 December lies between 12-20 and 12-31, so the list is reached through the schedule; there
    // is no SCREENS.LST to fall back on.
    fs.files["SCREENS.PCK"] = "12-20 XMAS.LST 12-31\r\n";
    fs.files["XMAS.LST"] = c.list;
    for (const char* screen : {"A", "B", "C", "D", "E"})
      fs.files[screen] = std::string("screen ") + screen +
                         "\x1A"
                         "tail";
    const auto before = fs.files;
    const std::vector<PreviewRun> runs = PreviewRuns(fs, kDay, 7);
    EXPECT_EQ(fs.files, before) << c.label;
    EXPECT_EQ(fs.OpenHandles(), 0u) << c.label;
    const auto real = RealRuns(fs, 7);
    // Must stop the test on a mismatch, since the loop below indexes both vectors by the size of
    // one.
    ASSERT_EQ(runs.size(), real.size()) << c.label;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].list_name, real[i].first) << c.label << " run " << i;
      EXPECT_EQ(runs[i].screen_name, real[i].second) << c.label << " run " << i;
      // An empty entry names a screen that does not exist.
      if (fs.files.count(real[i].second)) {
        // The text from the 0x1A on is not expected: file A holds "screen A", the 0x1A and "tail",
        // and only "screen A" is installed.
        EXPECT_EQ(runs[i].screen, "screen " + real[i].second) << c.label << " run " << i;
        EXPECT_FALSE(runs[i].failure) << c.label << " run " << i;
      } else {
        ASSERT_TRUE(runs[i].failure) << c.label << " run " << i;
        EXPECT_EQ(RuntimeErrorReport(*runs[i].failure), "Runtime error 002 at 0002:0010.\r\n");
      }
    }
  }
}

// With no marker in the list the first run installs entry 2, not 1; the second takes 3 and the
// third wraps to 1.
TEST(PreviewTest, TheEntryShownIsTheOneTheRunMarks) {
  FakeFileSystem fs;
  fs.files["SCREENS.LST"] = "A\r\nB\r\nC\r\n";
  for (const char* screen : {"A", "B", "C"}) fs.files[screen] = screen;
  const std::vector<PreviewRun> runs = PreviewRuns(fs, kDay, 3);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].entry, 2u);
  EXPECT_EQ(runs[1].entry, 3u);
  EXPECT_EQ(runs[2].entry, 1u);
}

TEST(PreviewTest, ARunThatCannotRotateEndsThePreview) {
  FakeFileSystem fs;
  fs.files["SCREENS.LST"] = kMarkerText + "A\r\nB\r\n";
  // The list can be read but not rewritten, so the run fails before rotating and the second of the
  // two runs asked for is never rehearsed.
  fs.unwritable = {"SCREENS.LST"};
  std::vector<PreviewRun> runs = PreviewRuns(fs, kDay, 2);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_TRUE(runs[0].failure);
  EXPECT_EQ(RuntimeErrorReport(*runs[0].failure), "Runtime error 005 at 0001:0030.\r\n");

  // A missing list is reported through list_missing rather than as a failure, and it ends the
  // preview after one run just the same.
  fs.files.erase("SCREENS.LST");
  runs = PreviewRuns(fs, kDay, 2);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].list_missing);
}

}  // namespace
