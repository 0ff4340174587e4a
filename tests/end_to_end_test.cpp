// End-to-end tests: the built kestravo runs in scratch directories; each test checks what
// it printed, its exit status and the bytes of every file it touched.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/built_program.h"
#include "tests/expected_output.h"
#include "tests/sauce_record.h"
#include "tests/test_date.h"
#include "tests/under_wine.h"

namespace {

// The lines of a rotation that first gives the list its marker.
std::string InitialisedAndRotated(const std::string& list_name, const std::string& screen) {
  return "[  Reading             [" + list_name +
         "]\n"
         "[  Checking integrity  [FAIL] [Initializing]\n"
         "[  Reading             [" +
         list_name +
         "]\n"
         "[  Moving marker\n"
         "[  Moving screen       [" +
         screen + "]\n";
}

TEST(EndToEndTest, UsageErrorsChangeNothingAndEndWithStatusZero) {
  struct Case {
    const char* label;
    bool list;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"no list and no parameter", false, {}, kMissingList},
      {"no list", false, {"WELCOME.ANS"}, kMissingList},
      {"no parameter", true, {}, kMissingParameter},
      {"empty parameter", true, {""}, kMissingParameter},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    if (c.list) dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
    std::vector<std::string> args = c.args;
    if (!args.empty() && !args[0].empty()) args[0] = dir / args[0];
    const RunResult r = Kestravo(dir, args);
    EXPECT_EQ(r.output, kBanner + c.message) << c.label;
    EXPECT_EQ(r.status, 0) << c.label;
    EXPECT_EQ(dir.Names(), c.list ? std::vector<std::string>{"SCREENS.LST"} : std::vector<std::string>{}) << c.label;
    if (c.list) {
      EXPECT_EQ(dir.Get("SCREENS.LST"), kMarkerText + "A.ANS\r\nB.ANS\r\n") << c.label;
    }
  }
}

// The marker stands in front of the entry installed last. A run moves it one entry on and installs
// that entry, so from ONE the three runs here install TWO, THREE and, wrapping round, ONE again.
TEST(EndToEndTest, RotationInstallsTheNextScreen) {
  ScratchDir dir;
  dir.Put("SCREENS.LST", kMarkerText + "ONE.ANS\r\nTWO.ANS\r\nTHREE.ANS\r\n");
  dir.Put("ONE.ANS", "one");
  dir.Put("TWO.ANS", "\x1b[1;33mtwo\r\nlines\r\n");
  dir.Put("THREE.ANS", "three");
  // At 47 bytes against the 19 of TWO.ANS, the old text would leave a tail behind if the new
  // screen were written over it without cutting the file.
  dir.Put("WELCOME.ANS", "the old welcome screen, longer than the new one");

  // Further arguments change nothing.
  RunResult r = Kestravo(dir, {dir / "WELCOME.ANS", "extra", "more"});
  EXPECT_EQ(r.output, kBanner + Rotated("SCREENS.LST", "TWO.ANS"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.Get("SCREENS.LST"), "ONE.ANS\r\n" + kMarkerText + "TWO.ANS\r\nTHREE.ANS\r\n");
  EXPECT_EQ(dir.Get("WELCOME.ANS"), "\x1b[1;33mtwo\r\nlines\r\n");

  // This run takes the marker to the last entry, so the next one has to wrap to the top of the
  // list. Afterwards the list is byte for byte what it was at the start.
  r = Kestravo(dir, {dir / "WELCOME.ANS"});
  EXPECT_EQ(dir.Get("WELCOME.ANS"), "three");
  r = Kestravo(dir, {dir / "WELCOME.ANS"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.Get("SCREENS.LST"), kMarkerText + "ONE.ANS\r\nTWO.ANS\r\nTHREE.ANS\r\n");
  EXPECT_EQ(dir.Get("WELCOME.ANS"), "one");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ONE.ANS", "SCREENS.LST", "THREE.ANS", "TWO.ANS", "WELCOME.ANS"}));
}

// Initialising puts the marker on the first entry and the same run then rotates, so the second
// entry is installed. Only CR LF ends an entry: the list holds "A.ANS\nB.ANS" and "C.ANS", and
// C.ANS is the second.
TEST(EndToEndTest, ListWithoutMarkerIsInitialisedAndInstallsItsSecondEntry) {
  ScratchDir dir;
  dir.Put("SCREENS.LST", "A.ANS\nB.ANS\r\nC.ANS");  // an LF-only first line stays one entry
  dir.Put("C.ANS", "c");
  const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"});
  EXPECT_EQ(r.output, kBanner + InitialisedAndRotated("SCREENS.LST", "C.ANS"));
  EXPECT_EQ(r.status, 0);
  // The lone LF inside the first entry survives the rewrite, while the last entry, which had no
  // line end, gains a CR LF.
  EXPECT_EQ(dir.Get("SCREENS.LST"), "A.ANS\nB.ANS\r\n" + kMarkerText + "C.ANS\r\n");
  EXPECT_EQ(dir.Get("WELCOME.ANS"), "c");
}

TEST(EndToEndTest, ScreenBytesAreCopiedUpToCtrlZ) {
  struct Case {
    const char* label;
    std::string screen;
    std::string welcome;
  };
  // clang-format off
  const Case cases[] = {
      {"Ctrl-Z inside", std::string("\x1b[0mART\r\n\x1A" "SAUCE00 record"), "\x1b[0mART\r\n"},
      {"SAUCE record and comments after the Ctrl-Z",
       SauceFile("\x1b[0mART\r\n", SauceFields{.comments = {"Drawn for the board"}}), "\x1b[0mART\r\n"},
      {"empty screen truncates", "", ""},
      {"Ctrl-Z first", "\x1A" "rest", ""},
      {"high bytes and lone LF", std::string("\xDB\xB2\n\r\xFF"), std::string("\xDB\xB2\n\r\xFF")},
  };
  // clang-format on
  for (const Case& c : cases) {
    ScratchDir dir;
    // With a single entry the marker wraps back to the same line, so S.ANS is installed in every
    // case.
    dir.Put("SCREENS.LST", kMarkerText + "S.ANS\r\n");
    dir.Put("S.ANS", c.screen);
    // The old text makes the empty results meaningful: a run that skipped an empty screen would
    // leave "old welcome" here instead of a file of no bytes.
    dir.Put("WELCOME.ANS", "old welcome");
    const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"});
    EXPECT_EQ(r.status, 0) << c.label;
    EXPECT_EQ(dir.Get("WELCOME.ANS"), c.welcome) << c.label;
  }
}

TEST(EndToEndTest, FailedFileOperationsEndWithTheirReportAndCode) {
  struct Case {
    const char* label;
    std::string list;
    std::string welcome;  // relative names are made absolute in the scratch directory
    std::string screen;
    std::string report;
    int status;
    std::string list_after;
  };
  const Case cases[] = {
      {"screen file missing", kMarkerText + "A.ANS\r\nGONE.ANS\r\n", "WELCOME.ANS", "GONE.ANS",
       "Runtime error 002 at 0002:0010.\r\n", 2, "A.ANS\r\n" + kMarkerText + "GONE.ANS\r\n"},
      {"blank entry reached", kMarkerText + "A.ANS\r\n\r\n", "WELCOME.ANS", "", "Runtime error 002 at 0002:0010.\r\n",
       2, "A.ANS\r\n" + kMarkerText + "\r\n"},
      {"empty list", "", "WELCOME.ANS", "", "Runtime error 002 at 0002:0010.\r\n", 2, kMarkerText + "\r\n"},
      {"screen is a directory", kMarkerText + "A.ANS\r\nDIR\r\n", "WELCOME.ANS", "DIR",
       "Runtime error 005 at 0002:0010.\r\n", 5, "A.ANS\r\n" + kMarkerText + "DIR\r\n"},
      // The welcome screen cannot be made: the marker stays on the screen callers see.
      {"welcome directory missing", kMarkerText + "A.ANS\r\nB.ANS\r\n", "NODIR/WELCOME.ANS", "B.ANS",
       "Runtime error 003 at 0003:0020.\r\n", 3, kMarkerText + "A.ANS\r\nB.ANS\r\n"},
      {"welcome disk full", kMarkerText + "A.ANS\r\nB.ANS\r\n", "/dev/full", "B.ANS",
       "Runtime error 101 at 0003:0021.\r\n", 101, kMarkerText + "A.ANS\r\nB.ANS\r\n"},
      {"welcome directory missing, unmarked list", "A.ANS\r\nB.ANS\r\n", "NODIR/WELCOME.ANS", "B.ANS",
       "Runtime error 003 at 0003:0020.\r\n", 3, kMarkerText + "A.ANS\r\nB.ANS\r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Put("SCREENS.LST", c.list);
    dir.Put("A.ANS", "a");
    dir.Put("B.ANS", "b");
    dir.Put("WELCOME.ANS", "old welcome");
    mkdir((dir / "DIR").c_str(), 0755);
    const std::string welcome = c.welcome[0] == '/' ? c.welcome : dir / c.welcome;
    const RunResult r = Kestravo(dir, {welcome});
    const std::string check =
        c.list.find(kMarkerText) == std::string::npos
            ? "[  Checking integrity  [FAIL] [Initializing]\n[  Reading             [SCREENS.LST]\n"
            : "[  Checking integrity  [PASS]\n";
    EXPECT_EQ(r.output, kBanner + "[  Reading             [SCREENS.LST]\n" + check + "[  Moving marker\n" +
                            "[  Moving screen       [" + c.screen + "]\n" + c.report)
        << c.label;
    EXPECT_EQ(r.status, c.status) << c.label;
    EXPECT_EQ(dir.Get("SCREENS.LST"), c.list_after)
        << c.label << ": the list uses up its turn only past a screen that cannot be opened";
    EXPECT_EQ(dir.Get("WELCOME.ANS"), "old welcome") << c.label << ": the welcome screen is left as it was";
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"A.ANS", "B.ANS", "DIR", "SCREENS.LST", "WELCOME.ANS"}))
        << c.label << ": no temporary file is left";
  }
}

TEST(EndToEndTest, ListThatMayNotBeWrittenStaysAsItWas) {
  SKIP_UNDER_WINE(
      "other users: the run as user nobody cannot start Wine, whose prefix is root's; a read-only list is WineEndToEndTest.ReadOnlyListEndsWith005AndStaysAsItWas");
  ScratchDir dir;
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("B.ANS", "b");
  // The directory itself is writable, so only the list's own permission can refuse.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod((dir / "SCREENS.LST").c_str(), 0444), 0);
  RunOptions unprivileged;
  unprivileged.as_unprivileged = true;
  std::string why_not;
  const std::string program = ProgramForUnprivileged(KESTRAVO_BINARY, &why_not);
  if (program.empty()) GTEST_SKIP() << why_not;
  const RunResult r = RunProgram(program, {dir / "WELCOME.ANS"}, dir.path(), unprivileged);
  EXPECT_EQ(r.output, kBanner +
                          "[  Reading             [SCREENS.LST]\n[  Checking integrity  [PASS]\n"
                          "[  Moving marker\nRuntime error 005 at 0001:0030.\r\n");
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(dir.Get("SCREENS.LST"), kMarkerText + "A.ANS\r\nB.ANS\r\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"B.ANS", "SCREENS.LST"}));
}

// A welcome screen's name up to the longest a directory takes (255) installs: its new
// version's name, six characters longer, must be cut to fit.
TEST(EndToEndTest, LongWelcomePathIsUsedWhole) {
  // With six more characters, 249 gives exactly 255 and still fits, while 250 gives 256 and is the
  // first length that needs cutting. 200 is an ordinary case and 255 the longest name itself.
  for (const std::size_t length : {200, 249, 250, 255}) {
    ScratchDir dir;
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
    dir.Put("B.ANS", "b");
    const std::string name(length, 'w');
    dir.Put(name, "the old screen");
    const RunResult r = Kestravo(dir, {dir / name});
    EXPECT_EQ(r.status, 0) << length << " bytes\n" << r.output << r.errors;
    EXPECT_EQ(dir.Get(name), "b") << length << " bytes";
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"B.ANS", "SCREENS.LST", name})) << length << " bytes";
  }
}

TEST(EndToEndTest, AMissingConsoleNeverStopsTheRotation) {
  struct Case {
    const char* label;
    RunOptions options;
  };
  RunOptions closed, gone, all;
  // An open takes the lowest free descriptor. With descriptor 1 closed, the next file opened could
  // become standard output and receive the console text, which is why the list and the welcome
  // screen are compared in full below.
  closed.close_stdout = true;
  // Writing to a pipe whose reader has gone raises SIGPIPE, which by default kills the process.
  // Status 0 shows the rotation was carried through all the same.
  gone.reader_gone = true;
  all.close_all_standard = true;
  const Case cases[] = {{"standard output closed", closed},
                        {"reader of the pipe gone", gone},
                        {"descriptors 0 to 2 closed", all}};
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
    dir.Put("B.ANS", "b");
    const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"}, c.options);
    EXPECT_EQ(r.status, 0) << c.label;
    EXPECT_EQ(dir.Get("SCREENS.LST"), "A.ANS\r\n" + kMarkerText + "B.ANS\r\n") << c.label;
    EXPECT_EQ(dir.Get("WELCOME.ANS"), "b") << c.label << ": no console text in the welcome screen";
  }
}

TEST(EndToEndTest, ScheduleLineForTodayChoosesItsList) {
  const TestDay today = LocalToday();
  const std::string year = std::to_string(today.year);
  const std::string window = today.MonthDay();
  ScratchDir dir;
  dir.Put("SCREENS.PCK", "13-1 NEVER.LST 13-31\r\n" + window + " TODAY.LST " + window + "\r\n");
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("TODAY.LST", "T1.ANS\r\nT2.ANS\r\n");
  dir.Put("T2.ANS", "today's screen");
  const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"});
  if (LocalToday() != today) GTEST_SKIP() << "the date changed during the run";
  EXPECT_EQ(r.output, kBanner + "\n[  Scanning            [SCREENS.PCK] [" + today.Text() + "]\n" +
                          "[  Specified file      [TODAY.LST]\n" + "[  Accessed from       [" + window + "-" + year +
                          "] to [" + window + "-" + year + "]\n" + InitialisedAndRotated("TODAY.LST", "T2.ANS"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.Get("TODAY.LST"), "T1.ANS\r\n" + kMarkerText + "T2.ANS\r\n");
  EXPECT_EQ(dir.Get("SCREENS.LST"), kMarkerText + "A.ANS\r\nB.ANS\r\n");
  EXPECT_EQ(dir.Get("WELCOME.ANS"), "today's screen");
}

// The run's date is the machine's local date, leap days and year ends included: each row
// starts the program at its date.
TEST(EndToEndTest, TheRunsDateChoosesTheScheduleLineOfThatDay) {
  std::string why_not;
  if (!CanSetProgramDate(&why_not)) GTEST_SKIP() << why_not;
  struct Case {
    const char* date;
    const char* shown;  // as the Scanning line shows it
    const char* list;   // the list the run rotates
  };
  const Case cases[] = {
      {"2028-02-29", "2-29-2028", "LEAP.LST"},
      {"2028-03-01", "3-1-2028", "SCREENS.LST"},
      {"2027-12-31", "12-31-2027", "TURN.LST"},
      {"2028-01-01", "1-1-2028", "TURN.LST"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Put("SCREENS.PCK", "2-29 LEAP.LST 2-29\r\n12-31 TURN.LST 12-31\r\n1-1 TURN.LST 1-1\r\n");
    for (const char* list : {"SCREENS.LST", "LEAP.LST", "TURN.LST"}) dir.Put(list, kMarkerText + "A.ANS\r\nB.ANS\r\n");
    dir.Put("B.ANS", "b");
    const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"}, RunOptions{.date = c.date});
    EXPECT_NE(r.output.find("[  Scanning            [SCREENS.PCK] [" + std::string(c.shown) + "]\n"), std::string::npos)
        << c.date << "\n"
        << r.output;
    EXPECT_EQ(r.status, 0) << c.date;
    EXPECT_EQ(dir.Get(c.list), "A.ANS\r\n" + kMarkerText + "B.ANS\r\n") << c.date << ": " << c.list << " rotated";
  }
}

TEST(EndToEndTest, ScheduleThatChoosesAMissingListGivesTheListMessage) {
  ScratchDir dir;
  dir.Put("SCREENS.PCK", "1-1 HOLIDAY.LST 12-31\r\n");
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  const TestDay today = LocalToday();
  const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"});
  if (LocalToday() != today) GTEST_SKIP() << "the date changed during the run";
  const std::string year = std::to_string(today.year);
  EXPECT_EQ(r.output, kBanner + "\n[  Scanning            [SCREENS.PCK] [" + today.Text() + "]\n" +
                          "[  Specified file      [HOLIDAY.LST]\n" + "[  Accessed from       [1-1-" + year +
                          "] to [12-31-" + year + "]\n" + kMissingList);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.Get("SCREENS.LST"), kMarkerText + "A.ANS\r\nB.ANS\r\n");
  EXPECT_FALSE(dir.Has("WELCOME.ANS"));
}

TEST(EndToEndTest, ScheduleWithNoLinesKeepsScreensLst) {
  for (const std::string& schedule : {std::string(), std::string("\x1A"
                                                                 "1-1 OTHER.LST 12-31\r\n")}) {
    ScratchDir dir;
    dir.Put("SCREENS.PCK", schedule);
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
    dir.Put("OTHER.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
    dir.Put("B.ANS", "b");
    const TestDay today = LocalToday();
    const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"});
    if (LocalToday() != today) GTEST_SKIP() << "the date changed during the run";
    EXPECT_EQ(r.output, kBanner + "\n[  Scanning            [SCREENS.PCK] [" + today.Text() + "]\n" +
                            Rotated("SCREENS.LST", "B.ANS"))
        << testing::PrintToString(schedule);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.Get("SCREENS.LST"), "A.ANS\r\n" + kMarkerText + "B.ANS\r\n");
    EXPECT_EQ(dir.Get("OTHER.LST"), kMarkerText + "A.ANS\r\nB.ANS\r\n");
  }
}

// Bad input: every case ends with a clear result, never a crash, a hang or a damaged list.

// The status must be 0 or the code of the report that ends the output.
void ExpectCleanEnd(const RunResult& r, const std::string& label) {
  // A failed ASSERT leaves only this helper, and the calling test goes on. Since statuses from 128
  // up count as signals here, a run that ends with error 203 cannot be checked with it; the
  // out-of-memory test compares its status directly.
  ASSERT_LT(r.status, 128) << label << ": killed by a signal";
  if (r.status != 0) {
    char report[64];
    // The number is padded to three digits as the program prints it, so status 5 is looked for as
    // "Runtime error 005 at ". The address is left open because random input can fail at different
    // steps.
    std::snprintf(report, sizeof report, "Runtime error %03d at ", r.status);
    const std::size_t at = r.output.rfind(report);
    EXPECT_NE(at, std::string::npos) << label << ": status " << r.status << " without its report";
    EXPECT_EQ(r.output.substr(r.output.size() - 2), "\r\n") << label;
  }
}

std::string RandomBytes(std::mt19937& rng, std::size_t n) {
  std::string bytes(n, '\0');
  for (char& c : bytes) {
    // Mostly the bytes that matter here: CR, LF, Ctrl-Z, the marker, blank, "-" and "$".
    const unsigned pick = rng() % 16;
    const char special[] = {'\r', '\n', '\x1A', '\x10', ' ', '-', '$', '\0'};
    // Picks 0 to 7 choose from the table, for example 2 gives Ctrl-Z, and 8 to 15 take a random
    // byte of any value. So about half the bytes have a meaning to the parser and the rest are
    // noise.
    c = pick < 8 ? special[pick] : static_cast<char>(rng());
  }
  return bytes;
}

TEST(EndToEndTest, RandomListsAndSchedulesEndCleanly) {
  // The seed is fixed and the standard defines the sequence of mt19937, so a round that fails has
  // the same input on the next run. Adding or reordering calls to rng changes the input of every
  // round after them.
  std::mt19937 rng(20261222);
  for (int round = 0; round < 40; ++round) {
    ScratchDir dir;
    const std::string list = RandomBytes(rng, rng() % 400);
    dir.Put("SCREENS.LST", list);
    // Even rounds test a random list alone; odd rounds add a random schedule, which is read first
    // and may lead the run away from SCREENS.LST.
    if (round % 2) dir.Put("SCREENS.PCK", RandomBytes(rng, rng() % 400));
    const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"});
    const std::string label = "round " + std::to_string(round);
    ExpectCleanEnd(r, label);
    // A run may end without touching the list, which is fine. Only one that differs from its input
    // has to have the form of a rewritten list.
    if (dir.Get("SCREENS.LST") != list) {
      const std::string after = dir.Get("SCREENS.LST");
      EXPECT_EQ(after.substr(after.size() - 2), "\r\n") << label << ": a rewritten list ends with CR LF";
      EXPECT_NE(after.find('\x10'), std::string::npos) << label << ": a rewritten list has a marker";
    }
    for (const std::string& name : dir.Names()) {
      // Searching backwards from position 0 can match only at the start, so this tests for the
      // prefix without scanning the name.
      EXPECT_NE(name.rfind(".SCREENS.LST.", 0), 0u) << label << ": temporary file " << name << " left";
    }
  }
}

TEST(EndToEndTest, ListThatIsADirectoryIsNoList) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "SCREENS.LST").c_str(), 0755), 0);
  const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"});
  // A directory under the list's name counts as no list and ends with status 0, unlike a directory
  // named as a screen, which ends with error 005.
  EXPECT_EQ(r.output, kBanner + kMissingList);
  EXPECT_EQ(r.status, 0);
}

TEST(EndToEndTest, HugeListsAndLinesAreKeptWhole) {
  struct Case {
    const char* label;
    int entries;
    std::size_t name_size;
  };
  // A name of 131,071 bytes is one short of the 131,072 allowed for an entry, which leaves room
  // for the marker in front of it.
  const Case cases[] = {
      {"100,000 entries", 100000, 12},
      {"entries as long as a list may hold, with the marker", 2, (128 << 10) - 1},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::string before, after;
    std::vector<std::string> names;
    for (int i = 0; i < c.entries; ++i) {
      std::string name = "S";
      name += std::to_string(i);
      // Padding brings each name to its full size while the number keeps it unique: entry 12 of
      // the first case becomes "S12" and nine x's.
      name.resize(c.name_size, 'x');
      names.push_back(name);
      // The marker starts on the last entry but one and must end on the last. With 100,000 entries
      // that is index 99,998 before and 99,999 after, so the whole list has to be read and written
      // back to get it right.
      before += (i == c.entries - 2 ? kMarkerText : "") + name + "\r\n";
      after += (i == c.entries - 1 ? kMarkerText : "") + name + "\r\n";
    }
    dir.Put("SCREENS.LST", before);
    if (c.name_size < 255) dir.Put(names.back(), "last screen");
    const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"});
    ExpectCleanEnd(r, c.label);
    // A name longer than a file name may be cannot be opened: path not found.
    EXPECT_EQ(r.status, c.name_size < 255 ? 0 : 3) << c.label;
    // The strings are compared inside EXPECT_TRUE so that a failure does not print them: the first
    // list alone is about 1.4 million bytes.
    EXPECT_TRUE(dir.Get("SCREENS.LST") == after) << c.label << ": the list is not rotated whole";
    if (c.name_size < 255) {
      EXPECT_EQ(dir.Get("WELCOME.ANS"), "last screen") << c.label;
    }
  }
}

TEST(EndToEndTest, ScheduleLineOfAMegabyteIsCutAndTheNextLineRead) {
  ScratchDir dir;
  dir.Put("SCREENS.PCK", "12-31 " + std::string(1 << 20, 'N') + " 12-31\r\n1-1 OTHER.LST 12-31\r\n");
  dir.Put("OTHER.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("B.ANS", "b");
  const TestDay today = LocalToday();
  const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"});
  if (LocalToday() != today) GTEST_SKIP() << "the date changed during the run";
  if (today.month == 12 && today.day == 31) GTEST_SKIP() << "on December 31 the cut first line matches";
  EXPECT_NE(r.output.find("[  Specified file      [OTHER.LST]\n"), std::string::npos) << r.output.substr(0, 300);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.Get("WELCOME.ANS"), "b");
}

TEST(EndToEndTest, WelcomePathOf4000BytesIsUsedWhole) {
  ScratchDir dir;
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("B.ANS", "b");
  // Deep directories: the path is long but every part of it is a valid name.
  std::string path = dir.path();
  // Each turn adds 241 bytes, a slash and 240 letters. From a scratch path of 20 bytes, sixteen
  // turns reach 3,876; the slash and 123 w's then make 4,000, just under the 4,096 that Linux
  // allows for a path.
  while (path.size() < 3700) {
    path += "/" + std::string(240, 'd');
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  }
  path += '/';
  path.append(4000 - path.size(), 'w');
  ASSERT_EQ(path.size(), 4000u);
  RunResult r = Kestravo(dir, {path});
  EXPECT_EQ(r.status, 0);
  std::ifstream welcome(path, std::ios::binary);
  // The empty braces stand for the end-of-stream iterator, so the whole file is read. If the file
  // could not be opened the string would be empty and the comparison would fail.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(welcome), {}), "b");

  // One name of 4,000 bytes cannot exist: path not found.
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  // The same total of w's as a single name fails at the open of the welcome screen. The list was
  // put back first because the run before had moved its marker.
  r = Kestravo(dir, {dir / std::string(4000, 'w')});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.output.find("Runtime error 003 at 0003:0020.\r\n"), std::string::npos);
}

TEST(EndToEndTest, OddNamesAreUsedByteForByte) {
  SKIP_UNDER_WINE(
      "names Windows cannot hold (control bytes, '*', '\\' as a separator, a trailing blank it drops) and bytes that are not UTF-8, which Wine turns into another Unix name; WineEndToEndTest.ListNamesAreUtf8OrCodePage437 tests names on Windows");
  const std::vector<std::string> names = {
      "MY SCREEN.ANS ", "-rf.ANS", "--help", "\xC9\xCD\xBB.ANS", "\x01\x07\x1b[2J.ANS", "a\\b.ANS", "*.ANS",
  };
  ScratchDir dir;
  std::string list;
  for (const std::string& name : names) {
    list += name + "\r\n";
    dir.Put(name, "screen " + name);
  }
  dir.Put("SCREENS.LST", list);
  // The first run initialises the list and installs the second entry, then one by one.
  for (std::size_t i = 1; i <= names.size(); ++i) {
    const std::string& expected = names[i % names.size()];
    const RunResult r = Kestravo(dir, {dir / "-WELCOME.ANS"});
    EXPECT_EQ(r.status, 0) << testing::PrintToString(expected);
    EXPECT_NE(r.output.find("[  Moving screen       [" + expected + "]\n"), std::string::npos);
    EXPECT_EQ(dir.Get("-WELCOME.ANS"), "screen " + expected) << testing::PrintToString(expected);
  }
}

TEST(EndToEndTest, PipesNeverHangTheRun) {
  SKIP_UNDER_WINE(
      "a welcome screen that is a FIFO: Wine writes into a Unix FIFO that nobody reads; the screen that is one: "
      "WineEndToEndTest.PipesAndDevicesAreRefusedAsTheLinuxBuildRefusesThem");
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "PIPE").c_str(), 0644), 0);
  // A screen that is a pipe is no screen: refused at its open, before it is read, and
  // the welcome screen is not made.
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nPIPE\r\n");
  RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"});
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.output.find("Runtime error 005 at 0002:0010.\r\n"), std::string::npos);
  EXPECT_EQ(r.errors,
            "kestravo: cannot open screen file 'PIPE': it is a named pipe (FIFO), not a file "
            "(Runtime error 005 at 0002:0010)\n");
  EXPECT_FALSE(dir.Has("WELCOME.ANS"));
  // A welcome screen that is a pipe nobody reads cannot be written: access denied.
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("B.ANS", "b");
  r = Kestravo(dir, {dir / "PIPE"});
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.output.find("Runtime error 005 at 0003:0020.\r\n"), std::string::npos);
}

// A test of the program under an address-space limit runs only where the limit is the
// program's alone.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WHERE_NO_MEMORY_LIMIT_HOLDS() \
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit allows"
#else
#define SKIP_WHERE_NO_MEMORY_LIMIT_HOLDS()                                               \
  SKIP_UNDER_WINE("an address-space limit stops Wine itself before the program starts"); \
  if (UnderEmulator()) GTEST_SKIP() << "the emulator's own memory counts against the limit, not only the program's"
#endif

// A list too big for the memory the program may have ends a run, and each read-only mode,
// with the report for an exhausted heap, not an abort, and leaves every file as it was.
TEST(EndToEndTest, RunningOutOfMemoryIsReportedAndLeavesTheList) {
  SKIP_WHERE_NO_MEMORY_LIMIT_HOLDS();
  ScratchDir dir;
  // As many entries as a list may hold, in less memory than they take.
  std::string list = kMarkerText + "A.ANS\r\n";
  for (int i = 1; i < 1000000; ++i) list += "B.ANS\r\n";
  dir.Put("SCREENS.LST", list);
  RunOptions limited;
  limited.memory_limit = 20L << 20;
  const std::string report = "Runtime error 203 at 0000:0000.\r\n";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{dir / "WELCOME.ANS"}, {"--check"}, {"--preview", "2"}}) {
    const RunResult r = Kestravo(dir, args, limited);
    EXPECT_EQ(r.status, 203) << args[0];
    const bool rotation = args[0][0] != '-';
    EXPECT_EQ(r.output.substr(r.output.size() - std::min(r.output.size(), report.size() + rotation)),
              (rotation ? "\n" : "") + report)
        << args[0];
    EXPECT_EQ(r.errors, "kestravo: out of memory (Runtime error 203 at 0000:0000)\n") << args[0];
    EXPECT_TRUE(dir.Get("SCREENS.LST") == list) << args[0];
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"SCREENS.LST"})) << args[0];
  }
}

// The modes that only read hold no more of a list than a run of it does, give or take
// the few bytes an entry that --check sorts the screens by: the largest list of a
// million screens that are not there is checked and rehearsed in the memory its run
// needs, and --check tells the many screens it cannot open in a few lines.
TEST(EndToEndTest, TheModesThatOnlyReadALongListFitInItsRunsMemory) {
  SKIP_WHERE_NO_MEMORY_LIMIT_HOLDS();
  ScratchDir dir;
  std::string list = kMarkerText + "S0.ANS\r\n";
  for (int i = 1; i < 1000000; ++i) {
    list += 'S';
    list += std::to_string(i);
    list += ".ANS\r\n";
  }
  dir.Put("SCREENS.LST", list);
  RunOptions limited;
  limited.memory_limit = 80L << 20;  // what the run of this list needs, and a little more
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--check"}, {"--preview", "1"}, {"--calendar"}, {"-q", dir / "WELCOME.ANS"}}) {
    const RunResult r = Kestravo(dir, args, limited);
    EXPECT_NE(r.status, 203) << args[0] << ": " << r.errors.substr(0, 300);
    EXPECT_EQ(r.errors.find("out of memory"), std::string::npos) << args[0];
    if (args[0] == "--check") {
      EXPECT_EQ(r.status, 1);
      EXPECT_LT(r.output.size(), 20000u) << "the screens that cannot be opened, one by one";
      EXPECT_NE(r.output.find("SCREENS.LST:51: error: 999950 more screens named by the list cannot be opened, the "
                              "first at entry 51"),
                std::string::npos)
          << r.output.substr(0, 2000);
    }
  }
}

}  // namespace

// A list is a text of entries no longer than a path can be: a file that cannot be one
// (a device without end, one line of 100 MB, more entries or bytes than any board's list)
// is refused while it is read, in bounded memory, with the reason, and stays as it was.
TEST(EndToEndTest, AFileThatCannotBeAListIsRefusedInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(KESTRAVO_UNDER_WINE)
  // AddressSanitizer needs more address space than any limit here, and a limit stops
  // Wine itself before the program starts: there only the outcome is checked.
  const long limit = 0;
#else
  // Address space well under what the files hold; the emulator's own counts against it.
  const long limit = UnderEmulator() ? 0 : 64L << 20;
#endif
  struct Case {
    const char* label;
    std::function<void(const ScratchDir&)> make;  // makes SCREENS.LST
    std::string reason;
    std::string report = "Runtime error 005 at 0001:0011";
    std::string failed_step = "cannot read";
  };
  const Case cases[] = {
      {"a link to a device without end",
       [](const ScratchDir& dir) { ASSERT_EQ(symlink("/dev/zero", (dir / "SCREENS.LST").c_str()), 0); },
       "it is a device, not a file", "Runtime error 005 at 0001:0010", "cannot open"},
      {"one line of 100 MB",
       [](const ScratchDir& dir) {
         dir.Put("SCREENS.LST", "");
         ASSERT_EQ(truncate((dir / "SCREENS.LST").c_str(), 100L << 20), 0);  // sparse: quick to make
       },
       "entry 1 is longer than 131072 bytes: this is no screen list"},
      {"more entries than a list holds",
       [](const ScratchDir& dir) {
         std::string list = kMarkerText;
         for (int i = 0; i <= 1000000; ++i) list += "A.ANS\r\n";
         dir.Put("SCREENS.LST", list);
       },
       "it holds more than 1000000 entries: this is no screen list"},
      {"more bytes than a list holds, in entries of a few kilobytes",
       [](const ScratchDir& dir) {
         std::string list = kMarkerText;
         for (int i = 0; i < 5000; ++i) list += std::string(4000, 'A') + "\r\n";
         dir.Put("SCREENS.LST", list);
       },
       "it holds more than 16777216 bytes: this is no screen list"},
  };
  for (const Case& c : cases) {
#ifdef KESTRAVO_UNDER_WINE
    if (c.failed_step == "cannot open") continue;  // a Unix device is no file Windows has
#endif
    const std::string& report = c.report;
    ScratchDir dir;
    c.make(dir);
    struct stat before {};
    ASSERT_EQ(lstat((dir / "SCREENS.LST").c_str(), &before), 0) << c.label;
    RunOptions limited;
    limited.memory_limit = limit;
    const RunResult run = Kestravo(dir, {dir / "WELCOME.ANS"}, limited);
    EXPECT_EQ(run.status, 5) << c.label << ": " << run.errors.substr(0, 300);
    EXPECT_LT(run.output.size(), 1000u) << c.label;
    EXPECT_NE(run.output.find(report + ".\r\n"), std::string::npos) << c.label << ": " << run.output.substr(0, 300);
    EXPECT_EQ(run.errors,
              "kestravo: " + c.failed_step + " screen list 'SCREENS.LST': " + c.reason + " (" + report + ")\n")
        << c.label << ": " << run.errors.substr(0, 300);
    const RunResult check = Kestravo(dir, {"--check", dir / "WELCOME.ANS"}, limited);
    EXPECT_EQ(check.status, 1) << c.label << ": " << check.errors.substr(0, 300);
    EXPECT_LT(check.output.size() + check.errors.size(), 2000u) << c.label;
    // A device is refused before it is read (as root, for whose rights it has first).
    const bool refused_at_open = c.failed_step == "cannot open";
    EXPECT_NE(check.output.find(refused_at_open ? "error: "
                                                : "error: the list cannot be read (" + c.reason +
                                                      "): runs that rotate it end with " + report),
              std::string::npos)
        << c.label << ": " << check.output.substr(0, 600);
    struct stat after {};
    ASSERT_EQ(lstat((dir / "SCREENS.LST").c_str(), &after), 0) << c.label;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.label << ": the list as it was";
    EXPECT_EQ(after.st_size, before.st_size) << c.label << ": the list as it was";
    EXPECT_EQ(after.st_mtime, before.st_mtime) << c.label << ": the list as it was";
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"SCREENS.LST"})) << c.label;
  }
}

// A schedule is read within bounds too, by runs and by --check alike: one of more lines
// or bytes than any schedule holds is refused after a bounded read instead of being read
// for ever (a schedule is read to its end to learn every list it names).
TEST(EndToEndTest, AScheduleBeyondItsBoundsIsRefused) {
  struct Case {
    const char* label;
    std::string schedule;
    std::string reason;
  };
  std::string many_lines;
  // This makes 100,001 lines, one over the limit, but only about 1.7 million bytes. The window
  // from February 30 to 31 holds no real day, so no line can match on whatever date the test runs.
  for (int i = 0; i <= 100000; ++i) many_lines += "2-30 A.LST 2-31\r\n";
  const Case cases[] = {
      {"more lines than a schedule holds", many_lines, "it holds more than 100000 lines: this is no date schedule"},
      {"one line longer than a schedule", "2-30 " + std::string(17 << 20, 'x'),
       "it holds more than 16777216 bytes: this is no date schedule"},
  };
  const std::string report = "Runtime error 005 at 0004:0011";
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\n");
    dir.Put("SCREENS.PCK", c.schedule);
    const RunResult run = Kestravo(dir, {dir / "WELCOME.ANS"});
    EXPECT_EQ(run.status, 5) << c.label << ": " << run.errors;
    EXPECT_NE(run.output.find(report + ".\r\n"), std::string::npos) << c.label << ": " << run.output;
    EXPECT_EQ(run.errors, "kestravo: cannot read date schedule 'SCREENS.PCK': " + c.reason + " (" + report + ")\n")
        << c.label;
    const RunResult check = Kestravo(dir, {"--check"});
    EXPECT_EQ(check.status, 1) << c.label;
    EXPECT_NE(check.output.find("error: the schedule cannot be read (" + c.reason + "): runs end with " + report),
              std::string::npos)
        << c.label << ": " << check.output.substr(0, 600);
    // A refused schedule ends the run before any list is rotated; SCREENS.LST does not step in for
    // it.
    EXPECT_EQ(dir.Get("SCREENS.LST"), kMarkerText + "A.ANS\r\n") << c.label;
  }
}
