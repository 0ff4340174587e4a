// Where a file system grants every lock without keeping anyone out, runs of several nodes
// are not kept apart. They may then lose rotations, but nothing else: every run must end
// with status 0, and the list and the welcome screen must each be whole. The lies come
// from a preload library (tests/lying_locks.cpp) that makes every record-lock request
// of fcntl succeed without locking.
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

namespace {

constexpr int kEntries = 7;

std::string ScreenBytes(int i) {
  return std::string(static_cast<std::size_t>(3000 + 7000 * i), static_cast<char>('A' + i)) + "\r\n";
}

TEST(LyingLockTest, RunsStartedTogetherUnderLocksThatExcludeNoOneAllSucceedAndLeaveWholeFiles) {
  SKIP_WITHOUT_PRELOAD();
  constexpr int kRuns = 30;
  constexpr int kRounds = 3;
  ScratchDir dir;
  for (int i = 0; i < kEntries; ++i) dir.Put(ScreenName(i), ScreenBytes(i));
  dir.Put("SCREENS.LST", ListMarkedAt(kEntries, 0));
  std::vector<std::string> names = {"SCREENS.LST", "WELCOME.ANS"};
  for (int i = 0; i < kEntries; ++i) names.push_back(ScreenName(i));
  std::sort(names.begin(), names.end());
  const std::string preload = std::string("LD_PRELOAD=") + KESTRAVO_LYING_LOCKS;
  // Under the sanitizers their runtime must otherwise be the first library loaded.
  const std::string sanitizer_options = "ASAN_OPTIONS=verify_asan_link_order=0";
  // env sets both for the program (through its emulator in a cross build).
  std::vector<std::string> run_words = {preload, sanitizer_options};
  for (const std::string& word : StartCommand(KESTRAVO_BINARY)) run_words.push_back(word);
  run_words.push_back(dir / "WELCOME.ANS");

  // The lies are in effect: a run under them does not wait for a lock that is held.
  const int held = open((dir / "SCREENS.LST").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
  {
    StartedProgram run("/usr/bin/env", run_words, dir.path());
    EXPECT_EQ(run.Wait(10), 0) << "a run under lying locks waited for the held lock";
  }
  close(held);

  int failed = 0;
  for (int round = 1; round <= kRounds; ++round) {
    int gate[2];
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    std::vector<StartedProgram> runs;
    for (int i = 0; i < kRuns; ++i) {
      runs.emplace_back("/usr/bin/env", run_words, dir.path(), gate);
    }
    close(gate[0]);
    close(gate[1]);
    for (StartedProgram& run : runs) failed += run.Wait() != 0;
    const std::string where = "round " + std::to_string(round);
    const std::string list = dir.Get("SCREENS.LST");
    int marked = -1;
    for (int i = 0; i < kEntries; ++i) {
      if (list == ListMarkedAt(kEntries, i)) marked = i;
    }
    ASSERT_GE(marked, 0) << where << ": the list is not whole with one marker: " << testing::PrintToString(list);
    // Runs not kept apart may rename their welcome screens in another order than their
    // lists: the welcome screen is one whole screen, not necessarily the marked one.
    const std::string welcome = dir.Get("WELCOME.ANS");
    bool whole = false;
    for (int i = 0; i < kEntries; ++i) whole = whole || welcome == ScreenBytes(i);
    EXPECT_TRUE(whole) << where << ": the welcome screen is not one whole screen (" << welcome.size() << " bytes)";
    EXPECT_EQ(dir.Names(), names) << where << ": only the list, the screens and the welcome screen";
  }
  EXPECT_EQ(failed, 0) << "of " << kRuns * kRounds << " runs, these did not end with status 0";
}

// Where every lock request answers "busy" while the file system says that nobody holds
// the lock, the lock lies: runs go on as where locks are refused, at once, instead of
// waiting for a holder that is not there and failing. Each run must succeed within a
// few seconds, alone and 30 at once, with every file whole.
TEST(LyingLockTest, RunsUnderLocksThatAlwaysAnswerBusyGoOnWithoutWaitingAndLeaveWholeFiles) {
  SKIP_WITHOUT_PRELOAD();
  constexpr int kRuns = 30;
  constexpr int kRounds = 2;
  ScratchDir dir;
  for (int i = 0; i < kEntries; ++i) dir.Put(ScreenName(i), ScreenBytes(i));
  dir.Put("SCREENS.LST", ListMarkedAt(kEntries, 0));
  std::vector<std::string> names = {"SCREENS.LST", "WELCOME.ANS"};
  for (int i = 0; i < kEntries; ++i) names.push_back(ScreenName(i));
  std::sort(names.begin(), names.end());
  std::vector<std::string> run_words = {std::string("LD_PRELOAD=") + KESTRAVO_LYING_LOCKS, "KESTRAVO_LOCKS_ANSWER=busy",
                                        "ASAN_OPTIONS=verify_asan_link_order=0"};
  for (const std::string& word : StartCommand(KESTRAVO_BINARY)) run_words.push_back(word);
  run_words.push_back(dir / "WELCOME.ANS");

  {
    const auto start = std::chrono::steady_clock::now();
    const RunResult alone = RunProgram("/usr/bin/env", run_words, dir.path());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(alone.status, 0) << alone.output << alone.errors;
    EXPECT_LT(seconds, 2.0) << "a run alone waited for a lock nobody holds";
    EXPECT_EQ(dir.Get("SCREENS.LST"), ListMarkedAt(kEntries, 1));
    EXPECT_TRUE(dir.Get("WELCOME.ANS") == ScreenBytes(1));
  }
  int failed = 0;
  for (int round = 1; round <= kRounds; ++round) {
    int gate[2];
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    std::vector<StartedProgram> runs;
    for (int i = 0; i < kRuns; ++i) runs.emplace_back("/usr/bin/env", run_words, dir.path(), gate);
    const auto start = std::chrono::steady_clock::now();
    close(gate[0]);
    close(gate[1]);
    for (StartedProgram& run : runs) failed += run.Wait(20) != 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string where = "round " + std::to_string(round);
    EXPECT_LT(seconds, 10.0) << where << ": runs waited for a lock nobody holds";
    const std::string list = dir.Get("SCREENS.LST");
    int marked = -1;
    for (int i = 0; i < kEntries; ++i) {
      if (list == ListMarkedAt(kEntries, i)) marked = i;
    }
    EXPECT_GE(marked, 0) << where << ": the list is not whole with one marker: " << testing::PrintToString(list);
    const std::string welcome = dir.Get("WELCOME.ANS");
    bool whole = false;
    for (int i = 0; i < kEntries; ++i) whole = whole || welcome == ScreenBytes(i);
    EXPECT_TRUE(whole) << where << ": the welcome screen is not one whole screen (" << welcome.size() << " bytes)";
    EXPECT_EQ(dir.Names(), names) << where << ": only the list, the screens and the welcome screen";
  }
  EXPECT_EQ(failed, 0) << "of " << kRuns * kRounds << " runs, these did not end with status 0";
}

}  // namespace
