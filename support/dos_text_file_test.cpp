/*
 * Checks DosTextFile and FileExists against a fake file system, whose files a test sets and
 * compares directly as strings in its `files` map. Larger tests run a table of cases, each with a
 * file system of its own, so neither contents nor injected failures carry over. Operations meant
 * to fail run inside FailureOf, which turns a thrown IoFailure into a value whose code, location
 * and reason can be compared. Written bytes are compared only after Close or a reopening, because
 * until then a new version has not taken the file's name.
 */
#include "support/dos_text_file.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/failure_of.h"
#include "tests/fake_clock.h"
#include "tests/fake_file_system.h"

namespace {

using Lines = std::vector<std::string>;

// Reads every line the way the program's readers do: test Eof, then read a line.
Lines ReadLineByLine(FakeFileSystem& fs, std::size_t limit) {
  // Reading has no use for the clock: OpenForReplacing is what refuses to run without one.
  DosTextFile file(fs, FileRole::kScreenList, "F", {.clock = &UnwatchedClock()});
  file.OpenForReading();
  Lines lines;
  while (!file.Eof()) lines.push_back(file.ReadLine(limit));
  // Closed explicitly because the destructor drops the status of its close, while Close passes it
  // through the check and would throw.
  file.Close();
  return lines;
}

TEST(DosTextFileTest, ReadsLinesByDosRules) {
  struct Case {
    const char* label;
    // Rows with a NUL among their bytes give the length as well, since a string made from the bare
    // literal would end at the NUL.
    std::string bytes;
    std::size_t limit;
    Lines lines;
  };
  // No fill takes more than 1 MiB, and the first at most 64 KiB, so these 3 MiB need at least four
  // fills. ReadText and SkipLine must both carry on across them.
  const std::string kLong(3 << 20, 'x');        // longer than the read buffer
  const std::string kToCr((1 << 20) - 1, 'y');  // its CR ends the first buffer fill
  // clang-format off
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
  // clang-format on
  for (const Case& c : cases) {
    FakeFileSystem fs;
    fs.files["F"] = c.bytes;
    EXPECT_EQ(ReadLineByLine(fs, c.limit), c.lines) << c.label;
    // Where no line reaches the limit, reading the whole file at once splits it the same way.
    const bool cut =
        std::any_of(c.lines.begin(), c.lines.end(), [&](const std::string& line) { return line.size() >= c.limit; });
    // ReadAllLines takes no limit, so a shortened line would come back whole there. A line of
    // exactly the limit counts as cut too, because the expected result alone cannot tell the two
    // apart: "ABC" at limit 3 is skipped although nothing of it was lost.
    if (cut) continue;
    DosTextFile file(fs, FileRole::kScreenList, "F", {.clock = &UnwatchedClock()});
    file.OpenForReading();
    std::string text;
    std::vector<std::string_view> views;
    // The views point into `text`, so it must stay alive and unchanged until they have been
    // compared.
    file.ReadAllLines(text, views);
    EXPECT_EQ(Lines(views.begin(), views.end()), c.lines) << c.label << ", read at once";
    // After a Ctrl-Z this answers from at_ctrl_z_ without another read; otherwise one more read
    // has to return nothing.
    EXPECT_TRUE(file.Eof()) << c.label;
  }
}

// A file read within bounds is read whole up to them and refused just past them, with
// code 5 at the read and a reason that says which bound it passed.
TEST(DosTextFileTest, ReadingWithinBoundsRefusesAFileBeyondThem) {
  // Lines of 4 bytes, 3 lines, 2 MiB in all. The file keeps only a pointer to the bounds, so they
  // have to outlive it.
  static constexpr TextBounds kBounds{4, 3, 1 << 21, "entry", "entries", "list"};
  struct Case {
    const char* label;
    std::string bytes;
    std::string reason;  // "": read whole
  };
  const std::string kMany((1 << 21) / 5 * 5, 'x');
  const Case cases[] = {
      // Within the bounds.
      {"lines as long as allowed", "ABCD\r\nEFGH", ""},
      {"as many lines as allowed", "A\r\nB\r\nC\r\n", ""},
      {"what follows a Ctrl-Z is not read", std::string("A\r\n\x1A") + std::string(3 << 20, 'x'), ""},
      // Beyond them.
      {"a line one byte too long", "ABCD\r\nEFGHI\r\n", "entry 2 is longer than 4 bytes: this is no list"},
      {"a last line too long", "ABCDE", "entry 1 is longer than 4 bytes: this is no list"},
      {"a line too long across buffer fills", "A\r\n" + std::string(3 << 20, 'x'),
       "entry 2 is longer than 4 bytes: this is no list"},
      {"one line too many", "A\r\nB\r\nC\r\nD", "it holds more than 3 entries: this is no list"},
      {"more bytes than allowed", "A" + kMany, "entry 1 is longer than 4 bytes: this is no list"},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    fs.files["F"] = c.bytes;
    DosTextFile file(fs, FileRole::kScreenList, "F", {.bounds = &kBounds, .clock = &UnwatchedClock()});
    file.OpenForReading();
    std::string text;
    std::vector<std::string_view> views;
    // Two places refuse a long line. With "A\r\n" and a long run of x, the first fill already
    // leaves a tail far over 4 bytes; one CR lies before it, so entry 2 is named without reading
    // on. "ABCDE" leaves a tail of 5, which passes there because one extra byte might be a split
    // LF, and the later split into lines refuses it as entry 1. For "D", three lines are already
    // held, which is the most allowed.
    const std::optional<IoFailure> failure = FailureOf([&] { file.ReadAllLines(text, views); });
    if (c.reason.empty()) {
      EXPECT_FALSE(failure) << c.label << ": " << (failure ? failure->reason : "");
      continue;
    }
    // ASSERT rather than EXPECT, as the lines below dereference the failure. It leaves the whole
    // test, so later cases do not run.
    ASSERT_TRUE(failure) << c.label;
    EXPECT_EQ(failure->code, DosCode::kAccessDenied) << c.label;
    EXPECT_EQ(failure->location.op, FileOp::kRead) << c.label;
    EXPECT_EQ(failure->reason, c.reason) << c.label;
    // Twice the 2 MiB bound on bytes, which leaves room for a string that doubles its storage as
    // it grows.
    EXPECT_LE(text.capacity(), std::size_t{4} << 20) << c.label << ": held within the bound";
  }
  // The bound on bytes holds for every read, also line by line.
  static constexpr TextBounds kFewBytes{DosTextFile::kWholeLine, 1000, 10, "line", "lines", "schedule"};
  FakeFileSystem fs;
  fs.files["F"] = "AAAA\r\nBBBB\r\nCCCC\r\n";
  DosTextFile file(fs, FileRole::kSchedule, "F", {.bounds = &kFewBytes, .clock = &UnwatchedClock()});
  file.OpenForReading();
  // The file has 18 bytes against a bound of 10. Fill counts bytes per read, not per line, so the
  // refusal can come out of Eof before any line is returned; both calls therefore belong inside
  // FailureOf.
  const std::optional<IoFailure> failure = FailureOf([&] {
    while (!file.Eof()) file.ReadLine(255);
  });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->reason, "it holds more than 10 bytes: this is no schedule");
}

TEST(DosTextFileTest, CopyTakesTheRestOfTheFileUpToCtrlZ) {
  FakeFileSystem fs;
  fs.files["S"] = std::string(
      "A\r\nB\r\nC\x1A"
      "hidden");
  fs.files["E"] = "";
  DosTextFile empty(fs, FileRole::kScreen, "E", {.clock = &UnwatchedClock()});
  empty.OpenForReading();
  EXPECT_TRUE(empty.Eof());

  DosTextFile in(fs, FileRole::kScreen, "S", {.clock = &UnwatchedClock()});
  in.OpenForReading();
  // This leaves "B\r\nC" unread in the buffer, so the copy has to begin with buffered bytes and
  // not with a fresh read.
  EXPECT_EQ(in.ReadLine(255), "A");
  DosTextFile out(fs, FileRole::kWelcome, "W", {.clock = &UnwatchedClock()});
  out.OpenForReplacing();
  in.CopyTo(out);
  out.Close();
  EXPECT_EQ(fs.files["W"], "B\r\nC");
  EXPECT_TRUE(in.Eof());
}

// The text in pieces, then what lies behind its first Ctrl-Z, which the checks read for
// hidden lines and the SAUCE record: together every byte of the file, split at the first
// Ctrl-Z wherever it falls among the reads.
TEST(DosTextFileTest, TheTextAndWhatLiesBehindItsCtrlZAreReadApart) {
  struct Case {
    const char* label;
    std::string text;    // before the first Ctrl-Z
    std::string behind;  // from it to the end
  };
  const std::string kBig(3 << 20, 'x');  // more than the buffer at its largest
  // clang-format off
  const Case cases[] = {
      {"no Ctrl-Z", "A\r\nB\r\n", ""},
      {"Ctrl-Z first", "", "\x1A" "A\r\n"},
      {"Ctrl-Z last", "A\r\n", "\x1A"},
      {"padding and a second Ctrl-Z", "A", "\x1A\x1A\r\n\x1A" "B"},
      {"Ctrl-Z at the end of the first read", std::string(64 * 1024 - 1, 'a'), "\x1A" "tail"},
      {"Ctrl-Z at the start of the second read", std::string(64 * 1024, 'a'), "\x1A" "tail"},
      {"long text", kBig, "\x1A" "tail"},
      {"long tail", "A", "\x1A" + kBig + "end"},
  };
  // clang-format on
  for (const Case& c : cases) {
    FakeFileSystem fs;
    // With 65,535 bytes of text the mark is the last byte of a full first read, so the first piece
    // behind the text is the mark alone. With 65,536 the second read starts with it: Fill reports
    // the end with end_ at 0, yet the five bytes of that read must still be handed over.
    fs.files["S"] = c.text + c.behind;
    DosTextFile file(fs, FileRole::kScreen, "S", {.clock = &UnwatchedClock()});
    file.OpenForReading();
    std::string text, behind;
    file.ReadPieces([&](std::string_view piece) { text += piece; });
    // ReadPieces has used up the text, so nothing is skipped here. The tail is read with the
    // buffer at the size it has by then, since only Fill grows it while reading.
    file.ReadBehindCtrlZ([&](std::string_view piece) {
      EXPECT_FALSE(piece.empty()) << c.label;
      behind += piece;
    });
    EXPECT_EQ(text, c.text) << c.label;
    EXPECT_EQ(behind, c.behind) << c.label;
    EXPECT_TRUE(file.Eof()) << c.label;
    file.Close();
  }
}

TEST(DosTextFileTest, ReadingBehindTheCtrlZSkipsTheRestOfTheTextAndReportsAFailedRead) {
  FakeFileSystem fs;
  // The literal is split after \x1A because C is a hex digit and would otherwise become part of
  // the escape.
  fs.files["S"] = std::string(
      "A\r\nB\r\n\x1A"
      "C");
  DosTextFile file(fs, FileRole::kScreen, "S", {.clock = &UnwatchedClock()});
  file.OpenForReading();
  EXPECT_EQ(file.ReadLine(255), "A");
  std::string behind;
  file.ReadBehindCtrlZ([&](std::string_view piece) { behind += piece; });
  EXPECT_EQ(behind,
            "\x1A"
            "C");

  // The file is read in one piece: the read after it, which finds the end, fails.
  file.OpenForReading();
  // Counted from the operations already done, so the reopening above is not included. The first
  // one to come is the fill that meets the 0x1A; the second is the read made after the tail has
  // gone to `take`.
  fs.fail_at = fs.operations + 2;
  fs.fail_code = DosCode::kDiskReadError;
  const std::optional<IoFailure> failure = FailureOf([&] { file.ReadBehindCtrlZ([](std::string_view) {}); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, DosCode::kDiskReadError);
  EXPECT_EQ(failure->location.op, FileOp::kRead);
  EXPECT_EQ(failure->location.role, FileRole::kScreen);
}

TEST(DosTextFileTest, LargeCopyCrossesBuffersWhole) {
  std::string screen;
  // A block of 65,536 bytes is no multiple of the ten-digit pattern, so a lost or swapped block
  // breaks the sequence.
  for (int i = 0; i < 300000; ++i) screen += static_cast<char>('0' + i % 10);
  FakeFileSystem fs;
  fs.files["S"] = screen + "\x1A" + "tail";
  DosTextFile in(fs, FileRole::kScreen, "S", {.clock = &UnwatchedClock()});
  in.OpenForReading();
  DosTextFile out(fs, FileRole::kWelcome, "W", {.clock = &UnwatchedClock()});
  out.OpenForReplacing();
  // Still waits in the output buffer when the copy starts. CopyTo has to flush it first, because
  // the copied blocks bypass that buffer and would otherwise land in front of it.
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
  // The code depends on the mode the file is in, the last part of the address on the operation
  // tried: both reads end in 0040 and both writes in 0041, whatever their code.
  const Case cases[] = {
      {"read a closed file", 0, false, 103, "Runtime error 103 at 0002:0040.\r\n"},
      {"write a closed file", 0, true, 103, "Runtime error 103 at 0002:0041.\r\n"},
      {"read a file open for writing", 2, false, 104, "Runtime error 104 at 0002:0040.\r\n"},
      {"write a file open for reading", 1, true, 105, "Runtime error 105 at 0002:0041.\r\n"},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    fs.files["F"] = "A";
    DosTextFile file(fs, FileRole::kScreen, "F", {.clock = &UnwatchedClock()});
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
  // The constructor does not touch the file system, so a missing file shows only at the open.
  DosTextFile file(fs, FileRole::kScreen, "missing", {.clock = &UnwatchedClock()});
  const std::optional<IoFailure> failure = FailureOf([&] { file.OpenForReading(); });
  ASSERT_TRUE(failure) << "opened a missing file";
  EXPECT_EQ(failure->code, DosCode::kFileNotFound);
  EXPECT_EQ(failure->host_error, ENOENT);
  EXPECT_EQ(failure->name, "missing");
  EXPECT_EQ(RuntimeErrorReport(*failure), "Runtime error 002 at 0002:0010.\r\n");
}

TEST(DosTextFileTest, WritesLandWholeAndInOrderAcrossBufferBoundaries) {
  // Write sizes around the buffer's first size (64 KiB) and its full size (1 MiB); every
  // second write is a whole line.
  constexpr std::size_t kFirst = 64 * 1024;
  // These repeat DosTextFile's private buffer sizes. If those change, change these too: the cases
  // would still pass but no longer meet the boundaries they are named for.
  constexpr std::size_t kFull = 1024 * 1024;
  struct Case {
    const char* label;
    std::vector<std::size_t> sizes;
  };
  // Odd positions gain a CR LF, so {kFirst - 2, 0} makes exactly 65,536 bytes. In {kFull - 3, 7,
  // 5}, three of the seven bytes fill the buffer, it goes out, and four wait in it. In {1, 3 *
  // kFull, 1}, the long write tops up the buffer and its remaining 2 MiB and one byte go straight
  // to the file.
  const Case cases[] = {
      {"nothing", {}},
      {"empty writes", {0, 0, 0}},
      {"short writes", {5, 1, 7}},
      {"fills the first buffer exactly", {kFirst - 2, 0}},
      {"outgrows the first buffer", {kFirst - 1, 2, 3}},
      {"fills the full buffer exactly, then more", {kFull - 2, 0, 1}},
      {"crosses the full buffer", {kFull - 3, 7, 5}},
      {"one write longer than the buffer", {1, 3 * kFull, 1}},
      {"a list's entries over several buffers", std::vector<std::size_t>(300000, 10)},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    DosTextFile file(fs, FileRole::kScreenList, "F", {.clock = &UnwatchedClock()});
    file.OpenForReplacing();
    std::string expected;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      std::string text(c.sizes[i], static_cast<char>('a' + i % 26));
      if (!text.empty()) text.back() = static_cast<char>('0' + i % 10);  // shows a lost or moved tail
      if (i % 2 == 1) {
        file.WriteLine(text);
        expected += text + "\r\n";
      } else {
        file.WriteText(text);
        expected += text;
      }
    }
    file.Close();
    EXPECT_EQ(fs.files["F"].size(), expected.size()) << c.label;
    // Compared as a bool, since EXPECT_EQ would print both strings, which run to megabytes, on a
    // mismatch.
    EXPECT_TRUE(fs.files["F"] == expected) << c.label << ": the bytes differ";
  }
}

TEST(DosTextFileTest, ReopeningWritesPendingOutputFirst) {
  FakeFileSystem fs;
  DosTextFile file(fs, FileRole::kWelcome, "W", {.clock = &UnwatchedClock()});
  file.OpenForReplacing();
  file.WriteText("kept");
  // Opening closes first, and that Close writes "kept" out and renames the new version into place,
  // so the read below finds it under the name.
  file.OpenForReading();
  EXPECT_EQ(file.ReadLine(255), "kept");
  // The one handle is the reader's; the one written through must be closed by now.
  EXPECT_EQ(fs.OpenHandles(), 1u);
}

// The list as a run holds it: read through the run's own open of it, which the run lets
// go of where a file it holds open cannot be renamed over. From then on the file is read
// by its name.
TEST(DosTextFileTest, AnOpenedHandleLetGoOfIsReadNoMore) {
  FakeFileSystem fs;
  fs.files["L"] = "old\r\n";
  fs.renames_refused_while_open = true;
  const FileSystem::LockAttempt opened = fs.TryLockFile("L", FileSystem::LockTry::kOpenOnly);
  ASSERT_TRUE(opened.status.ok());
  // The let_go callback captures this and `fs` by reference, so both are declared before the file
  // and outlive it. The file holds its own copy of the number.
  int handle = opened.handle;
  DosTextFile file(fs, FileRole::kScreenList, "L", {.opened_handle = handle, .clock = &UnwatchedClock(), .let_go = [&] {
                                                      fs.Close(std::exchange(handle, -1));
                                                    }});
  file.OpenForReading();
  EXPECT_EQ(file.ReadLine(DosTextFile::kWholeLine), "old");
  file.Close();
  EXPECT_EQ(fs.OpenHandles(), 1u) << "the caller's handle was closed";
  file.OpenForReplacing();
  file.WriteLine("new");
  // The rename is refused while the caller's handle is open, so let_go runs: the file first
  // forgets the number, then the callback closes it, and the rename is tried again.
  file.Close();
  EXPECT_EQ(handle, -1) << "never let go";
  EXPECT_EQ(fs.files["L"], "new\r\n");
  // Opens by name now. Had the file kept the old number, it would read from a closed handle, or
  // from another file that was since given the same number.
  file.OpenForReading();
  EXPECT_EQ(file.ReadLine(DosTextFile::kWholeLine), "new");
  file.Close();
  EXPECT_EQ(fs.OpenHandles(), 0u);
}

TEST(DosTextFileTest, FileExistsNeverFails) {
  struct Case {
    const char* label;
    std::string name;
    // 0 injects no failure, and `code` then has no effect.
    int fail_step;  // 1: the open fails, 2: the close fails
    DosCode code;
    bool exists;
  };
  // Only a missing file, a missing path and a denied access count as absent. The empty name is
  // answered before the file system is called at all.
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
    // Holds for the failing close as well: FileExists ignores that status and must still leave no
    // handle behind.
    EXPECT_EQ(fs.OpenHandles(), 0u) << c.label;
  }
}

}  // namespace
