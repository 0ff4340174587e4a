// What a run leaves on disk in the odd setups sysops have: links, devices, pipes, a
// welcome screen that is one of the program's own files, directories the run may not
// write, lists with several markers. Each row runs the built program and checks the
// bytes and the kind of every file afterwards.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/expected_output.h"
#include "tests/run_program.h"
#include "tests/under_wine.h"

namespace {

enum class Kind { kMissing, kRegular, kLink, kFifo, kCharDevice, kDirectory };

Kind KindOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return Kind::kMissing;
  if (S_ISLNK(st.st_mode)) return Kind::kLink;
  if (S_ISFIFO(st.st_mode)) return Kind::kFifo;
  if (S_ISCHR(st.st_mode)) return Kind::kCharDevice;
  if (S_ISDIR(st.st_mode)) return Kind::kDirectory;
  return Kind::kRegular;
}

const char* Named(Kind kind) {
  switch (kind) {
    case Kind::kMissing: return "missing";
    case Kind::kRegular: return "regular file";
    case Kind::kLink: return "symbolic link";
    case Kind::kFifo: return "FIFO";
    case Kind::kCharDevice: return "character device";
    case Kind::kDirectory: return "directory";
  }
  return "?";
}

// One file as a row expects it after the run; `bytes` is only checked for regular
// files (and what a link leads to).
struct Expected {
  std::string name;
  Kind kind;
  std::string bytes;
};

struct Case {
  const char* label;
  bool needs_root;
  bool unprivileged;  // run as nobody
  std::function<void(const ScratchDir&)> setup;
  std::string welcome;  // made absolute in the scratch directory
  int status;
  std::string report;  // the failure report that ends the output, "" for none
  std::vector<Expected> files;  // every name the directory holds afterwards
};

const std::string kList = kMarkerText + "A.ANS\r\nB.ANS\r\nC.ANS\r\n";
const std::string kRotated = "A.ANS\r\n" + kMarkerText + "B.ANS\r\nC.ANS\r\n";

void PutScreens(const ScratchDir& dir) {
  dir.Put("A.ANS", "screen A\r\n");
  dir.Put("B.ANS", "screen B\r\n\x1A" "SAUCE");
  dir.Put("C.ANS", "screen C\r\n");
}

std::vector<Expected> WithScreens(std::vector<Expected> files) {
  files.push_back({"A.ANS", Kind::kRegular, "screen A\r\n"});
  files.push_back({"B.ANS", Kind::kRegular, std::string("screen B\r\n\x1A" "SAUCE")});
  files.push_back({"C.ANS", Kind::kRegular, "screen C\r\n"});
  return files;
}

// Runs the row; returns why it could not run, or "" when it ran.
std::string Check(const Case& c) {
  if (c.needs_root && geteuid() != 0) return std::string("without root: ") + c.label;
  // Nobody may not reach the built program (a clone in a 0700 directory): a copy it can.
  std::string program = KESTRAVO_BINARY;
  if (c.unprivileged) {
    std::string why_not;
    program = ProgramForUnprivileged(program, &why_not);
    if (program.empty()) return why_not + ": " + c.label;
  }
  ScratchDir dir;
  PutScreens(dir);
  c.setup(dir);
  RunOptions options;
  options.as_unprivileged = c.unprivileged;
  const RunResult r = RunProgram(program, {dir / c.welcome}, dir.path(), options);
  EXPECT_EQ(r.status, c.status) << c.label << "\n" << r.output;
  if (!c.report.empty()) {
    EXPECT_GE(r.output.size(), c.report.size()) << c.label;
    EXPECT_EQ(r.output.substr(r.output.size() - std::min(r.output.size(), c.report.size())), c.report) << c.label;
  }
  std::vector<std::string> names;
  for (const Expected& e : c.files) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(dir.Names(), names) << c.label << ": no other file, no temporary file";
  for (const Expected& e : c.files) {
    EXPECT_STREQ(Named(KindOf(dir / e.name)), Named(e.kind)) << c.label << ": " << e.name;
    struct stat st;
    const bool leads_to_regular = stat((dir / e.name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if ((e.kind == Kind::kRegular || e.kind == Kind::kLink) && leads_to_regular) {
      EXPECT_EQ(testing::PrintToString(dir.Get(e.name)), testing::PrintToString(e.bytes)) << c.label << ": " << e.name;
    }
  }
  return "";
}

TEST(FileSafetyTest, EveryFileIsLeftWholeAndOfItsKind) {
  SKIP_UNDER_WINE("symbolic links, FIFOs, devices and other users: Wine shows none of them to a Windows program as they are");
  const Case cases[] = {
      // Plain files and links.
      {"regular files", false, false, [](const ScratchDir& d) {
         d.Put("SCREENS.LST", kList);
         d.Put("WELCOME.ANS", "old");
       }, "WELCOME.ANS", 0, "",
       WithScreens({{"SCREENS.LST", Kind::kRegular, kRotated}, {"WELCOME.ANS", Kind::kRegular, "screen B\r\n"}})},
      {"list and welcome screen behind links", false, false, [](const ScratchDir& d) {
         mkdir((d / "real").c_str(), 0755);
         d.Put("real/L", kList);
         d.Put("real/W", "old");
         symlink("real/L", (d / "SCREENS.LST").c_str());
         symlink("real/W", (d / "WELCOME.ANS").c_str());
       }, "WELCOME.ANS", 0, "",
       WithScreens({{"SCREENS.LST", Kind::kLink, kRotated},
                    {"WELCOME.ANS", Kind::kLink, "screen B\r\n"},
                    {"real", Kind::kDirectory, ""}})},
      // Devices and pipes are written in place, never replaced by a regular file.
      {"list behind a link to a FIFO", false, false, [](const ScratchDir& d) {
         mkfifo((d / "PIPE").c_str(), 0644);
         symlink("PIPE", (d / "SCREENS.LST").c_str());
       }, "WELCOME.ANS", 5, "Runtime error 005 at 0001:0010.\r\n",
       WithScreens({{"SCREENS.LST", Kind::kLink, ""}, {"PIPE", Kind::kFifo, ""}})},
      {"list behind a link to a device", true, false, [](const ScratchDir& d) {
         mknod((d / "NULL").c_str(), S_IFCHR | 0666, makedev(1, 3));
         symlink("NULL", (d / "SCREENS.LST").c_str());
       }, "WELCOME.ANS", 5, "Runtime error 005 at 0001:0010.\r\n",
       WithScreens({{"SCREENS.LST", Kind::kLink, ""}, {"NULL", Kind::kCharDevice, ""}})},
      // The welcome screen is one of the run's own files.
      {"welcome screen is the next screen", false, false,
       [](const ScratchDir& d) { d.Put("SCREENS.LST", "A.ANS\r\n" + kMarkerText + "B.ANS\r\nC.ANS\r\n"); },
       "C.ANS", 5, "Runtime error 005 at 0003:0020.\r\n",
       WithScreens({{"SCREENS.LST", Kind::kRegular, "A.ANS\r\n" + kMarkerText + "B.ANS\r\nC.ANS\r\n"}})},
      {"welcome screen is the list", false, false, [](const ScratchDir& d) { d.Put("SCREENS.LST", kList); },
       "SCREENS.LST", 5, "Runtime error 005 at 0003:0020.\r\n", WithScreens({{"SCREENS.LST", Kind::kRegular, kList}})},
      {"welcome screen is the list, through a link", false, false, [](const ScratchDir& d) {
         d.Put("SCREENS.LST", kList);
         symlink("SCREENS.LST", (d / "WELCOME.ANS").c_str());
       }, "WELCOME.ANS", 5, "Runtime error 005 at 0003:0020.\r\n",
       WithScreens({{"SCREENS.LST", Kind::kRegular, kList}, {"WELCOME.ANS", Kind::kLink, kList}})},
      {"welcome screen is the schedule", false, false, [](const ScratchDir& d) {
         d.Put("SCREENS.LST", kList);
         d.Put("SCREENS.PCK", "1-1 NONE.LST 1-0\r\n");
       }, "SCREENS.PCK", 5, "Runtime error 005 at 0003:0020.\r\n",
       WithScreens({{"SCREENS.LST", Kind::kRegular, kList}, {"SCREENS.PCK", Kind::kRegular, "1-1 NONE.LST 1-0\r\n"}})},
      // As root, a link that someone else planted is not followed to replace a file.
      {"root: list behind a link of another user", true, false, [](const ScratchDir& d) {
         d.Put("victim.conf", kList);  // root's own file
         symlink("victim.conf", (d / "SCREENS.LST").c_str());
         lchown((d / "SCREENS.LST").c_str(), 65534, 65534);
       }, "WELCOME.ANS", 5, "Runtime error 005 at 0001:0010.\r\n",
       WithScreens({{"SCREENS.LST", Kind::kLink, kList}, {"victim.conf", Kind::kRegular, kList}})},
      {"root: welcome screen behind a link of another user", true, false, [](const ScratchDir& d) {
         d.Put("SCREENS.LST", kList);
         d.Put("victim.conf", "root's file\n");
         symlink("victim.conf", (d / "WELCOME.ANS").c_str());
         lchown((d / "WELCOME.ANS").c_str(), 65534, 65534);
       }, "WELCOME.ANS", 5, "Runtime error 005 at 0003:0020.\r\n",
       WithScreens({{"SCREENS.LST", Kind::kRegular, kRotated},
                    {"WELCOME.ANS", Kind::kLink, "root's file\n"},
                    {"victim.conf", Kind::kRegular, "root's file\n"}})},
      {"root: a link of the file's own owner is followed", true, false, [](const ScratchDir& d) {
         chmod(d.path().c_str(), 0755);  // the list's owner reads the screens
         d.Put("real.lst", kList);
         chown((d / "real.lst").c_str(), 65534, 65534);
         symlink("real.lst", (d / "SCREENS.LST").c_str());
         lchown((d / "SCREENS.LST").c_str(), 65534, 65534);
       }, "WELCOME.ANS", 0, "",
       WithScreens({{"SCREENS.LST", Kind::kLink, kRotated},
                    {"real.lst", Kind::kRegular, kRotated},
                    {"WELCOME.ANS", Kind::kRegular, "screen B\r\n"}})},
      {"root: welcome screen behind another user's link to a file not there yet", true, false,
       [](const ScratchDir& d) {
         d.Put("SCREENS.LST", kList);
         mkdir((d / "etc").c_str(), 0755);
         symlink("etc/cron.job", (d / "WELCOME.ANS").c_str());
         lchown((d / "WELCOME.ANS").c_str(), 65534, 65534);
       }, "WELCOME.ANS", 5, "Runtime error 005 at 0003:0020.\r\n",
       WithScreens({{"SCREENS.LST", Kind::kRegular, kRotated},
                    {"WELCOME.ANS", Kind::kLink, ""},
                    {"etc", Kind::kDirectory, ""}})},
      // A name as long as a file name may be: its new version's name must fit as well.
      {"welcome screen with the longest name", false, false,
       [](const ScratchDir& d) {
         d.Put("SCREENS.LST", kList);
         d.Put(std::string(255, 'W'), "old");
       }, std::string(255, 'W'), 0, "",
       WithScreens({{"SCREENS.LST", Kind::kRegular, kRotated}, {std::string(255, 'W'), Kind::kRegular, "screen B\r\n"}})},
      // Directories the run may not write: the files are rewritten in place.
      {"list and welcome screen the run may write, in a directory it may not", true, true,
       [](const ScratchDir& d) {
         d.Put("SCREENS.LST", kList);
         d.Put("WELCOME.ANS", "old");
         chmod((d / "SCREENS.LST").c_str(), 0666);
         chmod((d / "WELCOME.ANS").c_str(), 0666);
         chmod(d.path().c_str(), 0755);
       }, "WELCOME.ANS", 0, "",
       WithScreens({{"SCREENS.LST", Kind::kRegular, kRotated}, {"WELCOME.ANS", Kind::kRegular, "screen B\r\n"}})},
      {"welcome screen is the next screen, rewritten in place", true, true,
       [](const ScratchDir& d) {
         d.Put("SCREENS.LST", "A.ANS\r\n" + kMarkerText + "B.ANS\r\nC.ANS\r\n");
         chmod((d / "SCREENS.LST").c_str(), 0666);
         chmod((d / "C.ANS").c_str(), 0666);
         chmod(d.path().c_str(), 0755);
       }, "C.ANS", 5, "Runtime error 005 at 0003:0020.\r\n",
       WithScreens({{"SCREENS.LST", Kind::kRegular, "A.ANS\r\n" + kMarkerText + "B.ANS\r\nC.ANS\r\n"}})},
      {"list and welcome screen of another user, in a sticky directory", true, true,
       [](const ScratchDir& d) {
         d.Put("SCREENS.LST", kList);
         d.Put("WELCOME.ANS", "old");
         chmod((d / "SCREENS.LST").c_str(), 0666);
         chmod((d / "WELCOME.ANS").c_str(), 0666);
         chmod(d.path().c_str(), 01777);
       }, "WELCOME.ANS", 0, "",
       WithScreens({{"SCREENS.LST", Kind::kRegular, kRotated}, {"WELCOME.ANS", Kind::kRegular, "screen B\r\n"}})},
      // Several markers: the last one moves on, the others go; the list heals in one run.
      {"two markers apart", false, false,
       [](const ScratchDir& d) { d.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n" + kMarkerText + "C.ANS\r\nD.ANS\r\n"); },
       "WELCOME.ANS", 2, "Runtime error 002 at 0002:0010.\r\n",
       WithScreens({{"SCREENS.LST", Kind::kRegular, "A.ANS\r\nB.ANS\r\nC.ANS\r\n" + kMarkerText + "D.ANS\r\n"}})},
      {"three markers, the last on the last entry", false, false,
       [](const ScratchDir& d) {
         d.Put("SCREENS.LST", kMarkerText + "A.ANS\r\n" + kMarkerText + "B.ANS\r\n" + kMarkerText + "C.ANS\r\n");
       },
       "WELCOME.ANS", 0, "",
       WithScreens({{"SCREENS.LST", Kind::kRegular, kList}, {"WELCOME.ANS", Kind::kRegular, "screen A\r\n"}})},
      {"adjacent markers", false, false,
       [](const ScratchDir& d) { d.Put("SCREENS.LST", kMarkerText + "A.ANS\r\n" + kMarkerText + "B.ANS\r\nC.ANS\r\n"); },
       "WELCOME.ANS", 0, "",
       WithScreens({{"SCREENS.LST", Kind::kRegular, "A.ANS\r\nB.ANS\r\n" + kMarkerText + "C.ANS\r\n"},
                    {"WELCOME.ANS", Kind::kRegular, "screen C\r\n"}})},
      {"an entry with a double marker", false, false,
       [](const ScratchDir& d) { d.Put("SCREENS.LST", "A.ANS\r\n" + kMarkerText + kMarkerText + "B.ANS\r\nC.ANS\r\n"); },
       "WELCOME.ANS", 0, "",
       WithScreens({{"SCREENS.LST", Kind::kRegular, "A.ANS\r\nB.ANS\r\n" + kMarkerText + "C.ANS\r\n"},
                    {"WELCOME.ANS", Kind::kRegular, "screen C\r\n"}})},
  };
  // A row that could not run leaves the test skipped, not passed: what it guards was
  // never tried here.
  std::string skipped;
  for (const Case& c : cases) {
    const std::string why_not = Check(c);
    if (!why_not.empty()) skipped += "\n  " + why_not;
  }
  if (!skipped.empty()) GTEST_SKIP() << "rows that did not run:" << skipped;
}

// The report of a refused link is a bare 005; standard error says why.
TEST(FileSafetyTest, ARunAsRootSaysWhyItFollowsNoLinkOfAnotherUser) {
  SKIP_UNDER_WINE("root and other users, and symbolic links");
  if (geteuid() != 0) GTEST_SKIP() << "only a run as root refuses links of other users";
  ScratchDir dir;
  PutScreens(dir);
  dir.Put("victim.conf", kList);
  symlink("victim.conf", (dir / "SCREENS.LST").c_str());
  lchown((dir / "SCREENS.LST").c_str(), 65534, 65534);
  const RunResult r = RunProgram(KESTRAVO_BINARY, {dir / "WELCOME.ANS"}, dir.path());
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.errors,
            "kestravo: cannot open screen list 'SCREENS.LST': a symbolic link on the way belongs to another user, "
            "and a run as root follows only links of root or of the file's owner (Runtime error 005 at 0001:0010)\n");
  EXPECT_EQ(dir.Get("victim.conf"), kList);
}

// A run killed while it writes a new version leaves it under one of the few names such
// versions get. A later run removes one that is older than any run can be, and leaves a
// recent one alone (a live run may be writing it), taking the next name; it never touches
// what a link of such a name leads to, nor any other name.
TEST(FileSafetyTest, ARunRemovesOnlyTheOldNewVersionsThatKilledRunsLeft) {
  SKIP_UNDER_WINE("a Unix symbolic link under a new version's name, which Wine does not show as a link, and file times set from Unix");
  ScratchDir dir;
  PutScreens(dir);
  dir.Put("SCREENS.LST", kList);
  dir.Put(".SCREENS.LST.NEW0", "recent: a live run's");
  dir.Put(".SCREENS.LST.NEW1", "left by a killed run");
  dir.Put(".WELCOME.ANS.NEW0", "left by a killed run");
  dir.Put(".SCREENS.LST.old", "the sysop's");
  dir.Put(".XMAS.LST.NEW0", "another list's");
  dir.Put("KEEP", "kept");
  symlink("KEEP", (dir / ".WELCOME.ANS.NEW1").c_str());
  const timespec ten_minutes_ago[2] = {{time(nullptr) - 600, 0}, {time(nullptr) - 600, 0}};
  for (const char* old : {".SCREENS.LST.NEW1", ".WELCOME.ANS.NEW0", ".XMAS.LST.NEW0", ".SCREENS.LST.old"}) {
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / old).c_str(), ten_minutes_ago, 0), 0) << old;
  }
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / ".WELCOME.ANS.NEW1").c_str(), ten_minutes_ago, AT_SYMLINK_NOFOLLOW), 0);
  const RunResult r = RunProgram(KESTRAVO_BINARY, {dir / "WELCOME.ANS"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(dir.Get("SCREENS.LST"), kRotated);
  EXPECT_EQ(dir.Get("WELCOME.ANS"), "screen B\r\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{".SCREENS.LST.NEW0", ".SCREENS.LST.old", ".WELCOME.ANS.NEW1",
                                                   ".XMAS.LST.NEW0", "A.ANS", "B.ANS", "C.ANS", "KEEP",
                                                   "SCREENS.LST", "WELCOME.ANS"}));
  EXPECT_EQ(dir.Get(".SCREENS.LST.NEW0"), "recent: a live run's");
  EXPECT_EQ(dir.Get("KEEP"), "kept");
}

// Nothing of a run needs /proc: with it hidden (in a mount namespace of its own), the run
// rotates and keeps the list's permission bits, and leaves no new version. Where this
// machine allows no mount namespace, the test is skipped.
TEST(FileSafetyTest, WithoutProcARunRotatesAndLeavesNothing) {
  SKIP_UNDER_WINE("/proc and unshare are Linux's");
  ScratchDir dir;
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime needs /proc, which this test hides";
#endif
  const std::string hide_proc = "mount -t tmpfs none /proc && exec \"$0\" \"$@\"";
  const RunResult probe = RunProgram("/usr/bin/unshare", {"-m", "sh", "-c", hide_proc, "/bin/echo", "hidden"}, dir.path());
  if (probe.output != "hidden\n") GTEST_SKIP() << "no mount namespace can be made here";
  PutScreens(dir);
  dir.Put("SCREENS.LST", kList);
  chmod((dir / "SCREENS.LST").c_str(), 0640);
  dir.Put("WELCOME.ANS", "old");
  std::vector<std::string> args = {"-m", "sh", "-c", hide_proc};
  for (const std::string& word : StartCommand(KESTRAVO_BINARY)) args.push_back(word);
  args.push_back(dir / "WELCOME.ANS");
  const RunResult r = RunProgram("/usr/bin/unshare", args, dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(dir.Get("SCREENS.LST"), kRotated);
  EXPECT_EQ(dir.Get("WELCOME.ANS"), "screen B\r\n");
  struct stat st;
  ASSERT_EQ(stat((dir / "SCREENS.LST").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"A.ANS", "B.ANS", "C.ANS", "SCREENS.LST", "WELCOME.ANS"}));
}

// The BBS shows the welcome screen to callers while runs replace it: every read must
// find one whole screen, never a part of one or nothing.
TEST(FileSafetyTest, AReaderNeverSeesAPartOfAWelcomeScreen) {
  ScratchDir dir;
  const std::string a(40000, 'a'), b(60000, 'b');
  dir.Put("A.ANS", a);
  dir.Put("B.ANS", b);
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("WELCOME.ANS", a);
  std::atomic<bool> done{false};
  int reads = 0, partial = 0;
  std::thread reader([&] {
    while (!done) {
      const std::string seen = dir.Get("WELCOME.ANS");
      ++reads;
      partial += seen != a && seen != b;
    }
  });
  int failed = 0;
  for (int i = 0; i < 150; ++i) failed += RunProgram(KESTRAVO_BINARY, {dir / "WELCOME.ANS"}, dir.path()).status != 0;
  done = true;
  reader.join();
  EXPECT_EQ(failed, 0);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(partial, 0) << "of " << reads << " reads";
}

// A small file system of its own, mounted for one test; the test is skipped where this
// machine allows no mount (no root, or a container without the right).
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& where) : where_(where) {
    mkdir(where.c_str(), 0755);
    mounted_ = mount("kestravo-test", where.c_str(), "tmpfs", 0, "size=64k") == 0;
    error_ = errno;
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  int error() const { return error_; }
  // Fills the file system with one file until `free_bytes` are left.
  void LeaveFree(std::size_t free_bytes) const {
    struct statvfs fs;
    if (statvfs(where_.c_str(), &fs) != 0) return;
    const std::size_t now = static_cast<std::size_t>(fs.f_bavail) * fs.f_frsize;
    if (now > free_bytes) std::ofstream(where_ + "/FILLER", std::ios::binary) << std::string(now - free_bytes, 'f');
  }

 private:
  std::string where_;
  bool mounted_ = false;
  int error_ = 0;
};

TEST(FileSafetyTest, AFullDiskLeavesTheOldWelcomeScreenWhole) {
  ScratchDir dir;
  const std::string old_screen(10000, 'o'), next_screen(50000, 'n');
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nNEXT.ANS\r\n");
  dir.Put("NEXT.ANS", next_screen);
  SmallFileSystem small(dir / "text");
  if (!small.mounted()) GTEST_SKIP() << "no small file system could be mounted here: " << std::strerror(small.error());
  dir.Put("text/WELCOME.ANS", old_screen);
  small.LeaveFree(16 * 1024);
  const RunResult r = RunProgram(KESTRAVO_BINARY, {dir / "text/WELCOME.ANS"}, dir.path());
  EXPECT_EQ(r.status, 101) << r.output;
  const std::string report = "Runtime error 101 at 0003:0021.\r\n";
  EXPECT_EQ(r.output.substr(r.output.size() - std::min(r.output.size(), report.size())), report);
  EXPECT_TRUE(dir.Get("text/WELCOME.ANS") == old_screen)
      << "the welcome screen is " << dir.Get("text/WELCOME.ANS").size() << " bytes, not the old screen";
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "text")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"FILLER", "WELCOME.ANS"})) << "no new version left behind";
}

}  // namespace

namespace {

// As root, the screens of a list that another user owns are read with that user's rights
// (and groups): such a list shows callers only what its owner could read. A root-owned
// list reads as root. A screen the owner may not read fails as an unreadable screen: 005
// where it is opened, the welcome screen as it was, the list's turn used up.
TEST(FileSafetyTest, AsRootAListOfAnotherUserShowsOnlyWhatThatUserMayRead) {
  SKIP_UNDER_WINE("root and other users");
  if (geteuid() != 0) GTEST_SKIP() << "only a run as root reads with another user's rights";
  struct Case {
    const char* label;
    uid_t list_owner;
    const char* screen;  // the list's next entry, made by `setup`
    std::function<void(const ScratchDir&)> setup;
    int status;
  };
  const auto file = [](const char* name, mode_t mode, uid_t uid, gid_t gid) {
    return [=](const ScratchDir& d) {
      d.Put(name, "secret art\r\n");
      chmod((d / name).c_str(), mode);
      chown((d / name).c_str(), uid, gid);
    };
  };
  const Case cases[] = {
      {"another user's list naming a file only root may read", 65534, "SHADOW", file("SHADOW", 0600, 0, 0), 5},
      {"another user's list naming a file of root's group", 65534, "GROUP", file("GROUP", 0640, 0, 0), 5},
      {"another user's list naming a file in root's own directory", 65534, "private/ART",
       [](const ScratchDir& d) {
         mkdir((d / "private").c_str(), 0700);
         d.Put("private/ART", "secret art\r\n");
       },
       5},
      {"another user's list naming a file that user may read", 65534, "PUBLIC", file("PUBLIC", 0644, 0, 0), 0},
      {"another user's list naming that user's own file", 65534, "OWN", file("OWN", 0600, 65534, 65534), 0},
      {"root's list naming a file only root may read", 0, "SHADOW", file("SHADOW", 0600, 0, 0), 0},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    chmod(dir.path().c_str(), 0755);
    c.setup(dir);
    const std::string list = kMarkerText + "A.ANS\r\n" + c.screen + "\r\n";
    dir.Put("SCREENS.LST", list);
    chown((dir / "SCREENS.LST").c_str(), c.list_owner, c.list_owner);
    dir.Put("A.ANS", "screen A\r\n");
    dir.Put("WELCOME.ANS", "old");
    const RunResult r = RunProgram(KESTRAVO_BINARY, {dir / "WELCOME.ANS"}, dir.path());
    EXPECT_EQ(r.status, c.status) << c.label << "\n" << r.output << r.errors;
    EXPECT_EQ(dir.Get("SCREENS.LST"), "A.ANS\r\n" + kMarkerText + c.screen + "\r\n") << c.label << ": the turn is used";
    EXPECT_EQ(dir.Get(c.screen), "secret art\r\n") << c.label;
    if (c.status == 0) {
      EXPECT_EQ(dir.Get("WELCOME.ANS"), "secret art\r\n") << c.label;
      EXPECT_EQ(r.errors, "") << c.label;
      continue;
    }
    const std::string report = "Runtime error 005 at 0002:0010.\r\n";
    EXPECT_EQ(r.output.substr(r.output.size() - std::min(r.output.size(), report.size())), report) << c.label;
    EXPECT_EQ(dir.Get("WELCOME.ANS"), "old") << c.label << ": the welcome screen is left as it was";
    EXPECT_EQ(r.errors, "kestravo: cannot open screen file '" + std::string(c.screen) +
                            "': Permission denied to user nobody (65534), whose rights a run as root has on this "
                            "board's files (Runtime error 005 at 0002:0010)\n")
        << c.label;
  }
}

// A new version takes the old file's permission bits, but never the set-user-ID,
// set-group-ID or sticky bit: a welcome path that is a link to a program, or the program
// itself, must not become a set-ID program holding a screen.
TEST(FileSafetyTest, ANewVersionNeverTakesSetIdOrStickyBits) {
  SKIP_UNDER_WINE("POSIX permission bits");
  struct Case {
    const char* label;
    mode_t before;
    bool hard_link;  // the welcome path is a second name of root's program
  };
  const Case cases[] = {
      {"set-user-ID", 04755, false},
      {"set-group-ID", 02755, false},
      {"sticky", 01644, false},
      {"all three", 07755, false},
      {"a hard link to root's set-user-ID program", 04755, true},
  };
  for (const Case& c : cases) {
    if (c.hard_link && geteuid() != 0) continue;  // the program must be root's
    ScratchDir dir;
    PutScreens(dir);
    dir.Put("SCREENS.LST", kList);
    const std::string program = dir / "program", welcome = dir / "WELCOME.ANS";
    dir.Put("program", "\x7f" "ELF a program\n");
    ASSERT_EQ(chmod(program.c_str(), c.before), 0) << c.label;
    if (c.hard_link) {
      ASSERT_EQ(link(program.c_str(), welcome.c_str()), 0) << c.label;
    }
    const std::string target = c.hard_link ? welcome : program;
    const RunResult r = RunProgram(KESTRAVO_BINARY, {target}, dir.path());
    EXPECT_EQ(r.status, 0) << c.label << "\n" << r.output << r.errors;
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0) << c.label;
    EXPECT_EQ(st.st_mode & 07777, c.before & 0777) << c.label;
    EXPECT_EQ(dir.Get(c.hard_link ? "WELCOME.ANS" : "program"), "screen B\r\n") << c.label;
    if (c.hard_link) {
      ASSERT_EQ(stat(program.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.before) << c.label << ": the program itself keeps its bits";
      EXPECT_EQ(dir.Get("program"), "\x7f" "ELF a program\n") << c.label << ": and its bytes";
    }
  }
}

}  // namespace
