/*
 * Checks the overlay against a fake disk: files are rewritten through DosTextFile on the overlay,
 * then read back through the same overlay, while the disk beneath must stay as it was. Each test
 * sets up the fake disk first, with the names and directories that refuse writing, and then builds
 * its own overlay on it. Failures are caught and compared as the runtime error text a run would
 * print. The overlay also reports, for each name, whether its rewrite went in place.
 */
#include "support/overlay_file_system.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "support/dos_text_file.h"
#include "tests/failure_of.h"
#include "tests/fake_clock.h"
#include "tests/fake_file_system.h"

namespace {

// Returns the text with its line ends, not the split lines, so a test compares exact bytes: a
// written line NEW must come back as "NEW\r\n".
std::string ReadAll(FileSystem& fs, const std::string& name) {
  DosTextFile file(fs, FileRole::kScreenList, name, {.clock = &UnwatchedClock()});
  file.OpenForReading();
  std::string text;
  std::vector<std::string_view> lines;
  file.ReadAllLines(text, lines);
  file.Close();
  return text;
}

TEST(OverlayFileSystemTest, WritesStayInMemoryAndAreReadBack) {
  FakeFileSystem disk;
  disk.files["SCREENS.LST"] = "A\r\nB\r\n";
  const auto before = disk.files;
  OverlayFileSystem overlay(disk);
  {
    DosTextFile list(overlay, FileRole::kScreenList, "SCREENS.LST", {.clock = &UnwatchedClock()});
    list.OpenForReplacing();
    // These bytes stay with the open handle; the overlay shows them under the name only after the
    // handle is closed and, for a new version, committed.
    list.WriteLine("NEW");
    list.Close();
    DosTextFile welcome(overlay, FileRole::kWelcome, "WELCOME.ANS", {.clock = &UnwatchedClock()});
    welcome.OpenForReplacing();
    welcome.WriteText("art");
    welcome.Close();
  }
  EXPECT_EQ(ReadAll(overlay, "SCREENS.LST"), "NEW\r\n");
  EXPECT_EQ(ReadAll(overlay, "WELCOME.ANS"), "art");
  ASSERT_NE(overlay.Written("WELCOME.ANS"), nullptr);
  EXPECT_EQ(disk.files, before) << "nothing reaches the disk";
  // The overlay is still alive here, so its destructor cannot have closed anything: each handle
  // taken from the disk must already have been given back by Close.
  EXPECT_EQ(disk.OpenHandles(), 0u);
}

TEST(OverlayFileSystemTest, AWriteARunCouldNotMakeFailsTheSameWay) {
  FakeFileSystem disk;
  disk.files["SCREENS.LST"] = "A\r\n";
  disk.files["/bbs/x"] = "";
  disk.unwritable = {"SCREENS.LST", "/bbs"};
  OverlayFileSystem overlay(disk);
  // Opening alone must fail: CreateReplacement returns the status of CheckReplaceable before it
  // makes a handle, so nothing needs to be written.
  const auto replace = FailureOf([&] {
    DosTextFile list(overlay, FileRole::kScreenList, "SCREENS.LST", {.clock = &UnwatchedClock()});
    list.OpenForReplacing();
  });
  ASSERT_TRUE(replace);
  EXPECT_EQ(RuntimeErrorReport(*replace), "Runtime error 005 at 0001:0030.\r\n");
  const auto create = FailureOf([&] {
    DosTextFile welcome(overlay, FileRole::kWelcome, "/nowhere/WELCOME.ANS", {.clock = &UnwatchedClock()});
    welcome.OpenForReplacing();
  });
  ASSERT_TRUE(create);
  EXPECT_EQ(RuntimeErrorReport(*create), "Runtime error 003 at 0003:0020.\r\n");
  // The refused rewrite left no entry among the written files, so a later read would still get the
  // disk's list.
  EXPECT_EQ(overlay.Written("SCREENS.LST"), nullptr);
}

// A rewrite goes in place exactly where a run's would, and the overlay tells which way
// each file went and why.
TEST(OverlayFileSystemTest, ARewriteGoesInPlaceWhereARunsWould) {
  FakeFileSystem disk;
  disk.files["SCREENS.LST"] = "A\r\n";
  disk.files["/locked/LIST"] = "A\r\nB\r\n";
  disk.files["/dev/pipe"] = "";
  disk.unwritable = {"/locked"};
  disk.written_in_place = {"/dev/pipe"};
  const auto before = disk.files;
  OverlayFileSystem overlay(disk);
  const auto rewrite = [&](const std::string& name, const std::string& line) {
    DosTextFile file(overlay, FileRole::kScreenList, name, {.clock = &UnwatchedClock()});
    file.OpenForReplacing();
    file.WriteLine(line);
    file.Close();
  };
  rewrite("SCREENS.LST", "NEW");
  rewrite("/locked/LIST", "C");
  rewrite("/dev/pipe", "P");
  struct Case {
    std::string name;
    bool in_place;
    int directory_error;
    std::string bytes;
  };
  // A locked directory forces the second in place and leaves EACCES as the reason; the pipe goes
  // in place by its own nature, so its error is 0. The second also shows that old bytes do not
  // linger: two lines become just "C\r\n".
  const Case cases[] = {
      {"SCREENS.LST", false, 0, "NEW\r\n"},
      {"/locked/LIST", true, EACCES, "C\r\n"},
      {"/dev/pipe", true, 0, "P\r\n"},
  };
  for (const Case& c : cases) {
    const ModeFiles::ReplaceCheck* check = overlay.LastRewrite(c.name);
    ASSERT_NE(check, nullptr) << c.name;
    EXPECT_EQ(check->in_place, c.in_place) << c.name;
    EXPECT_EQ(check->directory_error, c.directory_error) << c.name;
    EXPECT_EQ(ReadAll(overlay, c.name), c.bytes) << c.name;
  }
  // Only CreateReplacement records a check, so a name never rewritten has none.
  EXPECT_EQ(overlay.LastRewrite("WELCOME.ANS"), nullptr);
  EXPECT_EQ(disk.files, before) << "nothing reaches the disk";
  EXPECT_EQ(disk.OpenHandles(), 0u);

  // A new file in a directory that takes none cannot be made, in place or otherwise.
  const auto create = FailureOf([&] {
    DosTextFile welcome(overlay, FileRole::kWelcome, "/locked/WELCOME.ANS", {.clock = &UnwatchedClock()});
    welcome.OpenForReplacing();
  });
  ASSERT_TRUE(create);
  EXPECT_EQ(RuntimeErrorReport(*create), "Runtime error 005 at 0003:0020.\r\n");
}

}  // namespace
