// Runs of several BBS nodes meet on one screen list. Each takes this lock before it first
// reads the list and keeps it until its welcome screen is written, so that the reading,
// the rewrites and the copy of one run never interleave with another's.
//
// The lock is on the list file itself, not on a lock file beside it: nothing new appears
// in the sysop's directory, and a killed run cannot leave a stale lock behind. Because a
// rewrite renames a new file over the list, a waiting run can get the lock on a file that
// has just lost its name; it then locks again whatever the name leads to now.
#include "support/file_lock.h"

FileLock::~FileLock() {
  for (const int handle : holders_) fs_.Close(handle);
}

bool FileLock::Acquire(const std::string& name, std::chrono::milliseconds timeout, Location where) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int handle = -1;
    FileSystem::LockOutcome outcome = FileSystem::LockOutcome::kRefused;
    if (!fs_.LockFile(name, deadline, &handle, &outcome).ok()) return false;
    switch (outcome) {
      case FileSystem::LockOutcome::kRefused:
        return false;
      case FileSystem::LockOutcome::kTimedOut:
        CheckedIo(IoStatus{DosCode::kAccessDenied, 0}, where, name);
        return false;
      case FileSystem::LockOutcome::kLocked:
        break;
    }
    bool same = false;
    if (!fs_.IsSameFile(handle, name, &same).ok()) {
      fs_.Close(handle);
      return false;
    }
    if (same) {
      holders_.push_back(handle);
      return true;
    }
    fs_.Close(handle);
  }
}

void FileLock::Extend(int handle) {
  if (!held()) return;
  int holder = -1;
  if (fs_.LockOpenFile(handle, &holder).ok()) holders_.push_back(holder);
}
