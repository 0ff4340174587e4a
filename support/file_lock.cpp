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
// signal or timer is needed to end it, and its deadline is simply checked. A waiting run
// closes the file between its attempts: on some file systems (SMB shares) a file that
// any run holds open cannot be renamed over.
//
// Some file systems answer every lock request "busy" while nobody holds the lock. One
// such answer proves nothing (the holder may have let go between the attempt and the
// question to the file system); the same answer many times in a row does, and the run
// then goes on as where locks are refused: a lock is a guard, never a way to fail.
//
// Where a file that is open cannot be renamed over (an SMB share), a run must let go of
// its lock before its rename. It first takes a lock on the file's directory, which holds
// no file open, and keeps it to the end of its run; every run that gets the file's lock
// passes through that directory lock (shared, for a moment) before it reads, so it waits
// for the renaming run and then follows the name to its new version. Locally this costs
// each run the directory's open, its lock and its close.
#include "support/file_lock.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace {

// Runs take milliseconds: a few attempts per run's length are enough, and the pauses keep
// a waiting run from spinning.
constexpr std::chrono::milliseconds kRetryPause{5};
// A run that has waited longer than a run lasts asks less and less often, each pause
// twice the last up to a quarter of a second: on a network client every attempt is a few
// requests that the run at work waits behind, and thirty runs asking every few
// milliseconds leave it next to nothing (on an SMB share its calls slowed sixty-fold).
// Once a waiting run has met a shortage of handles, it asks less often still, so that
// the run at work (whose every step needs a handle of the same client) can finish.
constexpr std::chrono::milliseconds kLongWait{100};
constexpr std::chrono::milliseconds kLongWaitPause{25};
constexpr std::chrono::milliseconds kLongestPause{250};
constexpr std::chrono::milliseconds kShortagePause{50};
constexpr std::chrono::seconds kShortageWait{3};
// "Busy" while nobody holds the lock, this many times in a row: a lock that lies.
constexpr int kBusyWhileFreeToBelieve = 20;
// How long an open of the file for its lock may fail in a way that may pass.
constexpr std::chrono::seconds kPassingFailure{2};

// An open that failed for want of handles: the host's, or a network client's that many
// polling runs have used up (an SMB client answers "too many open files"). It passes as
// runs end, so it is waited out as a holder is; it never means "no lock here".
bool Shortage(int host_error) { return host_error == EMFILE || host_error == ENFILE || host_error == ENOMEM; }

bool Passing(int host_error) {
  return host_error == ENOENT || host_error == EBUSY || host_error == EIO || host_error == EAGAIN ||
         host_error == EINTR || Shortage(host_error);
}

// Runs hold the guard shared for a moment only: a run that lets go of its lock gets it
// exclusive at once, or goes on without.
constexpr std::chrono::milliseconds kGuardWait{1000};

}  // namespace

FileLock::~FileLock() {
  Release();
  if (guard_ >= 0) fs_.Close(guard_);
}

void FileLock::Release() {
  for (const int handle : holders_) fs_.Close(handle);
  holders_.clear();
  locked_ = false;
}

void FileLock::LetGo() {
  // The guard first, while this run still holds the lock: runs that get the lock once it
  // is let go wait for the guard, and only runs that hold the lock take it shared, for a
  // moment, so it is had within a few of their steps. A directory that cannot be opened
  // for a moment is tried again as a busy guard is.
  const auto give_up = clock_.SteadyNow() + kGuardWait;
  while (locked_ && guard_ < 0) {
    const FileSystem::LockAttempt guard = fs_.TryGuard(name_, true);
    if (guard.outcome == FileSystem::LockOutcome::kLocked) {
      guard_ = guard.handle;
      break;
    }
    const bool again = guard.outcome == FileSystem::LockOutcome::kBusy ||
                       (guard.outcome == FileSystem::LockOutcome::kFailed && Passing(guard.status.host_error));
    if (!again || clock_.SteadyNow() >= give_up) break;
    clock_.Pause(kRetryPause);
  }
  Release();
}

FileLock::Guard FileLock::PassGuard(const std::string& name) {
  const FileSystem::LockAttempt guard = fs_.TryGuard(name, false);
  switch (guard.outcome) {
    case FileSystem::LockOutcome::kLocked: fs_.Close(guard.handle); return Guard::kPassed;
    case FileSystem::LockOutcome::kBusy: return Guard::kBusy;
    case FileSystem::LockOutcome::kFailed: return Passing(guard.status.host_error) ? Guard::kCannotTell : Guard::kNone;
    default: return Guard::kNone;
  }
}

// The time of one wait for the lock: its deadline, how often it asks, and how long a
// failure that may pass or a shortage of handles has lasted.
class LockWait {
 public:
  LockWait(Clock& clock, std::chrono::milliseconds timeout)
      : clock_(clock), timeout_(timeout), deadline_(clock.SteadyNow() + timeout), started_(clock.SteadyNow()) {}

  // Another run got through meanwhile (the list is another file than at the last look,
  // its new version in its place): the wait is for runs that make no progress, so its
  // deadline starts again. Thirty runs that each take a second all get their turn.
  void Progressed(const FileIdentity& list) {
    if (last_list_ && !(*last_list_ == list)) deadline_ = clock_.SteadyNow() + timeout_;
    last_list_ = list;
  }

  bool Over() { return clock_.SteadyNow() >= deadline_; }
  void Pause() { clock_.Pause(pause_); }

  // After a holder was seen: a pause, or, once the wait is over, the run ends with 005 at
  // `where`. A run that has waited longer than a run lasts asks less often.
  void ForHolder(const std::string& name, Location where) {
    const auto now = clock_.SteadyNow();
    if (now >= deadline_) CheckedIo(IoStatus{DosCode::kAccessDenied, 0}, where, name);
    if (now - started_ >= kLongWait) pause_ = std::clamp(pause_ * 2, kLongWaitPause, kLongestPause);
    clock_.Pause(std::min(pause_, std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now)));
  }

  // On a shortage of handles: whether to wait it out. It is, asking less often, for a few
  // seconds from the first one met; after that the run goes on as where there is no
  // guard, or no lock to be had (a process that has used up its own handles does not see
  // them come back while it waits).
  bool WaitOutHandleShortage() {
    const auto now = clock_.SteadyNow();
    short_since_ = std::min(short_since_, now);
    pause_ = kShortagePause;
    if (now - short_since_ >= kShortageWait || now >= deadline_) return false;
    clock_.Pause(pause_);
    return true;
  }

  // After the file could not be opened for its lock: whether to try again (having
  // paused). A shortage of handles is waited out from the first attempt on. Once the file
  // could be opened, another failure that may pass (a network file system's, or the name
  // missing for a moment while another machine renames over it) is tried again, for a
  // short time.
  bool AfterFailure(bool again, int host_error) {
    if (Shortage(host_error)) return WaitOutHandleShortage();
    const auto now = clock_.SteadyNow();
    failing_since_ = std::min(failing_since_, now);
    if (!again || !Passing(host_error) || now - failing_since_ >= kPassingFailure || now >= deadline_) return false;
    clock_.Pause(pause_);
    return true;
  }
  void Opened() { failing_since_ = kNever; }

 private:
  static constexpr auto kNever = std::chrono::steady_clock::time_point::max();
  Clock& clock_;
  const std::chrono::milliseconds timeout_;
  std::chrono::steady_clock::time_point deadline_;
  std::optional<FileIdentity> last_list_;  // the file the list's name led to at the last busy attempt
  const std::chrono::steady_clock::time_point started_;
  std::chrono::milliseconds pause_ = kRetryPause;
  std::chrono::steady_clock::time_point failing_since_ = kNever;
  std::chrono::steady_clock::time_point short_since_ = kNever;  // the first shortage met
};

bool FileLock::NameMovedOn(const std::string& name, int handle) {
  FileFacts held, named;
  if (!fs_.FactsOf(handle, &held).ok()) return false;  // the host cannot tell: its attempt looked
  return !fs_.Look(name, &named).ok() || !(named.identity == held.identity);
}

bool FileLock::WithoutLock(const std::string& name, LockWait& wait) {
  // A run that goes on without the lock still waits for a run that is renaming with its
  // lock let go, for as long as it would wait for the lock, and then goes on anyway.
  for (;;) {
    const Guard guard = PassGuard(name);
    if (guard == Guard::kCannotTell && wait.WaitOutHandleShortage()) continue;
    if (guard != Guard::kBusy || wait.Over()) return false;
    wait.Pause();
  }
}

FileSystem::LockAttempt FileLock::NextAttempt(const std::string& name, FileSystem::LockTry how, bool again,
                                              LockWait& wait, Location where) {
  using Outcome = FileSystem::LockOutcome;
  const auto attempt_lock = [&] { return fs_.TryLockFile(name, how); };
  for (;; again = true) {
    // A run that let go of its lock to rename may still be at work: it is waited for as
    // for a holder, with the file not even opened meanwhile, since an open file is what
    // keeps its rename from being made. (The first attempt looks after the lock only.)
    if (again) {
      const Guard guard = PassGuard(name);
      if (guard == Guard::kBusy) {
        wait.ForHolder(name, where);
        continue;
      }
      if (guard == Guard::kCannotTell && wait.WaitOutHandleShortage()) continue;
    }
    FileSystem::LockAttempt attempt = attempt_lock();
    if (attempt.outcome == Outcome::kLocked) {
      const Guard guard = PassGuard(name);
      if (guard == Guard::kBusy) {
        fs_.Close(attempt.handle);
        wait.ForHolder(name, where);
        continue;
      }
      if (guard == Guard::kCannotTell) {
        // Let go while the guard cannot be looked at, and kept once the wait is over.
        fs_.Close(attempt.handle);
        if (wait.WaitOutHandleShortage()) continue;
        attempt = attempt_lock();
      }
      // A run that let go of its lock may have renamed its new version over the name
      // between the attempt's look at it and this free guard (a run that is not given
      // the processor for a moment sees it done): the lock is then on the old file.
      if (guard == Guard::kPassed && NameMovedOn(name, attempt.handle)) {
        fs_.Close(attempt.handle);
        continue;
      }
    }
    if (attempt.outcome == Outcome::kFailed && wait.AfterFailure(again, attempt.status.host_error)) continue;
    return attempt;
  }
}

bool FileLock::Acquire(const std::string& name, std::chrono::milliseconds timeout, Location where) {
  using Outcome = FileSystem::LockOutcome;
  LockWait wait(clock_, timeout);
  int busy_while_free = 0;
  for (bool again = false;; again = true) {
    // Once the lock has said "busy" too many times in a row while the file system saw
    // nobody hold it, such a "busy" is taken for no lock at all.
    const FileSystem::LockTry how = busy_while_free >= kBusyWhileFreeToBelieve ? FileSystem::LockTry::kLockUnlessUnseen
                                                                               : FileSystem::LockTry::kLock;
    const FileSystem::LockAttempt attempt = NextAttempt(name, how, again, wait, where);
    if (attempt.outcome == Outcome::kFailed) return WithoutLock(name, wait);
    wait.Opened();
    switch (attempt.outcome) {
      case Outcome::kLocked:
      case Outcome::kNoLocks:
        holders_.push_back(attempt.handle);
        name_ = name;
        locked_ = attempt.outcome == Outcome::kLocked;
        return locked_ || WithoutLock(name, wait);
      case Outcome::kBusy:
      case Outcome::kBusyUnseen:
        // "Busy" while nobody holds the lock, again and again: a lock that lies.
        busy_while_free = attempt.outcome == Outcome::kBusy ? 0 : busy_while_free + 1;
        if (FileFacts list; attempt.outcome == Outcome::kBusy && fs_.Look(name, &list).ok()) {
          wait.Progressed(list.identity);
        }
        wait.ForHolder(name, where);
        continue;
      default:  // kMoved
        // A name that moves on for the whole wait: other runs are rewriting the list all
        // the time, and this one goes on without the lock rather than fail.
        if (wait.Over()) return WithoutLock(name, wait);
        continue;
    }
  }
}

void FileLock::Extend(int handle) {
  int holder = -1;
  if (fs_.LockOpenFile(handle, &holder).ok() && holder >= 0) holders_.push_back(holder);
}
