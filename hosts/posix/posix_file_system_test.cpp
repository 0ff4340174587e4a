// The host file layer, on real files in a scratch directory: what a replacement keeps
// and leaves behind, and how the host's errors become DOS codes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/clock.h"
#include "support/dos_text_file.h"
#include "support/file_lock.h"
#include "support/file_system.h"
#include "support/mode_files.h"
#include "tests/failure_of.h"
#include "tests/scratch_dir.h"

namespace {

// Which file a name leads to, and which one a handle is open on, as the run asks them.
IoStatus IdentityOf(FileSystem& fs, const std::string& name, FileIdentity* identity) {
  FileFacts facts;
  const IoStatus status = fs.Look(name, &facts);
  *identity = facts.identity;
  return status;
}
bool IdentityOfOpenFile(FileSystem& fs, int handle, FileIdentity* identity) {
  FileFacts facts;
  if (!fs.FactsOf(handle, &facts).ok()) return false;
  *identity = facts.identity;
  return true;
}

class HostFilesTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }
  void Put(const std::string& name, const std::string& bytes) const { dir_.Put(name, bytes); }
  std::string Get(const std::string& name) const { return dir_.Get(name); }
  std::vector<std::string> Names() const { return dir_.Names(); }
  void Replace(const std::string& name, const std::string& bytes) const {
    DosTextFile file(HostFileSystem(), FileRole::kScreenList, Path(name),
                     {.clock = &RealClock()});  // the host waits as a run does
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
  // clang-format off
  const std::string names[] = {
      Path("F"),        Path("NEW"),       Path("LINK"),     Path("DANGLING"), Path("D"),
      Path("D/"),       Path("nothere/"),  Path("F/"),       Path("F/x"),      Path("nodir/x"),
      Path("nodir/x/"), Path("F/x/"),      "/dev/null",      "",               Path("F") + std::string(1, '\0'),
  };
  // clang-format on
  FileSystem& fs = HostFileSystem();
  for (const std::string& name : names) {
    const ModeFiles::ReplaceCheck check = CheckReplaceable(fs, name);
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
    DosTextFile file(HostFileSystem(), FileRole::kScreen, c.name,
                     {.clock = &RealClock()});  // the host waits as a run does
    const std::optional<IoFailure> failure =
        FailureOf([&] { c.write ? file.OpenForReplacing() : file.OpenForReading(); });
    ASSERT_TRUE(failure) << c.label;
    EXPECT_EQ(static_cast<int>(failure->code), c.code) << c.label;
  }
  EXPECT_EQ(Get("F"), "x") << "a name holding NUL must not reach the file before it";
}

TEST_F(HostFilesTest, FullDiskIsCode101AtTheWrite) {
  DosTextFile file(HostFileSystem(), FileRole::kWelcome, "/dev/full",
                   {.clock = &RealClock()});  // the host waits as a run does
  file.OpenForReplacing();
  file.WriteText("x");
  const std::optional<IoFailure> failure = FailureOf([&] { file.Close(); });
  ASSERT_TRUE(failure) << "wrote to /dev/full";
  EXPECT_EQ(static_cast<int>(failure->code), 101);
  EXPECT_EQ(failure->location.op, FileOp::kWrite);
  EXPECT_EQ(failure->host_error, ENOSPC);
}

// A replacement works in the directory its walk found: when another user renames that
// directory away and puts another in its place before the rename, the new version still
// takes the place of the file that was checked, and nothing lands in the new directory.
TEST_F(HostFilesTest, AReplacementIsRenamedInTheDirectoryItsWalkFound) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  Put("sub/F", "old");
  DosTextFile file(HostFileSystem(), FileRole::kWelcome, Path("sub/F"),
                   {.clock = &RealClock()});  // the host waits as a run does
  file.OpenForReplacing();
  file.WriteText("new");
  ASSERT_EQ(rename(Path("sub").c_str(), Path("moved").c_str()), 0);
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  EXPECT_FALSE(FailureOf([&] { file.Close(); }));
  EXPECT_EQ(Get("moved/F"), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("sub")), {}), 0) << "nothing in the new sub/";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("moved")), {}), 1) << "no new version left";
}

// A new version whose rename fails is removed at once: the old file's name now leads to
// a directory, which no file may be renamed over.
TEST_F(HostFilesTest, ANewVersionWhoseRenameFailsIsRemovedWhenTheReplacementEnds) {
  Put("F", "old");
  FileSystem& fs = HostFileSystem();
  FileSystem::Replacement replacement;
  ASSERT_TRUE(fs.CreateReplacement(Path("F"), &replacement).ok());
  ASSERT_TRUE(fs.Close(replacement.handle).ok());
  ASSERT_EQ(unlink(Path("F").c_str()), 0);
  ASSERT_EQ(mkdir(Path("F").c_str(), 0755), 0);
  Put("F/inside", "x");
  const IoStatus committed = fs.CommitReplacement(&replacement);
  EXPECT_FALSE(committed.ok());
  EXPECT_FALSE(replacement.held_open);
  EXPECT_EQ(Names(), (std::vector<std::string>{".F.NEW0", "F"})) << "kept for another attempt";
  fs.EndReplacement(&replacement);
  EXPECT_EQ(Names(), std::vector<std::string>{"F"});
}

// After its rename a replacement removes a killed run's left-over under any of the
// fixed names, wherever the file is: in a directory small enough to be read at a glance,
// in one far too big for that (each name is looked at instead), in the current directory
// (reached by a name without a directory), and past a directory link on the way (the walk
// then holds a directory it may only pass through).
TEST_F(HostFilesTest, AKilledRunsLeftOverGoesAfterTheRenameWhateverTheDirectory) {
  struct Row {
    const char* label;
    std::string directory;   // where the file is, under the scratch directory
    std::string reached_as;  // the name the replacement is given, relative to the scratch directory
    int other_files;
  };
  const Row rows[] = {
      {"a small directory", "small", "small/L", 0},
      {"a directory too big for a glance", "big", "big/L", 400},
      {"the current directory", "here", "L", 0},
      {"past a directory link", "real", "link/L", 0},
  };
  ASSERT_EQ(symlink("real", Path("link").c_str()), 0);
  for (const Row& row : rows) {
    ASSERT_EQ(mkdir(Path(row.directory).c_str(), 0755), 0) << row.label;
    const std::string at = row.directory + "/";
    for (int i = 0; i < row.other_files; ++i) Put(at + std::string(200, 'x') + std::to_string(i), "");
    Put(at + "L", "old");
    Put(at + ".L.NEW5", "a killed run's");
    const std::string left_over = Path(at + ".L.NEW5");
    struct timespec hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, left_over.c_str(), hour_ago, 0), 0);
    const std::string before = std::filesystem::current_path();
    const bool relative = row.reached_as.find('/') == std::string::npos;
    if (relative) std::filesystem::current_path(Path(row.directory));
    DosTextFile file(HostFileSystem(), FileRole::kWelcome, relative ? row.reached_as : Path(row.reached_as),
                     {.clock = &RealClock()});  // the host waits as a run does
    file.OpenForReplacing();
    file.WriteText("new");
    const std::optional<IoFailure> failure = FailureOf([&] { file.Close(); });
    if (relative) std::filesystem::current_path(before);
    EXPECT_FALSE(failure) << row.label;
    EXPECT_EQ(Get(at + "L"), "new") << row.label;
    EXPECT_FALSE(std::filesystem::exists(left_over)) << row.label << ": the left-over stayed";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path(row.directory)), {}), row.other_files + 1)
        << row.label;
  }
}

}  // namespace

namespace {

// A run that goes on without the list's lock (a file system without locks, a reader's
// lock in the way) makes its list's new version whole and keeps it until the welcome
// screen has its screen. Meanwhile another run's rewrite sweeps killed runs' left-overs
// beside the list: the waiting new version, still locked, is none of them, whatever
// its age.
TEST_F(HostFilesTest, ANewVersionWaitingForItsTurnIsNoLeftOver) {
  Put("L", "the list\r\n");
  FileSystem& fs = HostFileSystem();
  FileLock without_the_lock(fs, RealClock());  // never had
  DosTextFile waiting(fs, FileRole::kScreenList, Path("L"),
                      {.clock = &RealClock(), .new_version_lock = &without_the_lock});
  waiting.OpenForReplacing();
  waiting.WriteText("the waiting run's list\r\n");
  waiting.Finish();
  // However long the run has waited (a slow share, a screen of megabytes): its age alone
  // keeps it no longer.
  const struct timespec long_ago[2] = {{std::time(nullptr) - 600, 0}, {std::time(nullptr) - 600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path(".L.NEW0").c_str(), long_ago, 0), 0);
  // The other run is a process of its own: where locks are the process's (the portable
  // build), this one's would not keep it out.
  const pid_t other = fork();
  if (other == 0) {
    Replace("L", "another run's list\r\n");
    _exit(0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(FailureOf([&] { waiting.Close(); })) << "the new version was swept away";
  EXPECT_EQ(Get("L"), "the waiting run's list\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"L"});
}

// A run killed while it rewrote a file in place (another program held it open, so no new
// version could take its place) leaves the whole new version beside it, under the name
// ".F.NEWP": the next run's first step on the file copies it in, whole, and removes it,
// before anything of the file is read or written; for the list that is its lock. A
// pending version of another user is never taken (as root).
TEST_F(HostFilesTest, ARewriteInPlaceThatAKilledRunLeftIsFinishedFirst) {
  struct Case {
    const char* label;
    const char* name;
    bool list;           // reached by the list's lock, not by a rewrite
    bool another_users;  // the pending version belongs to user nobody
  };
  const Case cases[] = {
      {"the welcome screen, at its rewrite", "W", false, false},
      {"the list, at its lock", "L", true, false},
      {"another user's pending version", "X", false, true},
  };
  const std::string kBroken = "new screen\r\nthe old screen's tail\r\n", kNew = "new screen\r\n";
  for (const Case& c : cases) {
    if (c.another_users && geteuid() != 0) continue;
    const std::string pending = std::string(".") + c.name + ".NEWP";
    Put(c.name, kBroken);
    Put(pending, kNew);
    if (c.another_users) {
      ASSERT_EQ(chown(Path(pending).c_str(), 65534, 65534), 0);
    }
    FileSystem& fs = HostFileSystem();
    std::string seen;
    if (c.list) {
      const FileSystem::LockAttempt locked = fs.TryLockFile(Path(c.name), FileSystem::LockTry::kLock);
      ASSERT_EQ(locked.outcome, FileSystem::LockOutcome::kLocked) << c.label;
      char buffer[256];
      std::size_t got = 0;
      ASSERT_TRUE(fs.Read(locked.handle, buffer, sizeof buffer, &got).ok()) << c.label;
      seen.assign(buffer, got);
      fs.Close(locked.handle);
    } else {
      FileSystem::Replacement replacement;
      ASSERT_TRUE(fs.CreateReplacement(Path(c.name), &replacement).ok()) << c.label;
      seen = Get(c.name);  // before this rewrite writes anything
      fs.Close(replacement.handle);
      fs.EndReplacement(&replacement);
    }
    EXPECT_EQ(seen, c.another_users ? kBroken : kNew) << c.label;
    EXPECT_EQ(std::filesystem::exists(Path(pending)), c.another_users) << c.label;
  }
}

// A file's identity is the file's, whichever name or link reaches it; a name that reaches
// none says whether its directory is there.
TEST_F(HostFilesTest, IdentityIsTheFileReachedByAnyNameOrLink) {
  Put("MAIN.ANS", "art");
  Put("OTHER.ANS", "art");
  ASSERT_EQ(mkdir(Path("text").c_str(), 0755), 0);
  ASSERT_EQ(symlink("../MAIN.ANS", Path("text/WELCOME.ANS").c_str()), 0);
  ASSERT_EQ(link(Path("MAIN.ANS").c_str(), Path("HARD.ANS").c_str()), 0);
  FileSystem& fs = HostFileSystem();
  FileIdentity main, other, found;
  ASSERT_TRUE(IdentityOf(fs, Path("MAIN.ANS"), &main).ok());
  ASSERT_TRUE(IdentityOf(fs, Path("OTHER.ANS"), &other).ok());
  EXPECT_FALSE(main == other) << "two files of the same bytes";
  for (const char* name : {"text/WELCOME.ANS", "HARD.ANS", "text/../MAIN.ANS"}) {
    ASSERT_TRUE(IdentityOf(fs, Path(name), &found).ok()) << name;
    EXPECT_EQ(found, main) << name;
  }
  EXPECT_EQ(IdentityOf(fs, Path("NONE.ANS"), &found).code, DosCode::kFileNotFound);
  EXPECT_EQ(IdentityOf(fs, Path("nodir/NONE.ANS"), &found).code, DosCode::kPathNotFound);
  EXPECT_TRUE(IdentityOf(fs, Path("text"), &found).ok()) << "a directory has one too";
}

// An open file's identity is that of the file it was opened on, at the end of the links
// its name went through, whatever the name leads to since.
TEST_F(HostFilesTest, AnOpenFilesIdentityIsTheFileItWasOpenedOn) {
  Put("L", "list");
  Put("OTHER", "other");
  ASSERT_EQ(symlink("L", Path("LINK").c_str()), 0);
  FileSystem& fs = HostFileSystem();
  FileIdentity list, other, found;
  ASSERT_TRUE(IdentityOf(fs, Path("L"), &list).ok());
  ASSERT_TRUE(IdentityOf(fs, Path("OTHER"), &other).ok());
  const FileSystem::LockAttempt locked = fs.TryLockFile(Path("LINK"), FileSystem::LockTry::kLock);
  ASSERT_GE(locked.handle, 0);
  int read = -1;
  ASSERT_TRUE(fs.OpenForReading(Path("OTHER"), &read).ok());
  ASSERT_TRUE(IdentityOfOpenFile(fs, locked.handle, &found));
  EXPECT_EQ(found, list) << "the file the link leads to, not the link";
  ASSERT_TRUE(IdentityOfOpenFile(fs, read, &found));
  EXPECT_EQ(found, other);
  ASSERT_EQ(rename(Path("OTHER").c_str(), Path("L").c_str()), 0);
  ASSERT_TRUE(IdentityOfOpenFile(fs, locked.handle, &found));
  EXPECT_EQ(found, list) << "the file the lock is on, not the one its name leads to now";
  ASSERT_TRUE(IdentityOf(fs, Path("LINK"), &found).ok());
  EXPECT_EQ(found, other);
  fs.Close(read);
  fs.Close(locked.handle);
}

// One attempt at a list's lock: what it opens, and what it answers for each kind of file.
TEST_F(HostFilesTest, TheListsLockIsOneAttemptOnTheFileTheNameLeadsTo) {
  using Outcome = FileSystem::LockOutcome;
  Put("L", "list");
  ASSERT_EQ(symlink("L", Path("LINK").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("PIPE").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(Path("DIR").c_str(), 0755), 0);
  FileSystem& fs = HostFileSystem();
  struct Case {
    const char* name;
    FileSystem::LockTry how;
    Outcome outcome;
    DosCode code;
  };
  const Case cases[] = {
      {"L", FileSystem::LockTry::kLock, Outcome::kLocked, DosCode::kOk},
      {"LINK", FileSystem::LockTry::kLock, Outcome::kLocked, DosCode::kOk},
      {"L", FileSystem::LockTry::kOpenOnly, Outcome::kNoLocks, DosCode::kOk},
      {"PIPE", FileSystem::LockTry::kLock, Outcome::kFailed, DosCode::kAccessDenied},
      {"DIR", FileSystem::LockTry::kLock, Outcome::kFailed, DosCode::kAccessDenied},
      {"NONE", FileSystem::LockTry::kLock, Outcome::kFailed, DosCode::kFileNotFound},
  };
  for (const Case& c : cases) {
    const FileSystem::LockAttempt attempt = fs.TryLockFile(Path(c.name), c.how);
    EXPECT_EQ(attempt.outcome, c.outcome) << c.name;
    EXPECT_EQ(attempt.status.code, c.code) << c.name;
    EXPECT_EQ(attempt.handle >= 0, c.outcome == Outcome::kLocked || c.outcome == Outcome::kNoLocks) << c.name;
    if (attempt.handle >= 0) {
      // The handle reads the file the name leads to.
      char byte = 0;
      std::size_t got = 0;
      EXPECT_TRUE(fs.Read(attempt.handle, &byte, 1, &got).ok() && got == 1 && byte == 'l') << c.name;
      FileFacts facts;
      EXPECT_TRUE(fs.FactsOf(attempt.handle, &facts).ok() && facts.kind == FileFacts::Kind::kRegular) << c.name;
      fs.Close(attempt.handle);
    }
  }
#if KESTRAVO_LINUX_EXTENSIONS
  // Locks of the open file keep even another open of this process out.
  const FileSystem::LockAttempt held = fs.TryLockFile(Path("L"), FileSystem::LockTry::kLock);
  ASSERT_EQ(held.outcome, Outcome::kLocked);
  EXPECT_EQ(fs.TryLockFile(Path("LINK"), FileSystem::LockTry::kLock).outcome, Outcome::kBusy);
  const FileSystem::LockAttempt opened = fs.TryLockFile(Path("L"), FileSystem::LockTry::kOpenOnly);
  EXPECT_EQ(opened.outcome, Outcome::kNoLocks) << "opening without the lock does not wait for it";
  fs.Close(opened.handle);
  fs.Close(held.handle);
  const FileSystem::LockAttempt again = fs.TryLockFile(Path("L"), FileSystem::LockTry::kLock);
  EXPECT_EQ(again.outcome, Outcome::kLocked) << "let go with its handle";
  fs.Close(again.handle);
#endif
}

// The directories on the way to a file are walked by descriptor whether or not a link is
// among them: through a link to a directory the new version is made where the link
// leads, and the link stays; as root, a link of another user on the way is refused.
TEST_F(HostFilesTest, ADirectoryLinkOnTheWayIsFollowedByTheWalk) {
  ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("real/sub").c_str(), 0755), 0);
  Put("real/sub/W", "old");
  ASSERT_EQ(symlink("real", Path("via").c_str()), 0);
  Replace("via/sub/../sub/W", "new");
  EXPECT_EQ(Get("real/sub/W"), "new");
  struct stat st;
  ASSERT_EQ(lstat(Path("via").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself is left as it was";
  EXPECT_EQ(dir_.Names().size(), 2u) << "nothing new beside the link";
  if (geteuid() != 0) return;
  ASSERT_EQ(lchown(Path("via").c_str(), 65534, 65534), 0);
  FileSystem::Replacement replacement;
  const IoStatus refused = HostFileSystem().CreateReplacement(Path("via/sub/W"), &replacement);
  EXPECT_EQ(refused.code, DosCode::kAccessDenied) << "a link of user nobody's leads root to root's file";
  EXPECT_EQ(Get("real/sub/W"), "new");
}

}  // namespace
