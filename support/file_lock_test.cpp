#include "support/file_lock.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dos_text_file.h"
#include "tests/failure_of.h"
#include "tests/fake_clock.h"
#include "tests/fake_file_system.h"
#include "tests/scratch_dir.h"

namespace {

const Location kWhere{FileRole::kScreenList, FileOp::kWaitForLock};
constexpr std::chrono::milliseconds kShortWait{200};

TEST(FileLockTest, TakesTheLockOnTheFileTheNameLeadsTo) {
  FakeFileSystem fs;
  FakeClock clock;
  fs.files["L"] = "list";
  FileLock lock(fs, clock);
  EXPECT_TRUE(lock.Acquire("L", kShortWait, kWhere));
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(fs.LockedNames(), std::set<std::string>{"L"});
}

TEST(FileLockTest, ANameGivenToANewVersionMeanwhileIsLockedAgain) {
  FakeFileSystem fs;
  FakeClock clock;
  fs.files["L"] = "old";
  // Another run renames its new version over the list just after this one got the lock
  // on the old file: that lock guards nothing any more.
  fs.after_lock = [&] { fs.PutNewVersion("L", "new"); };
  FileLock lock(fs, clock);
  EXPECT_TRUE(lock.Acquire("L", kShortWait, kWhere));
  EXPECT_EQ(fs.LockedNames(), std::set<std::string>{"L"}) << "the new file is the one locked";
  EXPECT_EQ(fs.operations, 2) << "one attempt finds the name moved on, the next locks the new file";
  EXPECT_EQ(fs.OpenHandles(), 1u) << "the lock on the old file is let go";
}

// Where a run lets go of its lock to rename (open files cannot be renamed over there), it
// may rename its new version over the list after this run's look at the name, and be
// done before this run asks for the guard: the lock this run holds is then on the old
// file, and the name is looked at once more once the guard is free.
TEST(FileLockTest, ANameRenamedOverBeforeTheGuardWasFreeIsLockedAgain) {
  FakeFileSystem fs;
  FakeClock clock;
  fs.files["L"] = "old";
  fs.guards = true;
  fs.before_guard = [&] { fs.PutNewVersion("L", "new"); };
  FileLock lock(fs, clock);
  EXPECT_TRUE(lock.Acquire("L", kShortWait, kWhere));
  EXPECT_EQ(fs.LockedNames(), std::set<std::string>{"L"}) << "the new file is the one locked";
  EXPECT_EQ(fs.OpenHandles(), 1u) << "the lock on the old file and the guard are let go";
}

TEST(FileLockTest, AWaitThatRunsOutIsCode5AtItsLocation) {
  FakeFileSystem fs;
  FakeClock clock;
  fs.files["L"] = "list";
  fs.LockElsewhere("L");
  FileLock lock(fs, clock);
  const std::optional<IoFailure> failure = FailureOf([&] { lock.Acquire("L", kShortWait, kWhere); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(RuntimeErrorReport(*failure), "Runtime error 005 at 0001:0036.\r\n");
  EXPECT_EQ(failure->name, "L");
  EXPECT_GE(clock.paused, kShortWait) << "the wait lasts its time on the clock it was given";
  EXPECT_LT(clock.paused, kShortWait + std::chrono::milliseconds(50));
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(fs.OpenHandles(), 0u);
}

// A run that waits long asks less and less often: on a network share every attempt is
// requests the run at work waits behind. Over the whole wait it asks a few times a
// second, and the wait still ends at its deadline.
TEST(FileLockTest, ALongWaitAsksLessAndLessOften) {
  FakeFileSystem fs;
  FakeClock clock;
  fs.files["L"] = "list";
  fs.LockElsewhere("L");
  FileLock lock(fs, clock);
  const std::optional<IoFailure> failure = FailureOf([&] { lock.Acquire("L", std::chrono::seconds(30), kWhere); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(RuntimeErrorReport(*failure), "Runtime error 005 at 0001:0036.\r\n");
  EXPECT_GE(clock.paused, std::chrono::seconds(30));
  EXPECT_LT(clock.paused, std::chrono::milliseconds(30050)) << "no pause goes past the deadline";
  EXPECT_LT(clock.pauses, 200) << "attempts in 30 seconds";
}

// The wait is for runs that make no progress: while other runs keep getting through (the
// list's name leads to each one's new version in turn), a waiting run waits on past 30
// seconds, and gets its turn. Thirty runs of a second each all get through.
TEST(FileLockTest, AWaitWhileOtherRunsGetThroughDoesNotRunOut) {
  FakeFileSystem fs;
  fs.files["L"] = "list 0";
  fs.LockElsewhere("L");
  // The other runs: each second one of them renames its new version over the list and
  // the next takes the lock, for 45 seconds.
  class OtherRuns final : public Clock {
   public:
    explicit OtherRuns(FakeFileSystem& fs) : fs_(fs) {}
    std::chrono::milliseconds paused{0};
    std::chrono::steady_clock::time_point SteadyNow() override {
      return std::chrono::steady_clock::time_point{} + paused;
    }
    std::int64_t SecondsNow() override { return 1'000'000 + paused.count() / 1000; }
    void Pause(std::chrono::milliseconds pause) override {
      const auto before = paused.count() / 1000;
      paused += pause;
      for (auto second = before + 1; second <= paused.count() / 1000 && second <= 45; ++second) {
        fs_.PutNewVersion("L", "list " + std::to_string(second));
        if (second < 45) fs_.LockElsewhere("L");
      }
    }

   private:
    FakeFileSystem& fs_;
  } clock(fs);
  FileLock lock(fs, clock);
  EXPECT_TRUE(lock.Acquire("L", std::chrono::seconds(30), kWhere));
  EXPECT_GE(clock.paused, std::chrono::seconds(45));
  EXPECT_EQ(fs.LockedNames(), std::set<std::string>{"L"});
}

TEST(FileLockTest, WhereNoLockCanBeHadTheCallerGoesOnWithout) {
  struct Case {
    const char* label;
    bool refuse;
    bool lie;
    int fail_at;
    bool keeps_handle;  // the file was opened: its handle stays, for its owner's rights
  };
  const Case cases[] = {
      {"file system refuses locks", true, false, 0, true},
      {"its locks say busy while nobody holds them", false, true, 0, true},
      {"the file cannot be opened for the lock", false, false, 1, false},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    FakeClock clock;
    fs.files["L"] = "list";
    fs.refuse_locks = c.refuse;
    fs.locks_lie_busy = c.lie;
    fs.fail_at = c.fail_at;
    std::size_t open_handles = 9;
    {
      FileLock lock(fs, clock);
      bool locked = true;
      EXPECT_FALSE(FailureOf([&] { locked = lock.Acquire("L", kShortWait, kWhere); })) << c.label;
      EXPECT_FALSE(locked) << c.label;
      EXPECT_FALSE(lock.held()) << c.label;
      EXPECT_EQ(lock.handle() >= 0, c.keeps_handle) << c.label;
      open_handles = fs.OpenHandles();
    }
    EXPECT_EQ(open_handles, c.keeps_handle ? 1u : 0u) << c.label;
    EXPECT_EQ(fs.OpenHandles(), 0u) << c.label << ": released with the FileLock";
  }
}

// Many runs polling an SMB client use up its handles: the open for the lock then fails
// with "too many open files" for a while. That is a wait, never a run without the lock
// (which would read the list while another run rewrites it).
TEST(FileLockTest, AnOpenThatFailsForWantOfHandlesIsTriedAgainUntilTheWaitRunsOut) {
  constexpr std::chrono::milliseconds kHandlesWait{600};
  struct Case {
    const char* label;
    int host_error;
    int failures;
    bool locked;
  };
  const Case cases[] = {
      {"the process has too many files open, for a few attempts", EMFILE, 3, true},
      {"the system has too many files open, for a few attempts", ENFILE, 3, true},
      {"out of memory for a moment", ENOMEM, 1, true},
      {"the shortage lasts longer than the wait: on without the lock, not a failure", EMFILE, 1000000, false},
      {"the list is missing at the first attempt: on without, at once", ENOENT, 1, false},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    fs.files["L"] = "list";
    fs.fail_at = 1;
    fs.fail_times = c.failures;
    fs.fail_host_error = c.host_error;
    FakeClock clock;
    FileLock lock(fs, clock);
    bool locked = !c.locked;
    EXPECT_FALSE(FailureOf([&] { locked = lock.Acquire("L", kHandlesWait, kWhere); })) << c.label;
    const auto waited = clock.paused;
    EXPECT_EQ(locked, c.locked) << c.label;
    EXPECT_EQ(lock.held(), c.locked) << c.label;
    if (c.host_error == ENOENT) {
      EXPECT_LT(waited, kHandlesWait) << c.label;
    }
    if (c.failures > 1000) {
      EXPECT_GE(waited, kHandlesWait) << c.label;
    }
  }
}

// The host's lock, once, on a real file: the wait is bounded.
TEST(FileLockTest, OnTheHostAWaitForAHeldLockEndsAtItsDeadline) {
  ScratchDir dir;
  dir.Put("L", "list");
  const int held = open((dir / "L").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock other {};
  other.l_type = F_WRLCK;
  other.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &other), 0);

  FileLock lock(HostFileSystem(), RealClock());
  const auto start = std::chrono::steady_clock::now();
  const std::optional<IoFailure> failure = FailureOf([&] { lock.Acquire(dir / "L", kShortWait, kWhere); });
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, DosCode::kAccessDenied);
  EXPECT_GE(waited, kShortWait);
  EXPECT_LT(waited, std::chrono::seconds(5));

  close(held);
  EXPECT_TRUE(lock.Acquire(dir / "L", kShortWait, kWhere)) << "a released lock is taken at once";
}

// Where the host's locks belong to the process (the portable build's classic locks),
// closing any descriptor of the file would let the lock go: the run reads the list and
// writes its new versions through other descriptors while it holds it. The lock must
// still keep another process out after those are closed.
TEST(FileLockTest, OnTheHostClosingAnotherHandleOfTheLockedFileKeepsTheLock) {
  ScratchDir dir;
  dir.Put("L", "list");
  FileSystem& fs = HostFileSystem();
  FileLock lock(fs, RealClock());
  ASSERT_TRUE(lock.Acquire(dir / "L", kShortWait, kWhere));
  int reading = -1;
  ASSERT_TRUE(fs.OpenForReading(dir / "L", &reading).ok());
  ASSERT_TRUE(fs.Close(reading).ok());
  // Another process tries for the lock.
  const pid_t other = fork();
  if (other == 0) {
    const int fd = open((dir / "L").c_str(), O_RDWR | O_CLOEXEC);
    struct flock attempt {};
    attempt.l_type = F_WRLCK;
    attempt.l_whence = SEEK_SET;
    _exit(fcntl(fd, F_OFD_SETLK, &attempt) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_EQ(WEXITSTATUS(status), 1) << "another process got the lock once a second handle was closed";
}

}  // namespace
