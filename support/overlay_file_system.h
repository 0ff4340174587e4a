#ifndef KESTRAVO_SUPPORT_OVERLAY_FILE_SYSTEM_H_
#define KESTRAVO_SUPPORT_OVERLAY_FILE_SYSTEM_H_

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_system.h"
#include "support/mode_files.h"
#include "support/user_rights.h"

/// A file system that reads from `base` and keeps everything written in memory: a file
/// written, replaced, renamed or removed here is seen so by later calls here, and `base`
/// is only ever asked to open, read and close files and to answer the read-only
/// questions. Whether and how a file may be rewritten is asked of `base`
/// (CheckReplaceable), so that a rewrite that a run could not make fails here with the
/// same code, and one that a run makes in place is made in place here.
class OverlayFileSystem final : public FileSystem, public UserRights, public ModeFiles {
 public:
  /// `base` must outlive the overlay.
  explicit OverlayFileSystem(FileSystem& base) : base_(base), base_rights_(RightsOf(base)) {}
  ~OverlayFileSystem() override;

  IoStatus OpenForReading(const std::string& name, int* handle) override;
  IoStatus Read(int handle, char* buffer, std::size_t size, std::size_t* got) override;
  IoStatus Write(int handle, const char* data, std::size_t size) override;
  IoStatus Sync(int handle) override;
  IoStatus Close(int handle) override;
  /// A file written here is what the file on disk it stands for was, as first asked.
  IoStatus FactsOf(int handle, FileFacts* facts) override;
  /// The file on disk a name leads to; a file written here alone is a regular file of
  /// its own, which no file on disk is.
  IoStatus Look(const std::string& name, FileFacts* facts) override;
  IoStatus CreateReplacement(const std::string& name, Replacement* replacement) override;
  IoStatus TruncateHere(int handle) override;
  IoStatus CommitReplacement(Replacement* replacement) override;
  /// Never needed: no rename here is refused.
  IoStatus RewriteInPlace(Replacement* replacement) override { return CommitReplacement(replacement); }
  IoStatus SyncCommit(const Replacement& replacement) override;
  /// Removes only the overlay's own new version: nothing on disk is the overlay's to remove.
  void EndReplacement(Replacement* replacement) override;
  /// Opens the file for reading only, a regular file or nothing, as the host opens a
  /// list for its lock, and locks nothing (kNoLocks): a run goes on without a lock, as on
  /// a file system without locks.
  LockAttempt TryLockFile(const std::string& name, LockTry how) override;
  /// Refused: the overlay locks nothing.
  IoStatus LockOpenFile(int handle, int* holder) override;
  /// Refused: the overlay's names are kept relative to the directory it was made in.
  IoStatus ChangeDirectory(const std::string& path) override;
  IoStatus ListDirectory(const std::string& dir, std::vector<std::string>* names) override;

  // Whose rights: the base's, which the overlay's reads have.
  bool MayActAsOthers() override { return base_rights_.MayActAsOthers(); }
  IoStatus UseRightsOf(unsigned user, unsigned group) override { return base_rights_.UseRightsOf(user, group); }
  std::string NameOfUser(unsigned user) override { return base_rights_.NameOfUser(user); }
  void UseCallerRights(bool caller) override { base_rights_.UseCallerRights(caller); }
  bool UsingCallerRights() const override { return base_rights_.UsingCallerRights(); }
  bool BoardUser(unsigned* user) const override { return base_rights_.BoardUser(user); }

  ReplaceCheck CheckReplaceable(const std::string& name) override;
  /// Refused: a rehearsal writes no directory.
  IoStatus OpenDirectoryToWrite(const std::string& path, int* handle) override;

  /// Writes to `name` are handed to `sink` as they are made (dropped when it is empty)
  /// and not kept: a rehearsal keeps no copy of a screen, however big.
  void SendWritesTo(const std::string& name, std::function<void(std::string_view)> sink) {
    sinks_[name] = std::move(sink);
  }

  /// From now on writes to every file but `kept` that has no sink are dropped as they are
  /// made, and not kept: for the last of a rehearsal's runs, whose writes no later run
  /// reads, so that it holds no second copy of a list.
  void DropWritesExcept(const std::string& kept) {
    drop_writes_ = true;
    kept_ = kept;
  }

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
    int base_handle = -1;                        // reading from base; -1 for a file in memory
    std::string name;                            // a new version: ""
    std::string data;                            // writing: the bytes written
    std::shared_ptr<const std::string> reading;  // a file in memory being read: its bytes, shared
    std::size_t position = 0;
    bool writing = false;
    std::string target;   // writing: the file it is, or is a new version of
    int new_version = 0;  // a new version: its key in new_versions_
  };
  IoStatus Add(Open open, int* handle);

  FileSystem& base_;
  UserRights& base_rights_;
  // The files written here, each whole, shared with the handles that read them (a file
  // replaced meanwhile keeps the bytes they opened); null: removed here.
  std::map<std::string, std::shared_ptr<const std::string>> files_;
  std::map<int, Open> open_;
  std::map<std::string, ReplaceCheck> rewrites_;
  std::map<std::string, FileFacts> facts_;   // of the files on disk, as first asked
  std::map<int, std::string> new_versions_;  // closed, not yet committed: by Replacement::directory
  std::set<std::string> memory_only_;
  bool drop_writes_ = false;  // see DropWritesExcept
  std::string kept_;
  std::map<std::string, std::function<void(std::string_view)>> sinks_;
  int next_handle_ = 1;
};

#endif  // KESTRAVO_SUPPORT_OVERLAY_FILE_SYSTEM_H_
