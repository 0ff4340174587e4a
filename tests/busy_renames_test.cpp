// Boards on a network share: through an SMB client a file that is open cannot be renamed
// over or removed (EBUSY), whoever holds it, this run included. A preload library
// (tests/busy_renames.cpp) makes renames and removals answer so. Every run must still
// succeed with whole files and leave nothing behind; where another program keeps the
// welcome screen open, it is rewritten in place.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/expected_output.h"
#include "tests/numbered_screens.h"
#include "tests/run_program.h"
#include "tests/scratch_dir.h"
#include "tests/started_program.h"
#include "tests/under_wine.h"

namespace {

constexpr int kEntries = 7;

std::string ScreenBytes(int i) { return std::string(static_cast<std::size_t>(4000 + 9000 * i), static_cast<char>('A' + i)) + "\r\n"; }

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

// Runs started together: each lets go of the list's lock before its rename, so another
// may read the old list meanwhile and a rotation may be lost; none fails, and every file
// stays whole.
TEST(BusyRenamesTest, RunsStartedTogetherWhereOpenFilesCannotBeRenamedOverAllSucceedWithWholeFiles) {
  SKIP_UNDER_WINE("a preloaded library of the C library's calls");
  constexpr int kRuns = 50;
  constexpr int kRounds = 3;
  Board board;
  int failed = 0, total = 0;
  for (int round = 1; round <= kRounds; ++round) {
    const std::string before = board.dir.Get("SCREENS.LST");
    int gate[2];
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    std::vector<StartedProgram> runs;
    for (int i = 0; i < kRuns; ++i) runs.emplace_back("/usr/bin/env", board.Words(), board.dir.path(), gate);
    close(gate[0]);
    close(gate[1]);
    for (StartedProgram& run : runs) failed += run.Wait() != 0;
    total += kRuns;
    const std::string where = "round " + std::to_string(round);
    const std::string list = board.dir.Get("SCREENS.LST");
    int marked = -1;
    for (int i = 0; i < kEntries; ++i) {
      if (list == ListMarkedAt(kEntries, i)) marked = i;
    }
    ASSERT_GE(marked, 0) << where << ": the list is not whole with one marker: " << testing::PrintToString(list);
    const std::string welcome = board.dir.Get("WELCOME.ANS");
    bool whole = false;
    for (int i = 0; i < kEntries; ++i) whole = whole || welcome == ScreenBytes(i);
    EXPECT_TRUE(whole) << where << ": the welcome screen is not one whole screen (" << welcome.size() << " bytes)";
    EXPECT_EQ(board.dir.Names(), board.names) << where << ": only the list, the screens and the welcome screen";
    std::cout << where << ": marker on entry " << marked << ", " << total % kEntries << " if every rotation counted\n";
  }
  EXPECT_EQ(failed, 0) << "of " << kRuns * kRounds << " runs, these did not end with status 0";
}

}  // namespace
