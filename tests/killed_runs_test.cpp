// Runs killed at random moments (a node rebooted, a cron job timed out) may each leave a
// new version behind, but only under a name that later runs look at. Where locks keep
// others out, a killed run's new version is one whose lock anybody can take: the very
// next run succeeds, and a run a few seconds later (once what the kills left has not been
// written for longer than a live run's new version stays unlocked) removes them all, so
// the directory holds nothing but the sysop's files again.
// Once on the disk the tests run on, and once on a FUSE file system that has no unnamed
// files (as NFS and CIFS have none).
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/expected_output.h"
#include "tests/numbered_screens.h"
#include "tests/run_program.h"
#include "tests/scratch_dir.h"
#include "tests/started_program.h"

namespace {

constexpr int kEntries = 20;

// Sizes from 8 KiB to a few hundred: kills land in the copy as well as in the list's rewrite.
std::string ScreenBytes(int i) {
  return std::string(static_cast<std::size_t>(8192 + 20000 * (i % 7)), static_cast<char>('A' + i)) + "\r\n";
}

// The mounted directory is not a ScratchDir of its own: files are put and read by path.
void PutAt(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string GetAt(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> NamesAt(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> SysopsNames() {
  std::vector<std::string> names = {"SCREENS.LST", "WELCOME.ANS"};
  for (int i = 0; i < kEntries; ++i) names.push_back(ScreenName(i));
  std::sort(names.begin(), names.end());
  return names;
}

// What a killed run may leave: a new version under a fixed name, or, on a FUSE file
// system, under a name of its own.
const char* const kFixedNames = R"(\.(SCREENS\.LST|WELCOME\.ANS)\.NEW[0-7])";
const char* const kRunsOwnNames = R"(\.(SCREENS\.LST|WELCOME\.ANS)\.NEW[0-9A-F]{8})";

void KillRunsThenRunLater(const std::string& dir, const char* left_over_names) {
  for (int i = 0; i < kEntries; ++i) PutAt(dir + "/" + ScreenName(i), ScreenBytes(i));
  PutAt(dir + "/SCREENS.LST", ListMarkedAt(kEntries, 0));
  PutAt(dir + "/WELCOME.ANS", ScreenBytes(0));

  // One run's length, to spread the kills over it. Every run here keeps the machine's
  // clock: the runs after the kills judge by it the age of files it wrote.
  const RunOptions machine_clock{.machine_clock = true};
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunProgram(KESTRAVO_BINARY, {dir + "/WELCOME.ANS"}, dir, machine_clock).status, 0);
  const auto run_length =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

  constexpr int kKills = 300;
  std::mt19937 random(20261224);
  std::uniform_int_distribution<long> moment(0, std::max<long>(1000, run_length.count() * 3 / 2));
  for (int i = 0; i < kKills; ++i) {
    StartedProgram run(KESTRAVO_BINARY, {dir + "/WELCOME.ANS"}, dir, nullptr, /*machine_clock=*/true);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
  }  // a run still going is killed here

  const std::regex new_version(left_over_names);
  const std::vector<std::string> sysops = SysopsNames();
  int left = 0;
  for (const std::string& name : NamesAt(dir)) {
    if (std::binary_search(sysops.begin(), sysops.end(), name)) continue;
    ++left;
    EXPECT_TRUE(std::regex_match(name, new_version)) << "left under a name no later run looks at: " << name;
  }
  std::cout << "after " << kKills << " kills (runs of " << run_length.count() << " us): " << left
            << " new versions left\n";

  // The very next run succeeds, whatever the kills left.
  const RunResult next = RunProgram(KESTRAVO_BINARY, {dir + "/WELCOME.ANS"}, dir, machine_clock);
  EXPECT_EQ(next.status, 0) << next.output << next.errors;

  // A left-over is a killed run's once its lock is free and it has not been written for a
  // few seconds: made a few minutes old, the run after that leaves nothing.
  const timespec past{std::time(nullptr) - 5 * 60, 0};
  const timespec times[2] = {past, past};
  for (const std::string& name : NamesAt(dir)) {
    if (std::regex_match(name, new_version)) utimensat(AT_FDCWD, (dir + "/" + name).c_str(), times, 0);
  }
  const RunResult later = RunProgram(KESTRAVO_BINARY, {dir + "/WELCOME.ANS"}, dir, machine_clock);
  EXPECT_EQ(later.status, 0) << later.output;
  EXPECT_EQ(NamesAt(dir), sysops) << "nothing but the sysop's files";
  int markers = 0;
  for (const char c : GetAt(dir + "/SCREENS.LST")) markers += c == kMarkerText[0];
  EXPECT_EQ(markers, 1) << "the list is whole with one marker";
}

TEST(KilledRunsTest, RunsKilledAtRandomMomentsLeaveNothingThatTheNextRunDoesNotRemove) {
  ScratchDir dir;
  KillRunsThenRunLater(dir.path(), kFixedNames);
}

TEST(KilledRunsTest, OnAFileSystemWithoutUnnamedFilesTooKilledRunsLeaveNothingForLong) {
  if (geteuid() != 0) GTEST_SKIP() << "only root mounts the FUSE file system here";
  if (access("/usr/bin/bindfs", X_OK) != 0) GTEST_SKIP() << "bindfs is not installed";
  ScratchDir dir;
  const std::string backing = dir / "backing", mounted = dir / "mounted";
  mkdir(backing.c_str(), 0755);
  mkdir(mounted.c_str(), 0755);
  const RunResult mount = RunProgram("/usr/bin/bindfs", {backing, mounted}, dir.path());
  if (mount.status != 0) GTEST_SKIP() << "bindfs could not mount here: " << mount.errors;
    // A FUSE file system need not create a file exclusively for every client (an SMB
    // client through FUSE does not): new versions take names of their runs' own there.
#if KESTRAVO_LINUX_EXTENSIONS && !defined(KESTRAVO_UNDER_WINE)
  KillRunsThenRunLater(mounted, kRunsOwnNames);
#else
  KillRunsThenRunLater(mounted, kFixedNames);
#endif
  umount2(mounted.c_str(), MNT_DETACH);
}

}  // namespace
