#include "support/overlay_file_system.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "support/dos_text_file.h"
#include "tests/failure_of.h"
#include "tests/fake_file_system.h"

namespace {

std::string ReadAll(FileSystem& fs, const std::string& name) {
  DosTextFile file(fs, FileRole::kScreenList, name);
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
    DosTextFile list(overlay, FileRole::kScreenList, "SCREENS.LST");
    list.OpenForReplacing();
    list.WriteLine("NEW");
    list.Close();
    DosTextFile welcome(overlay, FileRole::kWelcome, "WELCOME.ANS");
    welcome.OpenForReplacing();
    welcome.WriteText("art");
    welcome.Close();
  }
  EXPECT_EQ(ReadAll(overlay, "SCREENS.LST"), "NEW\r\n");
  EXPECT_EQ(ReadAll(overlay, "WELCOME.ANS"), "art");
  ASSERT_NE(overlay.Written("WELCOME.ANS"), nullptr);
  EXPECT_EQ(disk.files, before) << "nothing reaches the disk";
  EXPECT_EQ(disk.OpenHandles(), 0u);
}

TEST(OverlayFileSystemTest, AWriteARunCouldNotMakeFailsTheSameWay) {
  FakeFileSystem disk;
  disk.files["SCREENS.LST"] = "A\r\n";
  disk.files["/bbs/x"] = "";
  disk.unwritable = {"SCREENS.LST", "/bbs"};
  OverlayFileSystem overlay(disk);
  const auto replace = FailureOf([&] {
    DosTextFile list(overlay, FileRole::kScreenList, "SCREENS.LST");
    list.OpenForReplacing();
  });
  ASSERT_TRUE(replace);
  EXPECT_EQ(RuntimeErrorReport(*replace), "Runtime error 005 at 0001:0030.\r\n");
  const auto create = FailureOf([&] {
    DosTextFile welcome(overlay, FileRole::kWelcome, "/nowhere/WELCOME.ANS");
    welcome.OpenForReplacing();
  });
  ASSERT_TRUE(create);
  EXPECT_EQ(RuntimeErrorReport(*create), "Runtime error 003 at 0003:0020.\r\n");
  EXPECT_EQ(overlay.Written("SCREENS.LST"), nullptr);
}

// The overlay meets a refused replacement at the step where the disk would refuse it,
// and tells a list then written in place from one replaced.
TEST(OverlayFileSystemTest, ARefusedReplacementIsKeptWithItsStep) {
  FakeFileSystem disk;
  disk.files["SCREENS.LST"] = "A\r\n";
  disk.files["/sticky/LIST"] = "A\r\n";
  disk.sticky = {"/sticky"};
  OverlayFileSystem overlay(disk);
  const auto rename = FailureOf([&] {
    DosTextFile list(overlay, FileRole::kScreenList, "/sticky/LIST");
    list.OpenForReplacing();
    list.WriteLine("B");
    list.Close();
  });
  ASSERT_TRUE(rename);
  EXPECT_EQ(RuntimeErrorReport(*rename), "Runtime error 005 at 0001:0034.\r\n");
  ASSERT_NE(overlay.RefusedReplacement("/sticky/LIST"), nullptr);
  EXPECT_EQ(overlay.RefusedReplacement("/sticky/LIST")->host_error, EPERM);
  EXPECT_EQ(ReadAll(overlay, "/sticky/LIST"), "A\r\n") << "the old list stays";

  // Written in place after the refusal, as a run may fall back to doing.
  DosTextFile in_place(overlay, FileRole::kScreenList, "/sticky/LIST");
  in_place.OpenForWriting();
  in_place.WriteLine("C");
  in_place.Close();
  EXPECT_TRUE(overlay.WrittenInPlace("/sticky/LIST"));
  EXPECT_EQ(ReadAll(overlay, "/sticky/LIST"), "C\r\n");

  // Replaced: neither refused nor in place.
  DosTextFile replaced(overlay, FileRole::kScreenList, "SCREENS.LST");
  replaced.OpenForReplacing();
  replaced.WriteLine("D");
  replaced.Close();
  EXPECT_EQ(overlay.RefusedReplacement("SCREENS.LST"), nullptr);
  EXPECT_FALSE(overlay.WrittenInPlace("SCREENS.LST"));
  EXPECT_EQ(disk.files["/sticky/LIST"], "A\r\n");
  EXPECT_EQ(disk.OpenHandles(), 0u);
}

}  // namespace
