// What a run leaves on disk in the odd setups sysops have: links, devices, pipes, a
// welcome screen that is one of the program's own files, directories the run may not
// write, lists with several markers. Each row runs the built program and checks the
// bytes and the kind of every file afterwards.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/expected_output.h"
#include "tests/preload.h"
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
  std::string report;           // the failure report that ends the output, "" for none
  std::vector<Expected> files;  // every name the directory holds afterwards
};

const std::string kList = kMarkerText + "A.ANS\r\nB.ANS\r\nC.ANS\r\n";
const std::string kRotated = "A.ANS\r\n" + kMarkerText + "B.ANS\r\nC.ANS\r\n";

void PutScreens(const ScratchDir& dir) {
  dir.Put("A.ANS", "screen A\r\n");
  dir.Put("B.ANS",
          "screen B\r\n\x1A"
          "SAUCE");
  dir.Put("C.ANS", "screen C\r\n");
}

std::vector<Expected> WithScreens(std::vector<Expected> files) {
  files.push_back({"A.ANS", Kind::kRegular, "screen A\r\n"});
  files.push_back({"B.ANS", Kind::kRegular,
                   std::string("screen B\r\n\x1A"
                               "SAUCE")});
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
  SKIP_UNDER_WINE(
      "symbolic links, FIFOs, devices and other users: Wine shows none of them to a Windows program as they are");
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
       WithScreens({{"SCREENS.LST", Kind::kRegular, kList},  // the marker stays: nothing was installed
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
       WithScreens({{"SCREENS.LST", Kind::kRegular, kList},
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

// A link of root's in another user's directory (made there, or hard-linked there from
// one of root's, which fs.protected_hardlinks=0 lets that user do) leads a run of root's
// nowhere: no step goes from what one user owns to what another owns.
TEST(FileSafetyTest, AsRootALinkOfRootsInAnotherUsersDirectoryIsNotFollowed) {
  SKIP_UNDER_WINE("root and other users, and symbolic links");
  if (geteuid() != 0) GTEST_SKIP() << "only a run as root follows links by the rule";
  struct Case {
    const char* label;
    bool hard_link;  // the link is a hard link of a link of root's elsewhere
  };
  const Case cases[] = {{"a link of root's made there", false}, {"a hard link of a link of root's", true}};
  for (const Case& c : cases) {
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    PutScreens(dir);
    dir.Put("SCREENS.LST", kList);
    dir.Put("program", "#!/bin/sh\nroot's program\n");
    ASSERT_EQ(chmod((dir / "program").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "home").c_str(), 0755), 0);
    ASSERT_EQ(chown((dir / "home").c_str(), 65534, 65534), 0);
    if (c.hard_link) {
      ASSERT_EQ(symlink((dir / "program").c_str(), (dir / "alternative").c_str()), 0);
      ASSERT_EQ(linkat(AT_FDCWD, (dir / "alternative").c_str(), AT_FDCWD, (dir / "home/WELCOME.ANS").c_str(), 0), 0);
    } else {
      ASSERT_EQ(symlink((dir / "program").c_str(), (dir / "home/WELCOME.ANS").c_str()), 0);
    }
    const RunResult r = RunProgram(KESTRAVO_BINARY, {dir / "home/WELCOME.ANS"}, dir.path());
    EXPECT_EQ(r.status, 5) << c.label << "\n" << r.output << r.errors;
    EXPECT_NE(r.errors.find("a symbolic link on the way belongs to another user than the directory that holds it"),
              std::string::npos)
        << c.label << ": " << r.errors;
    EXPECT_NE(r.output.find("Runtime error 005 at 0003:0020"), std::string::npos) << c.label << ": " << r.output;
    EXPECT_EQ(dir.Get("program"), "#!/bin/sh\nroot's program\n") << c.label << ": root's file is as it was";
  }
}

// A run of root's on another user's board acts as that user: a refusal it meets names
// the user, in the run's diagnostic and in --check's advice, so the sysop knows whose
// rights to mend.
TEST(FileSafetyTest, AsRootARefusalWithAnotherUsersRightsNamesTheUser) {
  SKIP_UNDER_WINE("root and other users");
  if (geteuid() != 0) GTEST_SKIP() << "only a run as root acts as another user";
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("B.ANS", "b\r\n");
  ASSERT_EQ(chmod((dir / "SCREENS.LST").c_str(), 0444), 0);  // its owner made it read-only
  for (const char* file : {".", "SCREENS.LST", "B.ANS"}) ASSERT_EQ(chown((dir / file).c_str(), 65534, 65534), 0);
  const std::string kDenied =
      "Permission denied to user nobody (65534), whose rights a run as root has on this "
      "board's files";
  const RunResult run = RunProgram(KESTRAVO_BINARY, {"-q", dir / "WELCOME.ANS"}, dir.path());
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.errors,
            "kestravo: cannot rewrite screen list 'SCREENS.LST': " + kDenied + " (Runtime error 005 at 0001:0030)\n");
  const RunResult check = RunProgram(KESTRAVO_BINARY, {"--check"}, dir.path());
  EXPECT_NE(check.output.find("runs cannot rewrite the list (" + kDenied +
                              "): they end with Runtime error 005 at "
                              "0001:0030 before installing anything; let user nobody (65534) write the list"),
            std::string::npos)
      << check.output;
}

// The modes that only read open the list as a run opens it: a list behind another user's
// link, which a run refuses, shows nothing of the file the link leads to, and each mode
// says the run's refusal.
TEST(FileSafetyTest, AsRootTheReadOnlyModesShowNothingBehindALinkOfAnotherUser) {
  SKIP_UNDER_WINE("root and other users, and symbolic links");
  if (geteuid() != 0) GTEST_SKIP() << "only a run as root refuses links of other users";
  struct Case {
    std::vector<std::string> args;
    std::string says;  // what the mode's output holds of the run's refusal
  };
  const Case cases[] = {
      {{"--check"}, "the list cannot be read (a symbolic link on the way belongs to another user"},
      {{"--check"}, "runs that rotate it end with Runtime error 005 at 0001:0010"},
      {{"--preview", "2"}, "Runtime error 005 at 0001:0010"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    PutScreens(dir);
    dir.Put("victim.conf", "ROOTS-SECRET-ENTRY\r\n");
    ASSERT_EQ(chmod((dir / "victim.conf").c_str(), 0600), 0);
    ASSERT_EQ(symlink("victim.conf", (dir / "SCREENS.LST").c_str()), 0);
    ASSERT_EQ(lchown((dir / "SCREENS.LST").c_str(), 65534, 65534), 0);
    const RunResult r = RunProgram(KESTRAVO_BINARY, c.args, dir.path(), RunOptions{.errors_to_output = true});
    EXPECT_EQ(r.output.find("ROOTS-SECRET-ENTRY"), std::string::npos) << c.args[0] << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args[0] << "\n" << r.output;
  }
}

// Whatever is found under the names a new version takes (".NAME.NEW0" to ".NAME.NEW7"),
// planted by whoever may write the directory or left by killed runs, never blocks runs
// for good. A regular file that no live run holds locked is a killed run's and goes at
// once, whatever its time; one a live run holds stays; a link, a directory or a pipe is
// never touched (nor followed), and when every name is taken by such, the run says at
// once which files block it. Only the other names and the sysop's files are kept as they
// were.
enum class Planted { kUnlocked, kLockedByALiveRun, kLink, kDirectory, kFifo };

const char* NameOf(Planted planted) {
  switch (planted) {
    case Planted::kUnlocked: return "a regular file nobody holds";
    case Planted::kLockedByALiveRun: return "a regular file a live run holds locked";
    case Planted::kLink: return "a symbolic link";
    case Planted::kDirectory: return "a directory";
    case Planted::kFifo: return "a pipe";
  }
  return "?";
}

// Plants `planted` under `name` in `dir`, dated `when`; returns the descriptor that holds
// its lock for a live run's, else -1.
int Plant(const ScratchDir& dir, const std::string& name, Planted planted, time_t when) {
  const std::string path = dir / name;
  int held = -1;
  switch (planted) {
    case Planted::kUnlocked:
    case Planted::kLockedByALiveRun:
      dir.Put(name, "planted");
      if (planted == Planted::kLockedByALiveRun) {
        held = open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        EXPECT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0) << name;
      }
      break;
    case Planted::kLink: symlink("KEEP", path.c_str()); break;
    case Planted::kDirectory: mkdir(path.c_str(), 0755); break;
    case Planted::kFifo: mkfifo(path.c_str(), 0644); break;
  }
  const timespec times[2] = {{when, 0}, {when, 0}};
  EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
  return held;
}

TEST(FileSafetyTest, NothingPlantedUnderTheNewVersionsNamesBlocksRunsForGood) {
  SKIP_UNDER_WINE("Unix links, pipes and locks under the new versions' names, and file times set from Unix");
  const time_t now = time(nullptr);
  const struct {
    const char* label;
    time_t when;
  } times[] = {{"ten minutes ago", now - 600}, {"just now", now}, {"a year ahead", now + 365 * 86400}};
  // A file nobody holds that was written "just now" may be a live run's between its close
  // and its rename: that row's run waits a few seconds for it, and no longer.
  struct Row {
    Planted planted = Planted::kUnlocked;
    std::string label;
    time_t when = 0;
    std::unique_ptr<ScratchDir> dir = std::make_unique<ScratchDir>();
    std::vector<int> held;
    int planted_names = 8;
  };
  std::vector<Row> rows;
  for (const Planted planted :
       {Planted::kUnlocked, Planted::kLockedByALiveRun, Planted::kLink, Planted::kDirectory, Planted::kFifo}) {
    for (const auto& time : times) {
      Row& row = rows.emplace_back();
      row.planted = planted;
      row.label = std::string(NameOf(planted)) + ", " + time.label;
      row.when = time.when;
      const ScratchDir& dir = *row.dir;
      PutScreens(dir);
      dir.Put("SCREENS.LST", kList);
      dir.Put("WELCOME.ANS", "old");
      dir.Put("KEEP", "kept");
      dir.Put(".SCREENS.LST.old", "the sysop's");
      // A live run holds seven of the names at most: it is not waited for, the eighth is
      // free. Anything else takes all eight, of the list and of the welcome screen.
      row.planted_names = planted == Planted::kLockedByALiveRun ? 7 : 8;
      for (const char* file : {".SCREENS.LST.NEW", ".WELCOME.ANS.NEW"}) {
        for (int i = 0; i < row.planted_names; ++i) {
          row.held.push_back(Plant(dir, file + std::to_string(i), planted, time.when));
        }
      }
    }
  }
  for (Row& each : rows) {
    {
      const Planted planted = each.planted;
      const std::string& row = each.label;
      const ScratchDir& dir = *each.dir;
      const std::vector<int>& held = each.held;
      const int planted_names = each.planted_names;
      const time_t when = each.when;
      const auto start = std::chrono::steady_clock::now();
      const RunResult r = RunProgram(KESTRAVO_BINARY, {dir / "WELCOME.ANS"}, dir.path());
      const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      for (const int fd : held) {
        if (fd >= 0) close(fd);
      }
      const bool written_just_now = planted == Planted::kUnlocked && when == now;
      EXPECT_LT(seconds, written_just_now ? 7.0 : 1.5) << row << ": the run waited";
      const bool blocked = planted != Planted::kUnlocked && planted != Planted::kLockedByALiveRun;
      if (blocked) {
        EXPECT_EQ(r.status, 5) << row << "\n" << r.output;
        const std::string what = planted == Planted::kLink        ? "a symbolic link"
                                 : planted == Planted::kDirectory ? "a directory"
                                                                  : "a pipe";
        std::string names;
        for (int i = 0; i < 8; ++i)
          names += (i ? ", .SCREENS.LST.NEW" : ".SCREENS.LST.NEW") + std::to_string(i) + " (" + what + ")";
        EXPECT_EQ(r.errors,
                  "kestravo: cannot rewrite screen list 'SCREENS.LST': every name its new version may take is held: " +
                      names + " (Runtime error 005 at 0001:0030)\n")
            << row;
        EXPECT_EQ(dir.Get("SCREENS.LST"), kList) << row;
        EXPECT_EQ(dir.Get("WELCOME.ANS"), "old") << row;
      } else {
        EXPECT_EQ(r.status, 0) << row << "\n" << r.output << r.errors;
        EXPECT_EQ(dir.Get("SCREENS.LST"), kRotated) << row;
        EXPECT_EQ(dir.Get("WELCOME.ANS"), "screen B\r\n") << row;
      }
      std::vector<std::string> names = {".SCREENS.LST.old", "A.ANS",      "B.ANS", "C.ANS", "KEEP",
                                        "SCREENS.LST",      "WELCOME.ANS"};
      if (planted != Planted::kUnlocked) {
        for (const char* file : {".SCREENS.LST.NEW", ".WELCOME.ANS.NEW"}) {
          for (int i = 0; i < planted_names; ++i) names.push_back(file + std::to_string(i));
        }
      }
      std::sort(names.begin(), names.end());
      EXPECT_EQ(dir.Names(), names) << row;
      EXPECT_EQ(dir.Get("KEEP"), "kept") << row;
      EXPECT_EQ(dir.Get(".SCREENS.LST.old"), "the sysop's") << row;
      if (planted != Planted::kUnlocked) {
        EXPECT_EQ(KindOf(dir / ".SCREENS.LST.NEW0"), planted == Planted::kLink        ? Kind::kLink
                                                     : planted == Planted::kDirectory ? Kind::kDirectory
                                                     : planted == Planted::kFifo      ? Kind::kFifo
                                                                                      : Kind::kRegular)
            << row;
      }
      if (planted == Planted::kLockedByALiveRun) {
        EXPECT_EQ(dir.Get(".SCREENS.LST.NEW0"), "planted") << row;
      }
    }
  }
}

// Where locks cannot tell a killed run's new version from a live one's, its age does: a
// fresh one is kept for two minutes (a live run may be writing it), and when it takes
// every name, the run gives up within seconds (once the files have stayed unchanged for
// longer than a live run's would), naming them, rather than wait 30.
TEST(FileSafetyTest, WhereLocksCannotTellAFreshNewVersionIsKeptAndTheRunSaysWhichBlockIt) {
  SKIP_UNDER_WINE("file times set from Unix, and a preloaded library");
  SKIP_WITHOUT_PRELOAD();
  ScratchDir dir;
  PutScreens(dir);
  dir.Put("SCREENS.LST", kList);
  for (int i = 0; i < 8; ++i) dir.Put(".SCREENS.LST.NEW" + std::to_string(i), "fresh");
  std::vector<std::string> words = {std::string("LD_PRELOAD=") + KESTRAVO_LYING_LOCKS,
                                    "ASAN_OPTIONS=verify_asan_link_order=0"};
  for (const std::string& word : StartCommand(KESTRAVO_BINARY)) words.push_back(word);
  words.push_back(dir / "WELCOME.ANS");
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = RunProgram("/usr/bin/env", words, dir.path());
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 5) << r.output;
  EXPECT_GE(seconds, 2.0);
  EXPECT_LT(seconds, 10.0);
  EXPECT_NE(r.errors.find("every name its new version may take is held: .SCREENS.LST.NEW0 (changed less than two "
                          "minutes ago), .SCREENS.LST.NEW1"),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(dir.Get("SCREENS.LST"), kList);
  EXPECT_EQ(dir.Get(".SCREENS.LST.NEW0"), "fresh");
}

// Another run's look for killed runs' left-overs may remove a new version in the instant
// between its creation and its lock. The run that made it must see that its name is gone
// (it takes a name again) and never rename whatever is under the name by then: each run
// rotates, with whole files and nothing left behind.
TEST(FileSafetyTest, ANewVersionRemovedBeforeItsLockIsMadeAgain) {
  SKIP_UNDER_WINE("a preloaded library of the C library's calls");
  SKIP_WITHOUT_PRELOAD();
  for (const char* swept : {".SCREENS.LST.NEW0", ".WELCOME.ANS.NEW0"}) {
    ScratchDir dir;
    PutScreens(dir);
    dir.Put("SCREENS.LST", kList);
    dir.Put("WELCOME.ANS", "old");
    std::vector<std::string> words = {std::string("LD_PRELOAD=") + KESTRAVO_SWEPT_NEW_VERSIONS,
                                      std::string("KESTRAVO_SWEPT=") + swept, "ASAN_OPTIONS=verify_asan_link_order=0"};
    for (const std::string& word : StartCommand(KESTRAVO_BINARY)) words.push_back(word);
    words.push_back(dir / "WELCOME.ANS");
    const RunResult r = RunProgram("/usr/bin/env", words, dir.path());
    EXPECT_EQ(r.status, 0) << swept << ": " << r.output << r.errors;
    EXPECT_EQ(dir.Get("SCREENS.LST"), kRotated) << swept;
    EXPECT_EQ(dir.Get("WELCOME.ANS"), "screen B\r\n") << swept;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"A.ANS", "B.ANS", "C.ANS", "SCREENS.LST", "WELCOME.ANS"}))
        << swept;
  }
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
  const RunResult probe =
      RunProgram("/usr/bin/unshare", {"-m", "sh", "-c", hide_proc, "/bin/echo", "hidden"}, dir.path());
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

// A welcome screen mounted over its name (a container's bind mount of the host's file)
// cannot be renamed over, on any disk: it is rewritten in place, as one another program
// holds open is, and the run says so. Where this machine allows no mount namespace, the
// test is skipped.
TEST(FileSafetyTest, AWelcomeScreenMountedOverItsNameIsRewrittenInPlace) {
  SKIP_UNDER_WINE("mount namespaces are Linux's");
  ScratchDir dir;
  const RunResult probe =
      RunProgram("/usr/bin/unshare", {"-m", "sh", "-c", "mount --bind / /mnt && echo mounted"}, dir.path());
  if (probe.output != "mounted\n") GTEST_SKIP() << "no mount namespace can be made here";
  PutScreens(dir);
  dir.Put("SCREENS.LST", kList);
  dir.Put("HOSTS.ANS", "the host's welcome screen");
  dir.Put("WELCOME.ANS", "under the mount");
  const std::string mount = "mount --bind \"$0\" \"$1\" && shift && exec \"$@\"";
  std::vector<std::string> args = {"-m", "sh", "-c", mount, dir / "HOSTS.ANS", dir / "WELCOME.ANS"};
  for (const std::string& word : StartCommand(KESTRAVO_BINARY)) args.push_back(word);
  args.push_back(dir / "WELCOME.ANS");
  const RunResult r = RunProgram("/usr/bin/unshare", args, dir.path());
  EXPECT_EQ(r.status, 0) << r.output << r.errors;
  EXPECT_EQ(dir.Get("SCREENS.LST"), kRotated);
  EXPECT_EQ(dir.Get("HOSTS.ANS"), "screen B\r\n");
  EXPECT_EQ(dir.Get("WELCOME.ANS"), "under the mount");
  EXPECT_EQ(r.errors, "kestravo: '" + (dir / "WELCOME.ANS") +
                          "' is held open by another program and cannot be replaced; it was rewritten in place\n");
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{"A.ANS", "B.ANS", "C.ANS", "HOSTS.ANS", "SCREENS.LST", "WELCOME.ANS"}));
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
    dir.Put("program",
            "\x7f"
            "ELF a program\n");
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
      EXPECT_EQ(dir.Get("program"),
                "\x7f"
                "ELF a program\n")
          << c.label << ": and its bytes";
    }
  }
}

// How often `path` (a pipe: opening one can hang a reader or wake a writer; a device may
// act on being opened, as a serial line drops its modem) is opened while `step` runs.
int OpensOf(const std::string& path, const std::function<void()>& step) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, path.c_str(), IN_OPEN) < 0) {
    ADD_FAILURE() << "cannot watch " << path << ": " << std::strerror(errno);
    if (watch >= 0) close(watch);
    return -1;
  }
  step();
  int opens = 0;
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      opens += (event->mask & IN_OPEN) != 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  close(watch);
  return opens;
}

// A pipe (or a device) where a list, a screen or the schedule should be is named and
// refused, never opened: not by a run, not by the modes that only read, not to see
// whether it is there. As root, a link of another user's to root's pipe is not even
// followed.
TEST(FileSafetyTest, APipeWhereAFileShouldBeIsNeverOpened) {
  SKIP_UNDER_WINE("named pipes and inotify");
  struct Case {
    const char* label;
    bool as_root_only;
    std::function<void(const ScratchDir&)> setup;  // makes the pipe "fifo" and what names it
  };
  const auto pipe_at = [](const ScratchDir& d) { ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0644), 0); };
  const Case cases[] = {
      {"SCREENS.LST is a pipe", false,
       [&](const ScratchDir& d) {
         pipe_at(d);
         ASSERT_EQ(rename((d / "fifo").c_str(), (d / "SCREENS.LST").c_str()), 0);
         ASSERT_EQ(link((d / "SCREENS.LST").c_str(), (d / "fifo").c_str()), 0);
       }},
      {"the next screen is a pipe", false,
       [&](const ScratchDir& d) {
         pipe_at(d);
         d.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nfifo\r\n");
       }},
      {"the list the schedule names is a link of another user's to root's pipe", true,
       [&](const ScratchDir& d) {
         pipe_at(d);
         ASSERT_EQ(mkdir((d / "bbs").c_str(), 0755), 0);
         ASSERT_EQ(symlink((d / "fifo").c_str(), (d / "bbs/X.LST").c_str()), 0);
         ASSERT_EQ(lchown((d / "bbs/X.LST").c_str(), 65534, 65534), 0);
         ASSERT_EQ(chown((d / "bbs").c_str(), 65534, 65534), 0);
         d.Put("SCREENS.PCK", "01-01 bbs/X.LST 12-31\r\n");
       }},
  };
  const std::vector<std::vector<std::string>> modes = {{"-q", "WELCOME.ANS"},
                                                       {"--check"},
                                                       {"--preview", "2"},
                                                       {"--calendar"}};
  for (const Case& c : cases) {
    if (c.as_root_only && geteuid() != 0) continue;
    for (const std::vector<std::string>& args : modes) {
      ScratchDir dir;
      chmod(dir.path().c_str(), 0755);
      PutScreens(dir);
      c.setup(dir);
      std::vector<std::string> with_path = args;
      if (args[0] == "-q") with_path[1] = dir / "WELCOME.ANS";
      RunResult r;
      EXPECT_EQ(OpensOf(dir / "fifo", [&] { r = RunProgram(KESTRAVO_BINARY, with_path, dir.path()); }), 0)
          << c.label << ", " << args[0] << "\n"
          << r.output << r.errors;
      EXPECT_LT(r.status, 128) << c.label << ", " << args[0];
    }
  }
}

// A board whose files belong to a user the system has no name for (a tarball unpacked
// with its numbers) is read with that user's number and the group of its files alone:
// never a group that happens to have the same number, nor any other group.
TEST(FileSafetyTest, AsRootABoardOfAnUnnamedUserHasOnlyItsFilesGroup) {
  SKIP_UNDER_WINE("root and other users");
  if (geteuid() != 0) GTEST_SKIP() << "only a run as root reads with another user's rights";
  constexpr uid_t kUnnamed = 15;      // no passwd entry on Debian; group 15 is kmem
  constexpr gid_t kFilesGroup = 100;  // users
  struct Case {
    const char* label;
    gid_t screen_group;  // of root's 0640 screen B.ANS
    int status;
  };
  const Case cases[] = {
      {"a screen of the group with the user's number", 15, 5},
      {"a screen of the board's files' own group", kFilesGroup, 0},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    chmod(dir.path().c_str(), 0755);
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
    dir.Put("A.ANS", "screen A\r\n");
    dir.Put("B.ANS", "secret art\r\n");
    dir.Put("WELCOME.ANS", "old");
    ASSERT_EQ(chown((dir / "B.ANS").c_str(), 0, c.screen_group), 0);
    ASSERT_EQ(chmod((dir / "B.ANS").c_str(), 0640), 0);
    for (const char* file : {".", "SCREENS.LST", "A.ANS"}) {
      ASSERT_EQ(chown((dir / file).c_str(), kUnnamed, kFilesGroup), 0);
    }
    const RunResult r = RunProgram(KESTRAVO_BINARY, {"-q", dir / "WELCOME.ANS"}, dir.path());
    EXPECT_EQ(r.status, c.status) << c.label << "\n" << r.errors;
    EXPECT_EQ(dir.Get("WELCOME.ANS"), c.status == 0 ? "secret art\r\n" : "old") << c.label;
  }
}

}  // namespace
