#ifndef KESTRAVO_SUPPORT_OVERLAY_FILE_SYSTEM_H_
#define KESTRAVO_SUPPORT_OVERLAY_FILE_SYSTEM_H_

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_system.h"

/// A file system that reads from `base` and keeps everything written in memory: a file
/// written, replaced, renamed or removed here is seen so by later calls here, and `base`
/// is only ever asked to open, read and close files and to answer the read-only
/// questions. Whether and how a file may be rewritten is asked of `base`
/// (CheckReplaceable), so that a rewrite that a run could not make fails here with the
/// same code, and one that a run makes in place is made in place here.
class OverlayFileSystem final : public FileSystem {
 public:
  /// `base` must outlive the overlay.
  explicit OverlayFileSystem(FileSystem& base) : base_(base) {}
  ~OverlayFileSystem() override;

  IoStatus OpenForReading(const std::string& name, int* handle) override;
  IoStatus Read(int handle, char* buffer, std::size_t size, std::size_t* got) override;
  IoStatus Write(int handle, const char* data, std::size_t size) override;
  IoStatus Sync(int handle) override;
  IoStatus Close(int handle) override;
  IoStatus RequireRegularFile(int handle) override;
  // Whose rights: the base's, which the overlay's reads have.
  bool MayActAsOthers() override { return base_.MayActAsOthers(); }
  IoStatus ControlOfCurrentDirectory(Control* control) override { return base_.ControlOfCurrentDirectory(control); }
  /// A file written here is controlled as the file on disk it stands for was.
  IoStatus ControlOf(int handle, Control* control) override;
  IoStatus UseRightsOf(unsigned user) override { return base_.UseRightsOf(user); }
  std::string NameOfUser(unsigned user) override { return base_.NameOfUser(user); }
  void UseCallerRights(bool caller) override { base_.UseCallerRights(caller); }
  bool UsingCallerRights() const override { return base_.UsingCallerRights(); }
  bool BoardUser(unsigned* user) const override { return base_.BoardUser(user); }
  IoStatus CreateReplacement(const std::string& name, Replacement* replacement) override;
  IoStatus TruncateHere(int handle) override;
  IoStatus CommitReplacement(Replacement* replacement) override;
  IoStatus SyncCommit(const Replacement& replacement) override;
  /// Removes only the overlay's own new version: nothing on disk is the overlay's to remove.
  void EndReplacement(Replacement* replacement) override;
  /// The file on disk a name leads to; a file written here alone leads to none.
  IoStatus IdentityOf(const std::string& name, FileIdentity* identity) override;
  /// The base's answer for a file read from disk; none for a file in memory.
  bool IdentityOfOpenFile(int handle, FileIdentity* identity) override;
  /// Opens the file for reading only, a regular file or nothing, as the host opens a
  /// list for its lock, and locks nothing (kNoLocks): a run goes on without a lock, as on
  /// a file system without locks.
  LockAttempt TryLockFile(const std::string& name, LockTry how) override;
  /// Refused: the overlay locks nothing.
  IoStatus LockOpenFile(int handle, int* holder) override;
  /// Refused: the overlay's names are kept relative to the directory it was made in.
  IoStatus ChangeDirectory(const std::string& path) override;
  ReplaceCheck CheckReplaceable(const std::string& name) override;
  /// A file written here is a regular file; one read from a device or a pipe is not
  /// read when streams are refused (see RefuseStreams).
  FileKind KindOf(const std::string& name) override;
  /// From now on a device or a pipe is never opened on `base`: its open here succeeds, as
  /// on the host, RequireRegularFile refuses it as the host does, and a read fails.
  void RefuseStreams() { refuse_streams_ = true; }
  /// Writes to `name` are handed to `sink` as they are made (dropped when it is empty)
  /// and not kept: a rehearsal keeps no copy of a screen, however big.
  void SendWritesTo(const std::string& name, std::function<void(std::string_view)> sink) {
    sinks_[name] = std::move(sink);
  }
  bool RootFileOthersMayWrite(const std::string& name, std::string* why) override {
    return base_.RootFileOthersMayWrite(name, why);
  }
  IoStatus ListDirectory(const std::string& dir, std::vector<std::string>* names) override;

  /// Makes `name` a file of this overlay alone: it may always be written here, and no
  /// question about it goes to `base`. For a stand-in welcome screen that a rehearsal
  /// without one writes.
  void KeepInMemory(const std::string& name) { memory_only_.insert(name); }

  /// The bytes of `name` as written here; nothing when it was not written here.
  const std::string* Written(const std::string& name) const;
  /// What the last CreateReplacement of `name` here was told by CheckReplaceable, or
  /// nothing when `name` was never rewritten here.
  const ReplaceCheck* LastRewrite(const std::string& name) const;

 private:
  struct Open {
    int base_handle = -1;  // reading from base; -1 for a file in memory
    std::string name;      // a new version: ""
    std::string data;
    std::size_t position = 0;
    bool writing = false;
    std::string target;   // writing: the file it is, or is a new version of
    int new_version = 0;  // a new version: its key in new_versions_
    const char* stream = nullptr;  // a device or a pipe, opened but never read: what it is
  };
  IoStatus Add(Open open, int* handle);

  FileSystem& base_;
  std::map<std::string, std::optional<std::string>> files_;  // nothing: removed here
  std::map<int, Open> open_;
  std::map<std::string, ReplaceCheck> rewrites_;
  std::map<std::string, Control> controls_;  // of the files on disk, as first asked
  std::map<int, std::string> new_versions_;  // closed, not yet committed: by Replacement::directory
  std::set<std::string> memory_only_;
  std::map<std::string, std::function<void(std::string_view)>> sinks_;
  bool refuse_streams_ = false;
  int next_handle_ = 1;
};

#endif  // KESTRAVO_SUPPORT_OVERLAY_FILE_SYSTEM_H_
