#ifndef KESTRAVO_SUPPORT_FILE_SYSTEM_H_
#define KESTRAVO_SUPPORT_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/dos_error.h"

/// The outcome of one file operation: DosCode::kOk, or the DOS code of the failure and
/// the host's error number behind it (0 when the host gave none).
struct IoStatus {
  DosCode code = DosCode::kOk;
  int host_error = 0;
  // Why, in words, where the program itself refused the step and the host's error number
  // alone would mislead; a string that lives for the whole run.
  const char* reason = nullptr;
  // The file is there, but was refused before it was opened: a pipe or a device, a link
  // that the rule for runs as root does not follow, a name that changed while it was
  // opened. The checked open that follows says why.
  bool refused_unopened = false;

  bool ok() const { return code == DosCode::kOk; }
};

/// Longer than any path any host takes (Linux: 4,096 bytes; Windows: 32,767 UTF-16
/// units, at most 98,301 bytes of UTF-8): no name that reaches a file is longer.
inline constexpr std::size_t kLongestPath = 128 * 1024;

/// What tells one file from every other on the host, whatever name reaches it: its
/// device and inode (on Windows, its volume's serial number and its file index).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// What a file is, as the host tells it of an open handle or of a name: its kind, its
/// identity and, where the host has them (POSIX), its owner, group and permission bits.
struct FileFacts {
  enum class Kind { kRegular, kDirectory, kFifo, kDevice, kOther };
  Kind kind = Kind::kOther;
  FileIdentity identity;
  bool owned = false;  // the host gives files an owner, a group and permission bits
  unsigned owner = 0;
  unsigned group = 0;
  unsigned mode = 0;  // the permission bits, 07777
};

/// The file operations of a run, the one way every mode reaches the board's files. None
/// throws. A handle is valid from a successful open until Close, which releases it even
/// when it fails.
///
/// Where a directory on the way to a file may be written by another user, a name may
/// lead elsewhere from one call to the next. The host's implementation therefore walks
/// each path once, with its rule for links, and works on what it checked from then on:
/// an open is checked against the file its look found, every later question is asked of
/// the handle, and a replacement is created and renamed in the directory found by that
/// walk, never by the whole name again.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// Opens an existing regular file read-only. Anything else is refused before it is
  /// opened: a directory with code 5, a pipe or a device with code 5 and the reason in
  /// words (reading one could hang a run, or never end; a device may act on its open).
  virtual IoStatus OpenForReading(const std::string& name, int* handle) = 0;
  /// Reads at most `size` bytes; `*got` is 0 only at the end of the file.
  virtual IoStatus Read(int handle, char* buffer, std::size_t size, std::size_t* got) = 0;
  /// Writes all `size` bytes; storing fewer is code 101.
  virtual IoStatus Write(int handle, const char* data, std::size_t size) = 0;
  virtual IoStatus Sync(int handle) = 0;
  virtual IoStatus Close(int handle) = 0;

  /// What the file open as `handle` is, as its open found it.
  virtual IoStatus FactsOf(int handle, FileFacts* facts) = 0;
  /// What `name` leads to, at the end of any links, looked at and never opened: to
  /// compare one file with another and to name a file's kind. Whether a file may be
  /// opened or written is decided where it is (the rule for links of a run as root).
  /// A name that leads to no file fails with code 2 (3 when a directory on its way is
  /// missing too).
  virtual IoStatus Look(const std::string& name, FileFacts* facts) = 0;

  /// A file being rewritten: either a new version beside it that is renamed over it, or,
  /// `in_place`, the file itself. Callers read `handle`, `in_place` and
  /// `directory_refused` and pass the rest back untouched: it is the file system's
  /// record of where the two files are.
  struct Replacement {
    int handle = -1;  // open for writing: the new version, or the file itself in place
    bool in_place = false;
    // The directory takes no new file from this process: only a rewrite in place can be
    // made (CreateReplacementOf, support/new_version.h).
    bool directory_refused = false;
    int directory = -1;                    // the file system's handle of the directory both files are in
    std::string temporary;                 // the new version's name in that directory
    std::string target;                    // the replaced file's name in that directory
    bool target_known = false;             // the replaced file was there when the rewrite began:
    FileIdentity target_identity;          // which one it was
    int readable_directory = -1;           // a handle of that directory that may read it, once the host opened one
    bool runs_own_names = false;           // new versions here take names of their runs' own
    bool renames_over_open_files = false;  // a rename here is never refused for a file that is open
    // The host closes this process's own handles of the file before each rename (Windows):
    // a refused rename is another program's doing, and is waited out holding the lock.
    bool own_handles_closed = false;
    bool committed = false;  // the new version has taken the file's place
    bool held_open = false;  // the last rename was refused because a file is open
    // Another program held the file open, and the new version's bytes were written into
    // it instead of taking its place.
    bool rewritten_in_place = false;
  };
  /// Prepares the rewrite of `name`, which need not exist yet. With `in_place` set by the
  /// caller, the file itself is opened for writing (and created where it is missing).
  /// Otherwise the file that is really meant (at the end of any links) is replaced by a
  /// new version created in its directory, with the permission bits and, where allowed,
  /// the owner of the file this process opened under that name (of the file there now
  /// when it opened none); a file that is not a regular file is rewritten in place
  /// instead, and a directory that takes no new version fails with `directory_refused`.
  /// `in_place` says which even when the call fails. Every open is checked against the
  /// file that the walk looked at. On success `handle` is open for writing, and
  /// EndReplacement must follow.
  ///
  /// A new version is created exclusively beside the file, under one of eight fixed names
  /// or, where the file system cannot create a name exclusively for every client, a name
  /// of the run's own, and locked while it is written (support/new_version.h says which
  /// files found under those names are removed as killed runs' left-overs). When every name is held
  /// by what cannot be removed, the call fails at once, and its reason names those files.
  virtual IoStatus CreateReplacement(const std::string& name, Replacement* replacement) = 0;
  /// Cuts a regular file written in place to what has been written to it so far.
  virtual IoStatus TruncateHere(int handle) = 0;
  /// Renames the new version, written, synced and closed, over the file, in the
  /// directory that CreateReplacement found: one attempt. When it fails, `held_open`
  /// says whether because a file is open (EBUSY, a sharing violation), and the new
  /// version stays for another attempt or EndReplacement. Nothing to do in place. Once it
  /// has the file's place, the killed runs' left-overs under the other names are removed.
  virtual IoStatus CommitReplacement(Replacement* replacement) = 0;
  /// Writes the closed new version's bytes into the file itself, in place, cuts it to
  /// their length and makes it durable; then removes the new version. For a file whose
  /// rename another program's open handle keeps refusing.
  virtual IoStatus RewriteInPlace(Replacement* replacement) = 0;
  /// Makes a committed rename durable (the directory's own sync).
  virtual IoStatus SyncCommit(const Replacement& replacement) = 0;
  /// Releases what CreateReplacement holds besides `handle`, which the caller closes
  /// first; a new version that was not committed is removed (where the file system
  /// refuses to remove a file still open, once this process has closed it). Never fails.
  virtual void EndReplacement(Replacement* replacement) = 0;

  // The lock that keeps runs of several nodes on one list apart. Each call below is one
  // attempt that never waits: how long a run waits, and what it does meanwhile, is the
  // same on every host (support/file_lock.h).

  /// The outcome of one attempt at a lock.
  enum class LockOutcome {
    kLocked,      // this process now holds the exclusive lock, until `handle` is closed
    kBusy,        // another holder has it; nothing is kept open
    kBusyUnseen,  // "busy", while the file system sees nobody hold it; nothing is kept open
    kNoLocks,     // the file system has no lock here (or the file may only be read):
                  // `handle` is open on the file all the same, unlocked
    kMoved,       // the name was given to another file meanwhile; nothing is kept open
    kFailed,      // the file could not be opened for its lock: `status` says why
  };
  struct LockAttempt {
    LockOutcome outcome = LockOutcome::kFailed;
    IoStatus status;
    int handle = -1;  // kLocked, kNoLocks: open on the file the name leads to
  };
  /// How an attempt takes what it finds: the lock; the lock, with a "busy" that nobody is
  /// seen to hold taken for no lock at all (kNoLocks: the caller has seen it lie often
  /// enough); no lock, the file only opened as for its lock (kNoLocks); or, for the
  /// modes that only read, that open for reading alone (kNoLocks).
  enum class LockTry { kLock, kLockUnlessUnseen, kOpenOnly, kReadOnly };
  /// One attempt at the exclusive lock of the file `name` leads to (at the end of any
  /// links), the list of a run: its reading, its rewrites and the copy of its screen stay
  /// apart from another run's while the lock is held. The file is opened so that it can be
  /// locked: a regular file this process may write (a write lock needs a handle open for
  /// writing), or read-only, unlocked, where it may only be read; anything else is kFailed
  /// with code 5, and a pipe or a device is never opened. Once the lock is had, the name is
  /// looked at once more: a rewrite renames a new version over the list, so the lock may
  /// have been had on a file that has just lost its name (kMoved). Where the host's locks
  /// belong to the whole process rather than to one handle, the file system makes sure
  /// that closing another handle of the same file does not let the lock go.
  virtual LockAttempt TryLockFile(const std::string& name, LockTry how) = 0;
  /// Keeps the lock of the new version open as `handle`, which CreateReplacement locked
  /// where the host locks new versions, until `*holder` is closed: the name never leads to
  /// an unlocked file while the list's lock is held. `*holder` is -1 where the host's lock
  /// of the list covers its new versions already.
  virtual IoStatus LockOpenFile(int handle, int* holder) = 0;
  /// The guard of a replacement made with no file open, where a file system refuses to
  /// rename an open file: a shared or exclusive lock, never waited for, on the directory of
  /// the file `name` leads to, held until `handle` is closed (kLocked only). kFailed when that
  /// directory cannot be opened (`status` says why); kNoLocks where the host has no such
  /// lock or no run needs one (a rename over an open file is never refused there).
  virtual LockAttempt TryGuard(const std::string& name, bool exclusive) {
    (void)name;
    (void)exclusive;
    return LockAttempt{LockOutcome::kNoLocks, IoStatus{}, -1};
  }

  /// Makes `path` the current directory; a path that cannot be entered is code 3.
  virtual IoStatus ChangeDirectory(const std::string& path) = 0;

  /// Before a run writes anything: while another program holds the file `name` open so
  /// that it can be neither replaced nor rewritten in place, waits as long as a rewrite
  /// would, then refuses (code 5), so that the run ends before its list has moved on. Ok
  /// otherwise (the rewrite reports the rest), at once where files cannot be held so.
  virtual IoStatus WaitUntilReplaceable(const std::string& name) {
    (void)name;
    return IoStatus{};
  }

  /// The names in the directory `dir`, besides "." and "..".
  virtual IoStatus ListDirectory(const std::string& dir, std::vector<std::string>* names) = 0;
};

/// The host's file system, one per process. Its own waits (for a name for a new version,
/// for a file another program holds open) are waits for other programs on the disk, and
/// read the real clock, RealClock.
FileSystem& HostFileSystem();

#endif  // KESTRAVO_SUPPORT_FILE_SYSTEM_H_
