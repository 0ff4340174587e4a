// Boards on a network share: through an SMB client a file that is open cannot be renamed
// over or removed (EBUSY), whoever holds it, this run included. A preload library
// (tests/busy_renames.cpp) makes renames and removals answer so. Every run must still
// succeed with whole files and leave nothing behind; where another program keeps the
// welcome screen open, it is rewritten in place.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/expected_output.h"
#include "tests/numbered_screens.h"
#include "tests/preload.h"
#include "tests/run_program.h"
#include "tests/scratch_dir.h"
#include "tests/started_program.h"
#include "tests/under_wine.h"

namespace {

constexpr int kEntries = 7;

std::string ScreenBytes(int i) {
  return std::string(static_cast<std::size_t>(4000 + 9000 * i), static_cast<char>('A' + i)) + "\r\n";
}

struct Board {
  ScratchDir dir;
  std::vector<std::string> names = {"SCREENS.LST", "WELCOME.ANS"};
  Board() {
    for (int i = 0; i < kEntries; ++i) {
      dir.Put(ScreenName(i), ScreenBytes(i));
      names.push_back(ScreenName(i));
    }
    std::sort(names.begin(), names.end());
    dir.Put("SCREENS.LST", ListMarkedAt(kEntries, 0));
    dir.Put("WELCOME.ANS", ScreenBytes(0));
  }
  // The words that start a run under the library, with `held_open` held by another program.
  std::vector<std::string> Words(const std::string& held_open = "") const {
    std::vector<std::string> words = {std::string("LD_PRELOAD=") + KESTRAVO_BUSY_RENAMES,
                                      "KESTRAVO_HELD_OPEN=" + held_open, "ASAN_OPTIONS=verify_asan_link_order=0"};
    for (const std::string& word : StartCommand(KESTRAVO_BINARY)) words.push_back(word);
    words.push_back(dir / "WELCOME.ANS");
    return words;
  }
};

TEST(BusyRenamesTest, WhereOpenFilesCannotBeRenamedOverARunLetsGoOfTheListAndSucceeds) {
  SKIP_UNDER_WINE("a preloaded library of the C library's calls");
  SKIP_WITHOUT_PRELOAD();
  Board board;
  const RunResult r = RunProgram("/usr/bin/env", board.Words(), board.dir.path());
  EXPECT_EQ(r.status, 0) << r.output << r.errors;
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(board.dir.Get("SCREENS.LST"), ListMarkedAt(kEntries, 1));
  EXPECT_TRUE(board.dir.Get("WELCOME.ANS") == ScreenBytes(1));
  EXPECT_EQ(board.dir.Names(), board.names) << "nothing left beside them";
}

TEST(BusyRenamesTest, AWelcomeScreenAnotherProgramKeepsOpenIsRewrittenInPlace) {
  SKIP_UNDER_WINE("a preloaded library of the C library's calls");
  SKIP_WITHOUT_PRELOAD();
  Board board;
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = RunProgram("/usr/bin/env", board.Words("WELCOME.ANS"), board.dir.path());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 0) << r.output << r.errors;
  EXPECT_EQ(r.errors, "kestravo: '" + (board.dir / "WELCOME.ANS") +
                          "' is held open by another program and cannot be replaced; it was rewritten in place\n");
  EXPECT_GE(seconds, 1.0) << "tried again for a second first";
  EXPECT_LT(seconds, 5.0);
  EXPECT_EQ(board.dir.Get("SCREENS.LST"), ListMarkedAt(kEntries, 1));
  EXPECT_TRUE(board.dir.Get("WELCOME.ANS") == ScreenBytes(1)) << board.dir.Get("WELCOME.ANS").size() << " bytes";
  EXPECT_EQ(board.dir.Names(), board.names) << "nothing left beside them";
}

// Each file of the run that another program kept open is told of once it was rewritten
// in place, after the run's own lines where standard error joins standard output, and
// also when the run then fails.
TEST(BusyRenamesTest, EachFileRewrittenInPlaceIsToldAfterTheRunsLines) {
  SKIP_UNDER_WINE("a preloaded library of the C library's calls");
  SKIP_WITHOUT_PRELOAD();
  const std::string lines = kBanner +
                            "[  Reading             [SCREENS.LST]\n"
                            "[  Checking integrity  [PASS]\n"
                            "[  Moving marker\n"
                            "[  Moving screen       [S1.ANS]\n";
  const std::string told = "' is held open by another program and cannot be replaced; it was rewritten in place\n";
  struct Case {
    const char* label;
    const char* held_open;
    bool screen_missing;
    std::string output;  // standard output and standard error, joined
  };
  const Case cases[] = {
      {"the welcome screen", "WELCOME.ANS", false, ""},
      {"the list, and then the screen is missing", "SCREENS.LST", true,
       lines + "Runtime error 002 at 0002:0010.\r\n" + "kestravo: 'SCREENS.LST" + told +
           "kestravo: cannot open screen file 'S1.ANS': No such file or directory (Runtime error 002 at 0002:0010)\n"},
  };
  for (const Case& c : cases) {
    Board board;
    if (c.screen_missing) unlink((board.dir / ScreenName(1)).c_str());
    RunOptions joined;
    joined.errors_to_output = true;
    const RunResult r = RunProgram("/usr/bin/env", board.Words(c.held_open), board.dir.path(), joined);
    const std::string expected =
        c.output.empty() ? lines + "kestravo: '" + (board.dir / "WELCOME.ANS") + told : c.output;
    EXPECT_EQ(r.output, expected) << c.label;
    EXPECT_EQ(board.dir.Get("SCREENS.LST"), ListMarkedAt(kEntries, 1)) << c.label;
  }
}

// Runs started together: each lets go of the list's lock before its rename, and keeps the
// others waiting by the lock on the list's directory instead, so that none reads the old
// list meanwhile: every rotation counts, and the welcome screen is the marked screen.
TEST(BusyRenamesTest, RunsStartedTogetherWhereOpenFilesCannotBeRenamedOverCountEveryRotation) {
  SKIP_UNDER_WINE("a preloaded library of the C library's calls");
  SKIP_WITHOUT_PRELOAD();
  constexpr int kRuns = 50;
  constexpr int kRounds = 3;
  Board board;
  int failed = 0, total = 0;
  for (int round = 1; round <= kRounds; ++round) {
    int gate[2];
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    std::vector<StartedProgram> runs;
    for (int i = 0; i < kRuns; ++i) runs.emplace_back("/usr/bin/env", board.Words(), board.dir.path(), gate);
    close(gate[0]);
    close(gate[1]);
    for (StartedProgram& run : runs) failed += run.Wait() != 0;
    total += kRuns;
    const std::string where = "round " + std::to_string(round);
    EXPECT_EQ(board.dir.Get("SCREENS.LST"), ListMarkedAt(kEntries, total % kEntries))
        << where << ": after " << total << " rotations the marker must be " << total % kEntries << " entries on";
    EXPECT_TRUE(board.dir.Get("WELCOME.ANS") == ScreenBytes(total % kEntries))
        << where << ": the welcome screen is not the whole screen of the last rotation ("
        << board.dir.Get("WELCOME.ANS").size() << " bytes)";
    EXPECT_EQ(board.dir.Names(), board.names) << where << ": only the list, the screens and the welcome screen";
  }
  EXPECT_EQ(failed, 0) << "of " << kRuns * kRounds << " runs, these did not end with status 0";
}

}  // namespace
