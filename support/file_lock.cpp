// Runs of several BBS nodes meet on one screen list. Each takes this lock before it first
// reads the list and keeps it until its welcome screen is written, so that the reading,
// the rewrites and the copy of one run never interleave with another's.
//
// The lock is on the list file itself, not on a lock file beside it: nothing new appears
// in the sysop's directory, and a killed run cannot leave a stale lock behind. Because a
// rewrite renames a new file over the list, a waiting run can get the lock on a file that
// has just lost its name; it then locks again whatever the name leads to now.
//
// The wait is a loop of attempts that never block, with a short sleep between them: no
// signal or timer is needed to end it, and its deadline is simply checked.
#include "support/file_lock.h"

#include <thread>

namespace {

// Runs take milliseconds: a few attempts per run's length are enough, and the sleeps keep
// a waiting run from spinning.
constexpr std::chrono::milliseconds kRetryPause{5};

}  // namespace

FileLock::~FileLock() {
  for (const int handle : holders_) fs_.Close(handle);
}

bool FileLock::Acquire(const std::string& name, std::chrono::milliseconds timeout, Location where) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int handle = -1;
    if (!fs_.OpenForLocking(name, &handle).ok()) return false;
    FileSystem::LockOutcome outcome = fs_.TryLock(handle);
    while (outcome == FileSystem::LockOutcome::kBusy) {
      if (std::chrono::steady_clock::now() >= deadline) {
        fs_.Close(handle);
        CheckedIo(IoStatus{DosCode::kAccessDenied, 0}, where, name);
      }
      std::this_thread::sleep_for(kRetryPause);
      outcome = fs_.TryLock(handle);
    }
    bool same = false;
    if (!fs_.NameLeadsToOpenFile(name, handle, &same).ok()) {
      fs_.Close(handle);
      return false;
    }
    if (same) {
      holders_.push_back(handle);
      locked_ = outcome == FileSystem::LockOutcome::kLocked;
      return locked_;
    }
    fs_.Close(handle);
    // A name that moves on for the whole wait: other runs are rewriting the list all the
    // time, and this one goes on without the lock rather than fail.
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

void FileLock::Extend(int handle) {
  if (!held()) return;
  int holder = -1;
  if (fs_.LockOpenFile(handle, &holder).ok()) holders_.push_back(holder);
}
