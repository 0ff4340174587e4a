#ifndef KESTRAVO_SUPPORT_FILE_LOCK_H_
#define KESTRAVO_SUPPORT_FILE_LOCK_H_

#include <chrono>
#include <string>
#include <vector>

#include "support/checked_io.h"
#include "support/clock.h"
#include "support/file_system.h"

class LockWait;  // the time of one wait for the lock (support/file_lock.cpp)

/// Exclusive locks on a file that is rewritten by renaming new versions over it: the
/// lock on the file its name leads to, and one on each new version before it takes the
/// name, so that the name never leads to an unlocked file while this lock is held. All
/// are kept until the FileLock is destroyed; a killed process loses them with its
/// handles, so none is ever left behind.
///
/// The lock is a guard and never a way to fail: a run that cannot have it goes on
/// without, and nothing else the program does relies on it being held, so a file system
/// that grants locks without keeping anyone out costs only rotations, never a file.
class FileLock {
 public:
  /// The file system and the clock, whose pauses are the waits' (the run's), must
  /// outlive the lock.
  FileLock(FileSystem& fs, Clock& clock) : fs_(fs), clock_(clock) {}
  /// Releases every lock held.
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  /// Tries for the lock on the file `name` leads to, again and again with short pauses
  /// for at most `timeout`, and keeps it. When the name has been given to a new version
  /// of the file in the meantime, the lock is let go and taken again on the file the name
  /// now leads to. Returns false, holding no lock, when none can be had here (the file
  /// may not be opened for writing, or its file system refuses locks, or its lock says
  /// "busy" again and again while the file system sees nobody holding it): the caller
  /// then goes on without one. When the wait for a holder runs out, throws IoFailure with
  /// code 5 at `where`. An open that fails for want of handles is tried again for as
  /// long. Between its attempts it holds the file closed, and while a run
  /// that let go of its lock to rename holds the directory lock (see LetGo) it waits
  /// without opening the file, with the lock or without it.
  bool Acquire(const std::string& name, std::chrono::milliseconds timeout, Location where);

  /// Also locks the new version of the file open as `handle`, before it takes the file's
  /// name, and keeps that lock until it is let go: while the lock is held, so that the
  /// name never leads to an unlocked file; without it, so that a new version made whole
  /// and waiting for its turn is never taken for a killed run's left-over by another run.
  /// Best effort: a new version that cannot be locked is written all the same.
  void Extend(int handle);

  /// Releases every lock and handle held, for a file system that refuses to rename a
  /// file this process has open. Other runs are kept waiting by a lock on the file's
  /// directory instead (where the host has one), until the FileLock is destroyed.
  void LetGo();

  bool held() const { return locked_; }
  /// The handle that Acquire opened on the file the name led to, kept whether or not the
  /// file system gave the lock; -1 when the file could not be opened for it.
  int handle() const { return holders_.empty() ? -1 : holders_.front(); }

 private:
  // After the lock is had: whether a run that let go of its lock holds the guard of the
  // file's directory (kBusy), or none does (kPassed), or there is no guard here, or the
  // guard cannot be looked at for now (its open failed in a way that passes).
  enum class Guard { kNone, kPassed, kBusy, kCannotTell };
  Guard PassGuard(const std::string& name);
  // Whether `name` no longer leads to the file open as `handle`, by the identities the
  // host knows (false where it knows none).
  bool NameMovedOn(const std::string& name, int handle);
  // Goes on without the lock (false), once no run that let go of its lock to rename
  // holds the guard, or the wait is over.
  bool WithoutLock(const std::string& name, LockWait& wait);
  // The next attempt at the lock that Acquire has to judge: the lock had (the guard
  // passed, or there is none, or it could not be looked at for as long as a shortage of
  // handles is waited out), no lock here, busy, or on a file that has lost its name; or
  // kFailed, the file not to be opened for it and no more to be tried. While a run that
  // let go of its lock to rename holds the guard, or the guard or the file cannot be
  // opened for a while, it waits and tries again itself; a wait for the renaming run
  // that runs out throws as Acquire does. `again`: an attempt came before this one.
  FileSystem::LockAttempt NextAttempt(const std::string& name, FileSystem::LockTry how, bool again, LockWait& wait,
                                      Location where);
  void Release();

  FileSystem& fs_;
  Clock& clock_;
  std::string name_;
  std::vector<int> holders_;  // handles that keep a lock, the file's own first
  int guard_ = -1;            // the directory's handle, guarding after LetGo
  bool locked_ = false;
};

#endif  // KESTRAVO_SUPPORT_FILE_LOCK_H_
