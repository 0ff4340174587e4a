/*
 * Keeps files as strings in maps and serves opens, writes, renames and locks from them, so a test
 * can make a chosen operation fail and look at what is left. A name leads to an inode number and
 * each handle has its own copy of the bytes. A new version goes from CreateReplacement through
 * Write and Close into `unnamed_`, and CommitReplacement or RewriteInPlace then moves it to
 * `files`. Locks belong to handles and name an inode, so they stay with the old file when a name
 * gets a new one.
 */
#include "tests/fake_file_system.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

constexpr IoStatus kOk{};
const IoStatus kNotFound{DosCode::kFileNotFound, ENOENT};

}  // namespace

IoStatus FakeFileSystem::OpenForReading(const std::string& name, int* handle) {
  if (Fails()) return Injected();
  const auto file = files.find(name);
  if (file == files.end()) return kNotFound;
  *handle = next_handle_++;
  // The handle reads a snapshot: later changes to `files` do not reach it.
  open_[*handle] = Open{name, file->second, 0, false};
  open_[*handle].opened = Inode(name);
  return kOk;
}

// Numbers a name at its first asking and returns the same number until a rename gives the name
// another. Numbers start at 1, which leaves 0 in an Open to mean "no inode".
int FakeFileSystem::Inode(const std::string& name) {
  const auto [at, added] = inodes_.emplace(name, next_inode_);
  if (added) ++next_inode_;
  return at->second;
}

IoStatus FakeFileSystem::Read(int handle, char* buffer, std::size_t size, std::size_t* got) {
  if (Fails()) return Injected();
  Open& file = open_.at(handle);
  // Stops at the end of the data: with 10 bytes, position 8 and size 4, n is 2, and the next call
  // gets 0 with kOk.
  const std::size_t n = std::min(size, file.data.size() - file.position);
  std::copy_n(file.data.data() + file.position, n, buffer);
  file.position += n;
  *got = n;
  return kOk;
}

IoStatus FakeFileSystem::Write(int handle, const char* data, std::size_t size) {
  if (Fails()) return Injected();
  Open& file = open_.at(handle);
  // Overwrites, then extends: replace() clips the replaced range at the end, so 4 bytes written at
  // position 4 of 6 replace 2 and make the length 8.
  file.data.replace(file.position, size, data, size);
  file.position += size;
  return kOk;
}

IoStatus FakeFileSystem::Sync(int) { return Fails() ? Injected() : kOk; }

IoStatus FakeFileSystem::Close(int handle) {
  // A copy, because the erase below destroys the entry. When the close fails, the written bytes
  // are lost with it and reach neither map.
  const Open file = open_.at(handle);
  open_.erase(handle);  // released even when the close fails
  if (Fails()) return Injected();
  if (!file.writing) return kOk;
  if (file.in_place) {
    files[file.name] = file.data;
  } else {
    unnamed_[file.inode] = file.data;  // takes a name only when committed
  }
  return kOk;
}

IoStatus FakeFileSystem::CreateReplacement(const std::string& name, Replacement* replacement) {
  replacement->in_place = written_in_place.count(name) != 0;
  if (Fails()) return Injected();
  replacement->target = name;
  replacement->handle = next_handle_++;
  Open& file = open_[replacement->handle];
  file.writing = true;
  // Writing in place keeps the file's inode, so locks on it still apply; a new version gets an
  // inode that no name leads to yet.
  file.inode = replacement->in_place ? Inode(name) : next_inode_++;
  replacement->directory = file.inode;  // the fake keeps a new version by its inode, not in a directory
  if (replacement->in_place) {
    file.name = name;  // the bytes already there stay until TruncateHere
    file.data = files[name];
    file.in_place = true;
  }
  return kOk;
}

IoStatus FakeFileSystem::TruncateHere(int handle) {
  if (Fails()) return Injected();
  Open& file = open_.at(handle);
  // Drops what is left of the old bytes: after 2 bytes written over 6, 2 remain. `files` sees this
  // only at Close.
  file.data.resize(file.position);
  return kOk;
}

IoStatus FakeFileSystem::CommitReplacement(Replacement* replacement) {
  // Close has already stored the bytes under the name, so there is nothing to rename and no
  // operation is counted.
  if (replacement->in_place) return kOk;
  replacement->held_open = false;
  if (Fails()) {
    // An injected failure discards the new version, while a held-open refusal below keeps it for
    // another try or for RewriteInPlace.
    unnamed_.erase(replacement->directory);
    return Injected();
  }
  renames_tried.push_back(replacement->target);
  bool open_here = false;
  for (const auto& [handle, file] : open_) {
    // Counts a handle on the new version or on the target. The target must exist before Inode is
    // asked, since asking would number a name that has no file.
    open_here = open_here || file.inode == replacement->directory ||
                (files.count(replacement->target) != 0 && file.inode == Inode(replacement->target));
  }
  if (renames_held_open > 0 || (renames_refused_while_open && open_here)) {
    if (renames_held_open > 0) --renames_held_open;
    replacement->held_open = true;
    return IoStatus{DosCode::kAccessDenied, EBUSY};
  }
  const auto version = unnamed_.find(replacement->directory);
  if (version == unnamed_.end()) return kNotFound;
  files[replacement->target] = version->second;
  // The name now leads to the new version's inode. A handle that locked the old one keeps a lock
  // that no longer covers this name.
  inodes_[replacement->target] = version->first;
  unnamed_.erase(version);
  replacement->committed = true;
  if (after_rename) after_rename(replacement->target);
  return kOk;
}

// Puts the new bytes under the target's present inode, so locks on it stay valid. An injected
// failure leaves the new version in `unnamed_` until EndReplacement.
IoStatus FakeFileSystem::RewriteInPlace(Replacement* replacement) {
  if (Fails()) return Injected();
  const auto version = unnamed_.find(replacement->directory);
  if (version == unnamed_.end()) return kNotFound;
  files[replacement->target] = version->second;  // the same file, its bytes changed
  unnamed_.erase(version);
  replacement->committed = true;
  rewritten_in_place.push_back(replacement->target);
  return kOk;
}

IoStatus FakeFileSystem::SyncCommit(const Replacement&) { return Fails() ? Injected() : kOk; }

void FakeFileSystem::EndReplacement(Replacement* replacement) {
  if (!replacement->committed) unnamed_.erase(replacement->directory);
}

IoStatus FakeFileSystem::Look(const std::string& name, FileFacts* facts) {
  if (Fails()) return Injected();
  // rfind at position 0 tests for a prefix: "a" is a directory when a file "a/b" exists.
  const bool directory = name == "." || name == "/" || std::any_of(files.begin(), files.end(), [&](const auto& file) {
                           return file.first.rfind(name + "/", 0) == 0;
                         });
  const auto kind = kinds.find(name);
  if (kind != kinds.end() && kind->second == FileKind::kMissing) return kNotFound;
  if (files.count(name) == 0 && !directory) return kNotFound;
  *facts = FileFacts{};
  facts->kind = directory ? FileFacts::Kind::kDirectory : FileFacts::Kind::kRegular;
  if (kind != kinds.end()) {
    switch (kind->second) {
      case FileKind::kFifo: facts->kind = FileFacts::Kind::kFifo; break;
      case FileKind::kDevice: facts->kind = FileFacts::Kind::kDevice; break;
      case FileKind::kOther: facts->kind = FileFacts::Kind::kOther; break;
      default: break;
    }
  }
  facts->identity = FileIdentity{1, static_cast<std::uint64_t>(Inode(name))};
  return kOk;
}

IoStatus FakeFileSystem::FactsOf(int handle, FileFacts* facts) {
  const Open& file = open_.at(handle);
  // Writing and locking handles carry `inode`, reading ones `opened`. Guards and the holders from
  // LockOpenFile have neither and are refused.
  const int inode = file.inode != 0 ? file.inode : file.opened;
  if (inode == 0) return IoStatus{DosCode::kAccessDenied, 0};
  *facts = FileFacts{};
  facts->kind = FileFacts::Kind::kRegular;
  facts->identity = FileIdentity{1, static_cast<std::uint64_t>(inode)};
  return kOk;
}

FileSystem::LockAttempt FakeFileSystem::TryLockFile(const std::string& name, LockTry how) {
  if (Fails()) return LockAttempt{LockOutcome::kFailed, Injected(), -1};
  if (files.count(name) == 0) return LockAttempt{LockOutcome::kFailed, kNotFound, -1};
  const int handle = next_handle_++;
  open_[handle] = Open{name, files[name], 0, false, 0, false, Inode(name)};
  if (how == LockTry::kOpenOnly || how == LockTry::kReadOnly || refuse_locks)
    return LockAttempt{LockOutcome::kNoLocks, kOk, handle};
  if (locks_lie_busy) {
    if (how == LockTry::kLockUnlessUnseen) return LockAttempt{LockOutcome::kNoLocks, kOk, handle};
    open_.erase(handle);
    return LockAttempt{LockOutcome::kBusyUnseen, kOk, -1};
  }
  Open& file = open_.at(handle);
  bool held = locked_elsewhere_.count(file.inode) != 0;
  // This process's own handles count too, so a second lock on the same file is kBusy until the
  // first handle is closed.
  for (const auto& [other, open] : open_) held = held || (other != handle && open.locked_inode == file.inode);
  if (held) {
    open_.erase(handle);
    return LockAttempt{LockOutcome::kBusy, kOk, -1};
  }
  file.locked_inode = file.inode;
  // The hook is emptied before it runs, so a lock taken inside it does not call it again.
  if (after_lock) std::exchange(after_lock, nullptr)();
  // Compares inodes again after the hook: if the handle locked inode 1 and the name now leads to
  // 2, the lock is on a replaced file. Erasing the handle releases it.
  if (files.count(name) == 0 || open_.at(handle).inode != Inode(name)) {
    open_.erase(handle);
    return LockAttempt{LockOutcome::kMoved, kOk, -1};
  }
  return LockAttempt{LockOutcome::kLocked, kOk, handle};
}

// Counts no operation, so `fail_at` cannot hit it. The handle locks no inode and does not show in
// LockedNames.
FileSystem::LockAttempt FakeFileSystem::TryGuard(const std::string& name, bool exclusive) {
  if (!guards) return FileSystem::TryGuard(name, exclusive);
  if (before_guard) std::exchange(before_guard, nullptr)();
  const int handle = next_handle_++;
  open_[handle] = Open{".", "", 0, false, 0, false, 0};
  return LockAttempt{LockOutcome::kLocked, kOk, handle};
}

IoStatus FakeFileSystem::LockOpenFile(int handle, int* holder) {
  if (Fails()) return Injected();
  const Open& file = open_.at(handle);
  *holder = next_handle_++;
  // The lock belongs to the holder, so it outlasts the handle it was made from. Inserting into a
  // std::map leaves the reference `file` valid.
  open_[*holder] = Open{file.name, "", 0, false, file.inode != 0 ? file.inode : Inode(file.name)};
  return kOk;
}

void FakeFileSystem::PutNewVersion(const std::string& name, const std::string& bytes) {
  files[name] = bytes;
  inodes_[name] = next_inode_++;
}

std::set<std::string> FakeFileSystem::LockedNames() const {
  std::set<std::string> names;
  for (const auto& [handle, file] : open_) {
    for (const auto& [name, inode] : inodes_) {
      // A lock on a file since replaced matches no name and is left out.
      if (file.locked_inode != 0 && inode == file.locked_inode) names.insert(name);
    }
  }
  return names;
}

// Entering only records the path; names in `files` are looked up as before.
IoStatus FakeFileSystem::ChangeDirectory(const std::string& path) {
  if (Fails()) return Injected();
  if (std::find(directories.begin(), directories.end(), path) == directories.end()) {
    return IoStatus{DosCode::kPathNotFound, ENOENT};
  }
  entered.push_back(path);
  return kOk;
}

namespace {

// "a/b/c" gives "a/b", "/x" gives "/" and "x" gives ".".
std::string DirectoryOf(const std::string& name) {
  const auto slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

const IoStatus kDenied{DosCode::kAccessDenied, EACCES};

}  // namespace

ModeFiles::ReplaceCheck FakeFileSystem::CheckReplaceable(const std::string& name) {
  ReplaceCheck check;
  check.in_place = written_in_place.count(name) != 0;
  const std::string dir = DirectoryOf(name);
  if (dir != "." && dir != "/" &&
      std::none_of(files.begin(), files.end(), [&](const auto& file) { return file.first.rfind(dir + "/", 0) == 0; })) {
    check.status = IoStatus{DosCode::kPathNotFound, ENOENT};
    return check;
  }
  const bool exists = files.count(name) != 0;
  // The file's own refusal comes first; an unwritable directory matters only when the file itself
  // may be written.
  if (exists && unwritable.count(name)) {
    check.status = kDenied;
  } else if (unwritable.count(dir)) {
    check.in_place = true;
    check.directory_error = EACCES;
    if (!exists) check.status = kDenied;
  }
  return check;
}

IoStatus FakeFileSystem::ListDirectory(const std::string& dir, std::vector<std::string>* names) {
  names->clear();
  // The length to cut off each name: for "a" it is 2, so "a/b" is listed as "b". Files deeper down
  // are not listed, and an unknown directory gives an empty list with kOk.
  const std::size_t prefix = dir == "." ? 0 : dir == "/" ? 1 : dir.size() + 1;
  for (const auto& [name, bytes] : files) {
    if (DirectoryOf(name) == dir) names->push_back(name.substr(prefix));
  }
  return kOk;
}

IoStatus FakeFileSystem::OpenDirectoryToWrite(const std::string&, int*) { return kDenied; }
