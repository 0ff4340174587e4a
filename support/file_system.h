#ifndef KESTRAVO_SUPPORT_FILE_SYSTEM_H_
#define KESTRAVO_SUPPORT_FILE_SYSTEM_H_

#include <chrono>
#include <cstddef>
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

  bool ok() const { return code == DosCode::kOk; }
};

/// The few file operations the program uses. None throws. A handle is valid from a
/// successful open until Close, which releases it even when it fails.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// Opens an existing file read-only. A directory is refused with code 5.
  virtual IoStatus OpenForReading(const std::string& name, int* handle) = 0;
  /// Reads at most `size` bytes; `*got` is 0 only at the end of the file.
  virtual IoStatus Read(int handle, char* buffer, std::size_t size, std::size_t* got) = 0;
  /// Writes all `size` bytes; storing fewer is code 101.
  virtual IoStatus Write(int handle, const char* data, std::size_t size) = 0;
  virtual IoStatus Sync(int handle) = 0;
  virtual IoStatus Close(int handle) = 0;

  /// A file being rewritten: either a new version beside it that is renamed over it, or,
  /// `in_place`, the file itself.
  struct Replacement {
    int handle = -1;
    bool in_place = false;
    std::string temporary;  // the new version's name; empty while it has none yet
    std::string target;     // the file that the new version replaces
    // Given by the caller: no other process replaces this file meanwhile (its lock is
    // held), so the new version may take the one name that such versions get, and one
    // that a killed run left there is removed.
    bool exclusive = false;
  };
  /// Prepares the rewrite of `name`, which need not exist yet. The file that is really
  /// meant (at the end of any symbolic links) is replaced by a new version created in its
  /// directory, with its permission bits and, where allowed, its owner; a file that is not
  /// a regular file, or one whose directory takes no new file or rename from this
  /// process, is rewritten in place instead. `in_place` says which even when the call
  /// fails. On success `handle` is open for writing.
  virtual IoStatus CreateReplacement(const std::string& name, Replacement* replacement) = 0;
  /// Gives a new version its temporary name, if it has none yet: just before the rename,
  /// so that a run killed while writing it leaves no file behind.
  virtual IoStatus NameReplacement(Replacement* replacement) = 0;
  /// Cuts a regular file written in place to what has been written to it so far.
  virtual IoStatus TruncateHere(int handle) = 0;
  virtual IoStatus Rename(const std::string& from, const std::string& to) = 0;
  /// Makes a rename inside the directory of `path` durable.
  virtual IoStatus SyncDirectoryOf(const std::string& path) = 0;
  /// Removes a file, best effort: used to clear away an abandoned replacement.
  virtual void Remove(const std::string& name) = 0;
  /// Whether the names `a` and `b` (at the end of any links) lead to the same file;
  /// false when either leads to none.
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;

  /// Opens the file `name` (at the end of any links) and takes an exclusive lock on it
  /// that lasts until the handle is closed, waiting for other holders at most until
  /// `deadline`. The lock belongs to the open file itself (an open file description), so
  /// other processes and other handles of this one are kept out alike. `*outcome` says
  /// whether the lock was taken, the wait ran out, or the file system or the file refuses
  /// locks; only with kLocked is `*handle` open. A failed open is returned as its status.
  enum class LockOutcome { kLocked, kTimedOut, kRefused };
  virtual IoStatus LockFile(const std::string& name, std::chrono::steady_clock::time_point deadline,
                            int* handle, LockOutcome* outcome) = 0;
  /// Whether `name` (at the end of any links) is the very file that `handle` is open on.
  virtual IoStatus IsSameFile(int handle, const std::string& name, bool* same) = 0;
  /// Takes an exclusive lock on the file open as `handle` without waiting, and opens a
  /// second handle that keeps it until that handle is closed.
  virtual IoStatus LockOpenFile(int handle, int* holder) = 0;

  /// Makes `path` the current directory; a path that cannot be entered is code 3.
  virtual IoStatus ChangeDirectory(const std::string& path) = 0;

  // Read-only questions, for the modes that show the sysop what a run would do. None of
  // them creates, changes or locks anything.

  /// What CreateReplacement(name) would do, found without doing it: the failure it would
  /// meet (ok when none), and whether it would rewrite the file in place; when that is
  /// because the file's directory takes no new version from this process,
  /// `directory_error` is why (the host's error number).
  struct ReplaceCheck {
    IoStatus status;
    bool in_place = false;
    int directory_error = 0;
  };
  virtual ReplaceCheck CheckReplaceable(const std::string& name) = 0;
  /// What kind of file `name` leads to (at the end of any links), for the read-only
  /// modes, which must not read for ever from a device or wait on a pipe.
  enum class FileKind { kUnknown, kMissing, kRegular, kDirectory, kFifo, kDevice, kOther };
  virtual FileKind KindOf(const std::string& name) {
    (void)name;
    return FileKind::kUnknown;
  }
  /// Whether the file `name` (at the end of any links) belongs to root and users other
  /// than root may change it: its group or others may write it, or its directory lets
  /// them replace it. `why` says which. False where it cannot tell.
  virtual bool RootFileOthersMayWrite(const std::string& name, std::string* why) {
    (void)name;
    (void)why;
    return false;
  }
  virtual IoStatus ListDirectory(const std::string& dir, std::vector<std::string>* names) = 0;
};

/// The host's file system.
FileSystem& HostFileSystem();

#endif  // KESTRAVO_SUPPORT_FILE_SYSTEM_H_
