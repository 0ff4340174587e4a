#include "support/dos_text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/failure_of.h"
#include "tests/fake_file_system.h"
#include "tests/scratch_dir.h"

namespace {

using Lines = std::vector<std::string>;

// Reads every line the way the program's readers do: test Eof, then read a line.
Lines ReadLineByLine(FakeFileSystem& fs, std::size_t limit) {
  DosTextFile file(fs, FileRole::kScreenList, "F");
  file.OpenForReading();
  Lines lines;
  while (!file.Eof()) lines.push_back(file.ReadLine(limit));
  file.Close();
  return lines;
}

TEST(DosTextFileTest, ReadsLinesByDosRules) {
  struct Case {
    const char* label;
    std::string bytes;
    std::size_t limit;
    Lines lines;
  };
  const std::string kLong(3 << 20, 'x');           // longer than the read buffer
  const std::string kToCr((1 << 20) - 1, 'y');     // its CR ends the first buffer fill
  const Case cases[] = {
      // Empty cases.
      {"empty file", "", 255, {}},
      {"Ctrl-Z first", std::string("\x1A" "A\r\n", 4), 255, {}},
      {"only a line end", "\r\n", 255, {""}},
      // Line ends.
      {"CR LF lines", "A\r\nB\r\n", 255, {"A", "B"}},
      {"last line without line end", "A\r\nB", 255, {"A", "B"}},
      {"LF alone is an ordinary byte", "A\nB\n", 255, {"A\nB\n"}},
      {"CR alone ends a line", "A\rB", 255, {"A", "B"}},
      {"CR CR LF is an empty line", "A\r\r\nB", 255, {"A", "", "B"}},
      {"LF CR LF keeps the leading LF", "A\r\n\nB\r\n", 255, {"A", "\nB"}},
      // Ctrl-Z ends the file.
      {"Ctrl-Z inside a line", std::string("AB\x1A" "CD\r\nE\r\n"), 255, {"AB"}},
      {"Ctrl-Z after a line end", std::string("A\r\n\x1A" "B\r\n"), 255, {"A"}},
      {"Ctrl-Z right after CR", std::string("A\r\x1A\nB"), 255, {"A"}},
      // Limits.
      {"line over the limit is cut", "ABCDEF\r\nG\r\n", 3, {"ABC", "G"}},
      {"line exactly at the limit", "ABC\r\nG", 3, {"ABC", "G"}},
      {"whole lines, however long", kLong + "\r\nB", DosTextFile::kWholeLine, {kLong, "B"}},
      {"CR and LF in two buffer fills", kToCr + "\r\nB", DosTextFile::kWholeLine, {kToCr, "B"}},
      {"cut line skipped across fills", kLong + "\r\nB", 255, {kLong.substr(0, 255), "B"}},
      {"bytes are kept as they are", std::string("\x00\xFF\x10 a \t\r\n", 9), 255,
       {std::string("\x00\xFF\x10 a \t", 7)}},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    fs.files["F"] = c.bytes;
    EXPECT_EQ(ReadLineByLine(fs, c.limit), c.lines) << c.label;
    // Where no line reaches the limit, reading the whole file at once splits it the same way.
    const bool cut = std::any_of(c.lines.begin(), c.lines.end(),
                                 [&](const std::string& line) { return line.size() >= c.limit; });
    if (cut) continue;
    DosTextFile file(fs, FileRole::kScreenList, "F");
    file.OpenForReading();
    std::string text;
    std::vector<std::string_view> views;
    file.ReadAllLines(text, views);
    EXPECT_EQ(Lines(views.begin(), views.end()), c.lines) << c.label << ", read at once";
    EXPECT_TRUE(file.Eof()) << c.label;
  }
}

TEST(DosTextFileTest, CopyTakesTheRestOfTheFileUpToCtrlZ) {
  FakeFileSystem fs;
  fs.files["S"] = std::string("A\r\nB\r\nC\x1A" "hidden");
  fs.files["E"] = "";
  DosTextFile empty(fs, FileRole::kScreen, "E");
  empty.OpenForReading();
  EXPECT_TRUE(empty.Eof());

  DosTextFile in(fs, FileRole::kScreen, "S");
  in.OpenForReading();
  EXPECT_EQ(in.ReadLine(255), "A");
  DosTextFile out(fs, FileRole::kWelcome, "W");
  out.OpenForReplacing();
  in.CopyTo(out);
  out.Close();
  EXPECT_EQ(fs.files["W"], "B\r\nC");
  EXPECT_TRUE(in.Eof());
}

TEST(DosTextFileTest, LargeCopyCrossesBuffersWhole) {
  std::string screen;
  for (int i = 0; i < 300000; ++i) screen += static_cast<char>('0' + i % 10);
  FakeFileSystem fs;
  fs.files["S"] = screen + "\x1A" + "tail";
  DosTextFile in(fs, FileRole::kScreen, "S");
  in.OpenForReading();
  DosTextFile out(fs, FileRole::kWelcome, "W");
  out.OpenForReplacing();
  out.WriteText("<");
  in.CopyTo(out);
  out.Close();
  EXPECT_EQ(fs.files["W"], "<" + screen);
}

TEST(DosTextFileTest, WrongModeIsReportedWithItsCode) {
  struct Case {
    const char* label;
    int open;  // 0 closed, 1 reading, 2 writing
    bool write;
    int code;
    const char* report;
  };
  const Case cases[] = {
      {"read a closed file", 0, false, 103, "Runtime error 103 at 0002:0040.\r\n"},
      {"write a closed file", 0, true, 103, "Runtime error 103 at 0002:0041.\r\n"},
      {"read a file open for writing", 2, false, 104, "Runtime error 104 at 0002:0040.\r\n"},
      {"write a file open for reading", 1, true, 105, "Runtime error 105 at 0002:0041.\r\n"},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    fs.files["F"] = "A";
    DosTextFile file(fs, FileRole::kScreen, "F");
    if (c.open == 1) file.OpenForReading();
    if (c.open == 2) file.OpenForReplacing();
    const std::optional<IoFailure> failure = FailureOf([&] {
      if (c.write) {
        file.WriteText("x");
      } else {
        file.ReadLine(10);
      }
    });
    ASSERT_TRUE(failure) << c.label << ": no failure";
    EXPECT_EQ(static_cast<int>(failure->code), c.code) << c.label;
    EXPECT_EQ(RuntimeErrorReport(*failure), c.report) << c.label;
  }
}

TEST(DosTextFileTest, FailuresCarryTheirLocationNameAndHostError) {
  FakeFileSystem fs;
  DosTextFile file(fs, FileRole::kScreen, "missing");
  const std::optional<IoFailure> failure = FailureOf([&] { file.OpenForReading(); });
  ASSERT_TRUE(failure) << "opened a missing file";
  EXPECT_EQ(failure->code, DosCode::kFileNotFound);
  EXPECT_EQ(failure->host_error, ENOENT);
  EXPECT_EQ(failure->name, "missing");
  EXPECT_EQ(RuntimeErrorReport(*failure), "Runtime error 002 at 0002:0010.\r\n");
}

TEST(DosTextFileTest, ReopeningWritesPendingOutputFirst) {
  FakeFileSystem fs;
  DosTextFile file(fs, FileRole::kWelcome, "W");
  file.OpenForReplacing();
  file.WriteText("kept");
  file.OpenForReading();
  EXPECT_EQ(file.ReadLine(255), "kept");
  EXPECT_EQ(fs.OpenHandles(), 1u);
}

TEST(DosTextFileTest, FileExistsNeverFails) {
  struct Case {
    const char* label;
    std::string name;
    int fail_step;  // 1: the open fails, 2: the close fails
    DosCode code;
    bool exists;
  };
  const Case cases[] = {
      {"present", "HERE", 0, DosCode::kOk, true},
      {"missing", "GONE", 0, DosCode::kOk, false},
      {"empty name", "", 0, DosCode::kOk, false},
      {"access denied", "HERE", 1, DosCode::kAccessDenied, false},
      {"path not found", "HERE", 1, DosCode::kPathNotFound, false},
      // An error that cannot tell is left to the checked open to report.
      {"disk read error", "HERE", 1, DosCode::kDiskReadError, true},
      {"too many open files", "HERE", 1, DosCode::kTooManyOpenFiles, true},
      {"failing close of a file that opened", "HERE", 2, DosCode::kDiskReadError, true},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    fs.files["HERE"] = "";
    fs.fail_at = c.fail_step;
    fs.fail_code = c.code;
    EXPECT_EQ(FileExists(fs, c.name), c.exists) << c.label;
    EXPECT_EQ(fs.OpenHandles(), 0u) << c.label;
  }
}

// The host file layer, once, in a scratch directory.
class HostFilesTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }
  void Put(const std::string& name, const std::string& bytes) const { dir_.Put(name, bytes); }
  std::string Get(const std::string& name) const { return dir_.Get(name); }
  std::vector<std::string> Names() const { return dir_.Names(); }
  void Replace(const std::string& name, const std::string& bytes) const {
    DosTextFile file(HostFileSystem(), FileRole::kScreenList, Path(name));
    file.OpenForReplacing();
    file.WriteText(bytes);
    file.Close();
  }

  ScratchDir dir_;
};

TEST_F(HostFilesTest, ReplacementKeepsModeAndLeavesNoTemporaryFile) {
  Put("L", "old");
  ASSERT_EQ(chmod(Path("L").c_str(), 0640), 0);
  Replace("L", "new\r\n");
  EXPECT_EQ(Get("L"), "new\r\n");
  struct stat st;
  ASSERT_EQ(stat(Path("L").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"L"}));
}

TEST_F(HostFilesTest, ReplacementKeepsTheOwnerWhereItMaySetIt) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  Put("L", "old");
  ASSERT_EQ(chown(Path("L").c_str(), 65534, 65534), 0);
  Replace("L", "new");
  struct stat st;
  ASSERT_EQ(stat(Path("L").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

TEST_F(HostFilesTest, ReplacingThroughALinkReplacesTheFileItPointsTo) {
  ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
  Put("real/L", "old");
  ASSERT_EQ(symlink("real/L", Path("link").c_str()), 0);
  Replace("link", "new");
  struct stat st;
  ASSERT_EQ(lstat(Path("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Get("real/L"), "new");
  EXPECT_EQ(Names(), (std::vector<std::string>{"link", "real"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("real")), {}), 1);
}

// The question the read-only modes ask, CheckReplaceable, gets the answer that a
// replacement then meets: the same failure, or success, and in place or not. (As root
// here, so the cases of a user who may not write are run end to end as user nobody.)
TEST_F(HostFilesTest, CheckReplaceableForetellsTheReplacement) {
  Put("F", "x");
  ASSERT_EQ(mkdir(Path("D").c_str(), 0755), 0);
  ASSERT_EQ(symlink("F", Path("LINK").c_str()), 0);
  ASSERT_EQ(symlink("nowhere/x", Path("DANGLING").c_str()), 0);
  const std::string names[] = {
      Path("F"),        Path("NEW"),       Path("LINK"),     Path("DANGLING"), Path("D"),
      Path("D/"),       Path("nothere/"),  Path("F/"),       Path("F/x"),      Path("nodir/x"),
      Path("nodir/x/"), Path("F/x/"),      "/dev/null",      "",               Path("F") + std::string(1, '\0'),
  };
  FileSystem& fs = HostFileSystem();
  for (const std::string& name : names) {
    const FileSystem::ReplaceCheck check = fs.CheckReplaceable(name);
    FileSystem::Replacement replacement;
    const IoStatus created = fs.CreateReplacement(name, &replacement);
    EXPECT_EQ(static_cast<int>(check.status.code), static_cast<int>(created.code)) << "'" << name << "'";
    EXPECT_EQ(check.status.host_error, created.host_error) << "'" << name << "'";
    EXPECT_EQ(check.in_place, replacement.in_place) << "'" << name << "'";
    if (created.ok()) {
      fs.Close(replacement.handle);
      fs.EndReplacement(&replacement);
    }
  }
  EXPECT_EQ(Get("F"), "x");
  EXPECT_EQ(Names(), (std::vector<std::string>{"D", "DANGLING", "F", "LINK"}))
      << "a new version that is never renamed leaves nothing";
}

TEST_F(HostFilesTest, OpenErrorsBecomeDosCodes) {
  Put("F", "x");
  ASSERT_EQ(mkdir(Path("D").c_str(), 0755), 0);
  struct Case {
    const char* label;
    std::string name;
    bool write;
    int code;
  };
  const Case cases[] = {
      {"missing file", Path("nope"), false, 2},
      {"missing directory on the way", Path("nodir/x"), true, 3},
      {"a file used as a directory", Path("F/x"), false, 3},
      {"a directory read as a file", Path("D"), false, 5},
      {"a directory written as a file", Path("D"), true, 5},
      {"a name ending in a slash, written", Path("nothere/"), true, 5},
      {"a file on the way, written", Path("F/x"), true, 3},
      {"a name holding NUL", Path("F") + std::string(1, '\0') + "x", false, 2},
      {"a name holding NUL, written", Path("F") + std::string(1, '\0'), true, 2},
      {"the empty name", "", false, 2},
  };
  for (const Case& c : cases) {
    DosTextFile file(HostFileSystem(), FileRole::kScreen, c.name);
    const std::optional<IoFailure> failure =
        FailureOf([&] { c.write ? file.OpenForReplacing() : file.OpenForReading(); });
    ASSERT_TRUE(failure) << c.label;
    EXPECT_EQ(static_cast<int>(failure->code), c.code) << c.label;
  }
  EXPECT_EQ(Get("F"), "x") << "a name holding NUL must not reach the file before it";
}

TEST_F(HostFilesTest, FullDiskIsCode101AtTheWrite) {
  DosTextFile file(HostFileSystem(), FileRole::kWelcome, "/dev/full");
  file.OpenForReplacing();
  file.WriteText("x");
  const std::optional<IoFailure> failure = FailureOf([&] { file.Close(); });
  ASSERT_TRUE(failure) << "wrote to /dev/full";
  EXPECT_EQ(static_cast<int>(failure->code), 101);
  EXPECT_EQ(failure->location.op, FileOp::kWrite);
  EXPECT_EQ(failure->host_error, ENOSPC);
}

}  // namespace
