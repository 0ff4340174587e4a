#ifndef KESTRAVO_SUPPORT_FILE_LOCK_H_
#define KESTRAVO_SUPPORT_FILE_LOCK_H_

#include <chrono>
#include <string>
#include <vector>

#include "support/checked_io.h"
#include "support/file_system.h"

/// Exclusive locks on a file that is rewritten by renaming new versions over it: the
/// lock on the file its name leads to, and one on each new version before it takes the
/// name, so that the name never leads to an unlocked file while this lock is held. All
/// are kept until the FileLock is destroyed; a killed process loses them with its
/// handles, so none is ever left behind.
class FileLock {
 public:
  /// The file system must outlive the lock.
  explicit FileLock(FileSystem& fs) : fs_(fs) {}
  /// Releases every lock held.
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  /// Waits at most `timeout` for the lock on the file `name` leads to, and keeps it. When
  /// the name has been given to a new version of the file in the meantime, the lock is
  /// let go and taken again on the file the name now leads to. Returns false, holding
  /// nothing, when no lock can be had here (the file may not be opened for writing, or
  /// its file system refuses locks): the caller then goes on without one. When the wait
  /// runs out, throws IoFailure with code 5 at `where`.
  bool Acquire(const std::string& name, std::chrono::milliseconds timeout, Location where);

  /// When the lock is held, also locks the new version of the file open as `handle`,
  /// before it takes the file's name, and keeps that lock. Best effort: a new version
  /// that cannot be locked is written all the same.
  void Extend(int handle);

  bool held() const { return !holders_.empty(); }

 private:
  FileSystem& fs_;
  std::vector<int> holders_;  // handles that keep a lock
};

#endif  // KESTRAVO_SUPPORT_FILE_LOCK_H_
