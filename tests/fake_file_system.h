#ifndef KESTRAVO_TESTS_FAKE_FILE_SYSTEM_H_
#define KESTRAVO_TESTS_FAKE_FILE_SYSTEM_H_

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/file_system.h"
#include "support/mode_files.h"

/// An in-memory file system for tests. Every operation counts; when the count reaches
/// `fail_at`, that operation fails with `fail_code` and changes nothing. Written data
/// reaches `files` only when its handle is closed, and a replacement reaches its target
/// only when it is renamed, so a test sees exactly what a crash at that step would leave.
class FakeFileSystem final : public FileSystem, public ModeFiles {
 public:
  std::map<std::string, std::string> files;
  int operations = 0;
  int fail_at = 0;     // 0: never fail
  int fail_times = 1;  // the operations from `fail_at` on that fail, one after another
  DosCode fail_code = DosCode::kAccessDenied;
  int fail_host_error = 0;  // the host's error number the injected failures carry
  /// Files and directories (by name, "." for the current one) that may not be written, as
  /// CheckReplaceable tells.
  std::set<std::string> unwritable;

  IoStatus OpenForReading(const std::string& name, int* handle) override;
  IoStatus Read(int handle, char* buffer, std::size_t size, std::size_t* got) override;
  IoStatus Write(int handle, const char* data, std::size_t size) override;
  IoStatus Sync(int handle) override;
  IoStatus Close(int handle) override;
  IoStatus CreateReplacement(const std::string& name, Replacement* replacement) override;
  IoStatus TruncateHere(int handle) override;
  /// Refused as held open while `renames_held_open` is above 0 (each attempt counts it
  /// down), or while this process has the file or its new version open and
  /// `renames_refused_while_open` is set, as on an SMB share.
  IoStatus CommitReplacement(Replacement* replacement) override;
  IoStatus RewriteInPlace(Replacement* replacement) override;
  IoStatus SyncCommit(const Replacement& replacement) override;
  void EndReplacement(Replacement* replacement) override;
  /// A file's inode, and its kind as `kinds` says (a regular file, or a directory implied
  /// by the files in it, where it says nothing).
  IoStatus Look(const std::string& name, FileFacts* facts) override;
  /// The inode the handle's open found, as the host keeps its open's look: no operation.
  IoStatus FactsOf(int handle, FileFacts* facts) override;
  /// One operation: the open, the lock and the look at the name once more. A failure
  /// injected here is the open's.
  LockAttempt TryLockFile(const std::string& name, LockTry how) override;
  IoStatus LockOpenFile(int handle, int* holder) override;
  /// Where `guards` is set, the directory guard is had at every asking (no run holds
  /// it), after `before_guard` has run once: a run that let go of its lock renaming its
  /// new version over the list and ending meanwhile, say. Elsewhere there is none.
  LockAttempt TryGuard(const std::string& name, bool exclusive) override;
  bool guards = false;
  std::function<void()> before_guard;

  int renames_held_open = 0;
  bool renames_refused_while_open = false;
  /// Every rename attempted, by the name replaced, and every file rewritten in place
  /// after its renames were refused.
  std::vector<std::string> renames_tried, rewritten_in_place;

  /// Another process holds the lock on the file `name` now leads to, and keeps it for
  /// longer than any wait: TryLockFile on it is always kBusy.
  void LockElsewhere(const std::string& name) { locked_elsewhere_.insert(Inode(name)); }
  bool refuse_locks = false;  // the file system refuses locks
  /// Every lock says "busy" while nobody is seen to hold it (kBusyUnseen), and is taken
  /// for no lock once the caller says it believes that.
  bool locks_lie_busy = false;
  /// Files rewritten in place: devices, or files in a directory that takes no new file.
  std::set<std::string> written_in_place;
  /// Runs once, right after TryLockFile has taken a lock: another run renaming a new
  /// version over the file in between, say.
  std::function<void()> after_lock;
  /// Runs after each committed replacement, with the name that was replaced.
  std::function<void(const std::string&)> after_rename;
  /// Gives `name` a new file holding `bytes`, as another program's rename would, without
  /// counting as an operation.
  void PutNewVersion(const std::string& name, const std::string& bytes);
  /// The names whose files this process holds locked.
  std::set<std::string> LockedNames() const;

  /// Enters only the paths in `directories`, recording each in `entered`.
  IoStatus ChangeDirectory(const std::string& path) override;

  std::vector<std::string> directories;
  std::vector<std::string> entered;

  /// Mirrors CreateReplacement, and also `unwritable`: a file named there is refused, and
  /// a file in a directory named there is rewritten in place (or refused when it does not
  /// exist). Directories are implied by the files in them; "." and "/" always exist.
  ReplaceCheck CheckReplaceable(const std::string& name) override;
  IoStatus OpenDirectoryToWrite(const std::string& path, int* handle) override;
  IoStatus ListDirectory(const std::string& dir, std::vector<std::string>* names) override;
  /// Files that are devices or pipes, say: OpenForReading refuses them as a host does.
  std::map<std::string, FileKind> kinds;

  /// Number of handles not yet closed.
  std::size_t OpenHandles() const { return open_.size(); }

 private:
  struct Open {
    std::string name;
    std::string data;
    std::size_t position = 0;
    bool writing = false;
    int locked_inode = 0;   // a handle that holds a lock: the file it locks
    bool in_place = false;  // written to `name` itself, truncated on TruncateHere
    int inode = 0;          // a new version: its file, before it has a name
    int opened = 0;         // opened for reading: the file the name led to then
  };
  // The bytes of new versions closed but not yet committed, by inode.
  std::map<int, std::string> unnamed_;
  // Each file is an inode; a name leads to one, and a rename gives the name another.
  int Inode(const std::string& name);
  bool Fails() { return ++operations >= fail_at && fail_at > 0 && operations < fail_at + fail_times; }
  IoStatus Injected() const { return IoStatus{fail_code, fail_host_error}; }

  std::map<int, Open> open_;
  int next_handle_ = 3;
  std::map<std::string, int> inodes_;
  int next_inode_ = 1;
  std::set<int> locked_elsewhere_;
};

#endif  // KESTRAVO_TESTS_FAKE_FILE_SYSTEM_H_
