// Several nodes of a BBS run kestravo on one list at the same moment: the built program,
// started many times at once in a scratch directory, must count every rotation and leave
// one whole screen as the welcome screen.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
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

// Screens of different sizes, so that a welcome screen made of two of them shows.
std::string ScreenBytes(int i) {
  std::string bytes(static_cast<std::size_t>(4000 + 9000 * i), static_cast<char>('A' + i));
  bytes += "\r\n";
  return bytes;
}

TEST(SeveralNodesTest, RunsStartedTogetherCountEveryRotationAndLeaveOneWholeScreen) {
  constexpr int kRuns = 50;
  constexpr int kRounds = 6;
  ScratchDir dir;
  std::string unmarked;
  for (int i = 0; i < kEntries; ++i) {
    unmarked += ScreenName(i) + "\r\n";
    dir.Put(ScreenName(i), ScreenBytes(i));
  }
  dir.Put("SCREENS.LST", unmarked);  // the first round's first run gives it its marker
  std::vector<std::string> names = {"SCREENS.LST", "WELCOME.ANS"};
  for (int i = 0; i < kEntries; ++i) names.push_back(ScreenName(i));
  std::sort(names.begin(), names.end());

  int total = 0;
  for (int round = 1; round <= kRounds; ++round) {
    int gate[2];
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    std::vector<StartedProgram> runs;
    for (int i = 0; i < kRuns; ++i)
      runs.emplace_back(KESTRAVO_BINARY, std::vector<std::string>{dir / "WELCOME.ANS"}, dir.path(), gate);
    close(gate[0]);
    close(gate[1]);  // all runs go at once
    int failed = 0;
    std::string statuses;  // of the runs that failed
    for (StartedProgram& run : runs) {
      const int status = run.Wait();
      failed += status != 0;
      if (status != 0) {
        statuses += ' ';
        statuses += std::to_string(status);
      }
    }
    total += kRuns;
    const std::string where = "round " + std::to_string(round);
    EXPECT_EQ(failed, 0) << where << ": runs that did not end with status 0, with status" << statuses;
    EXPECT_EQ(dir.Get("SCREENS.LST"), ListMarkedAt(kEntries, total % kEntries))
        << where << ": after " << total << " rotations the marker must be " << total % kEntries << " entries on";
    EXPECT_TRUE(dir.Get("WELCOME.ANS") == ScreenBytes(total % kEntries))
        << where << ": the welcome screen is not the whole screen of the last rotation ("
        << dir.Get("WELCOME.ANS").size() << " bytes)";
    EXPECT_EQ(dir.Names(), names) << where << ": only the list, the screens and the welcome screen";
  }
}

TEST(SeveralNodesTest, ARunWaitsWhileAnotherHoldsTheListsLock) {
  SKIP_UNDER_WINE(
      "on Windows runs take turns by a named mutex, not by a lock on the list; WineEndToEndTest.ARunWaitsWhileAnotherHoldsTheListsMutexAndNotForAKilledOne");
  ScratchDir dir;
  dir.Put("SCREENS.LST", ListMarkedAt(kEntries, 0));
  for (int i = 0; i < kEntries; ++i) dir.Put(ScreenName(i), ScreenBytes(i));
  // Another run, as far as the program can tell: an open-file-description lock on the list.
  const int held = open((dir / "SCREENS.LST").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);

  StartedProgram run(KESTRAVO_BINARY, {dir / "WELCOME.ANS"}, dir.path());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(run.Finished()) << "the run did not wait for the lock";
  EXPECT_EQ(dir.Get("SCREENS.LST"), ListMarkedAt(kEntries, 0)) << "the list changed while another run held it";
  EXPECT_FALSE(dir.Has("WELCOME.ANS"));

  close(held);  // the other run ends
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(dir.Get("SCREENS.LST"), ListMarkedAt(kEntries, 1));
  EXPECT_TRUE(dir.Get("WELCOME.ANS") == ScreenBytes(1));
}

// Runs take only write locks, which need the list open for writing. A read lock, which
// anyone who may only read the list can take (and keep), is no run's: no run waits for
// it. Each run goes on as where there are no locks, and every one is whole.
TEST(SeveralNodesTest, AReadersLockMakesNoRunWait) {
  SKIP_UNDER_WINE("on Windows runs take turns by a named mutex, not by a lock on the list");
  ScratchDir dir;
  chmod(dir.path().c_str(), 0755);
  dir.Put("SCREENS.LST", ListMarkedAt(kEntries, 0));
  for (int i = 0; i < kEntries; ++i) dir.Put(ScreenName(i), ScreenBytes(i));
  // A reader of the list: user nobody, where the test may act as that user.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t reader = fork();
  if (reader == 0) {
    close(pipe_fds[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(1);
    const int fd = open((dir / "SCREENS.LST").c_str(), O_RDONLY | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    const char locked = fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
    if (write(pipe_fds[1], &locked, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(pipe_fds[1]);
  char locked = 0;
  ASSERT_EQ(read(pipe_fds[0], &locked, 1), 1);
  close(pipe_fds[0]);
  ASSERT_EQ(locked, 'y') << "the reader could not take its lock";

  const auto start = std::chrono::steady_clock::now();
  ScratchDir out;  // each run's standard error, said when it fails
  const auto run_keeping_errors = [&](const std::string& errors) {
    // The shell keeps the run's standard error; the run starts as every test starts it
    // (under the emulator in a cross build).
    std::vector<std::string> args = {"-c", "errors=$1; shift; exec \"$@\" 2>\"$errors\"", "sh", out / errors};
    for (const std::string& word : StartCommand(KESTRAVO_BINARY)) args.push_back(word);
    args.push_back("-q");
    args.push_back(dir / "WELCOME.ANS");
    return StartedProgram("/bin/sh", args, dir.path());
  };
  StartedProgram first = run_keeping_errors("first");
  StartedProgram second = run_keeping_errors("second");
  const int first_status = first.Wait(40), second_status = second.Wait(40);
  const auto took = std::chrono::steady_clock::now() - start;
  kill(reader, SIGKILL);
  waitpid(reader, nullptr, 0);
  EXPECT_EQ(first_status, 0) << out.Get("first");
  EXPECT_EQ(second_status, 0) << out.Get("second");
  EXPECT_LT(took, std::chrono::seconds(5)) << "the runs waited for a reader's lock";
  const std::string list = dir.Get("SCREENS.LST");
  EXPECT_TRUE(list == ListMarkedAt(kEntries, 1) || list == ListMarkedAt(kEntries, 2)) << list;
  const std::string welcome = dir.Get("WELCOME.ANS");
  EXPECT_TRUE(welcome == ScreenBytes(1) || welcome == ScreenBytes(2)) << "not one whole screen";
}

// The one test of the real 30 seconds a run waits for another node's lock: the built
// program against a list another process keeps locked. Every other test of the wait hands
// the run a clock of its own and takes no time, so this one is left out of a plain ctest
// (it would make the whole suite last 30 s) and run by CI once, natively, with
// KESTRAVO_REAL_LOCK_WAIT=1 in ctest's environment.
TEST(SeveralNodesTest, ARunGivesUpAfterTheReal30SecondsOfAnotherRunsLockWith005) {
  SKIP_UNDER_WINE("on Windows runs take turns by a named mutex; WineEndToEndTest.ARunGivesUpAfter30SecondsWith005");
  if (const char* enabled = std::getenv("KESTRAVO_REAL_LOCK_WAIT"); enabled == nullptr || std::string(enabled) != "1") {
    GTEST_SKIP() << "waits 30 s: set KESTRAVO_REAL_LOCK_WAIT=1 to run it";
  }
  ScratchDir dir;
  const std::string list = kMarkerText + "A.ANS\r\nB.ANS\r\n";
  dir.Put("SCREENS.LST", list);
  dir.Put("B.ANS", "b");
  const int held = open((dir / "SCREENS.LST").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);

  const auto start = std::chrono::steady_clock::now();
  // Started by a shell that keeps its output, since the run outlasts RunProgram's limit.
  ScratchDir out;
  StartedProgram run("/bin/sh",
                     {"-c", "exec \"$0\" \"$1\" >\"$2\"", KESTRAVO_BINARY, dir / "WELCOME.ANS", out / "output"},
                     dir.path());
  const int status = run.Wait(90);
  const auto waited = std::chrono::steady_clock::now() - start;
  close(held);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(out.Get("output"), kBanner + "Runtime error 005 at 0001:0036.\r\n");
  EXPECT_GE(waited, std::chrono::seconds(30));
  EXPECT_LT(waited, std::chrono::seconds(40));
  EXPECT_EQ(dir.Get("SCREENS.LST"), list);
  EXPECT_FALSE(dir.Has("WELCOME.ANS"));
}

}  // namespace
