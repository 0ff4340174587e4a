#include "support/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dos_text_file.h"
#include "tests/failure_of.h"
#include "tests/fake_file_system.h"
#include "tests/scratch_dir.h"

namespace {

const Location kWhere{FileRole::kScreenList, FileOp::kWaitForLock};
constexpr std::chrono::milliseconds kShortWait{200};

TEST(FileLockTest, TakesTheLockOnTheFileTheNameLeadsTo) {
  FakeFileSystem fs;
  fs.files["L"] = "list";
  FileLock lock(fs);
  EXPECT_TRUE(lock.Acquire("L", kShortWait, kWhere));
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(fs.LockedNames(), std::set<std::string>{"L"});
}

TEST(FileLockTest, ANameGivenToANewVersionMeanwhileIsLockedAgain) {
  FakeFileSystem fs;
  fs.files["L"] = "old";
  // Another run renames its new version over the list just after this one got the lock
  // on the old file: that lock guards nothing any more.
  fs.after_lock = [&] { fs.PutNewVersion("L", "new"); };
  FileLock lock(fs);
  EXPECT_TRUE(lock.Acquire("L", kShortWait, kWhere));
  EXPECT_EQ(fs.LockedNames(), std::set<std::string>{"L"}) << "the new file is the one locked";
  EXPECT_EQ(fs.operations, 5) << "lock, see it replaced, let go, lock again, check again";
  EXPECT_EQ(fs.OpenHandles(), 1u) << "the lock on the old file is let go";
}

TEST(FileLockTest, AWaitThatRunsOutIsCode5AtItsLocation) {
  FakeFileSystem fs;
  fs.files["L"] = "list";
  fs.LockElsewhere("L");
  FileLock lock(fs);
  const std::optional<IoFailure> failure = FailureOf([&] { lock.Acquire("L", kShortWait, kWhere); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(RuntimeErrorReport(*failure), "Runtime error 005 at 0001:0036.\r\n");
  EXPECT_EQ(failure->name, "L");
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(fs.OpenHandles(), 0u);
}

TEST(FileLockTest, WhereNoLockCanBeHadTheCallerGoesOnWithout) {
  struct Case {
    const char* label;
    bool refuse;
    int fail_at;
  };
  const Case cases[] = {
      {"file system refuses locks", true, 0},
      {"the file cannot be opened for the lock", false, 1},
      {"the check of its name fails", false, 2},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    fs.files["L"] = "list";
    fs.refuse_locks = c.refuse;
    fs.fail_at = c.fail_at;
    FileLock lock(fs);
    bool locked = true;
    EXPECT_FALSE(FailureOf([&] { locked = lock.Acquire("L", kShortWait, kWhere); })) << c.label;
    EXPECT_FALSE(locked) << c.label;
    EXPECT_FALSE(lock.held()) << c.label;
    EXPECT_EQ(fs.OpenHandles(), 0u) << c.label;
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

  FileLock lock(HostFileSystem());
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

}  // namespace
