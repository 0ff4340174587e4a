// The file system under the read-only modes: it lets the run's own code rotate a list
// (initialise it, move its marker, rewrite it) while the list on disk stays as it is.
#include "support/overlay_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <utility>

namespace {

constexpr IoStatus kOk{};
const IoStatus kNotFound{DosCode::kFileNotFound, ENOENT};

}  // namespace

OverlayFileSystem::~OverlayFileSystem() {
  for (const auto& [handle, open] : open_) {
    if (open.base_handle >= 0) base_.Close(open.base_handle);
  }
}

IoStatus OverlayFileSystem::Add(Open open, int* handle) {
  *handle = next_handle_++;
  open_[*handle] = std::move(open);
  return kOk;
}

IoStatus OverlayFileSystem::OpenForReading(const std::string& name, int* handle) {
  const auto file = files_.find(name);
  if (file != files_.end()) {
    if (!file->second) return kNotFound;
    Open open{-1, name, "", file->second, 0, false, "", 0};
    return Add(std::move(open), handle);
  }
  if (memory_only_.count(name) != 0) return kNotFound;
  int base_handle = -1;
  if (const IoStatus status = base_.OpenForReading(name, &base_handle); !status.ok()) return status;
  return Add(Open{base_handle, name, "", nullptr, 0, false, "", 0}, handle);
}

IoStatus OverlayFileSystem::Read(int handle, char* buffer, std::size_t size, std::size_t* got) {
  Open& file = open_.at(handle);
  if (file.writing) return IoStatus{DosCode::kFileNotOpenForInput, 0};
  if (file.base_handle >= 0) return base_.Read(file.base_handle, buffer, size, got);
  const std::string& bytes = file.reading ? *file.reading : file.data;
  const std::size_t n = std::min(size, bytes.size() - file.position);
  std::copy_n(bytes.data() + file.position, n, buffer);
  file.position += n;
  *got = n;
  return kOk;
}

IoStatus OverlayFileSystem::Write(int handle, const char* data, std::size_t size) {
  Open& file = open_.at(handle);
  if (!file.writing) return IoStatus{DosCode::kFileNotOpenForOutput, 0};
  if (const auto sink = sinks_.find(file.target); sink != sinks_.end()) {
    if (sink->second) sink->second(std::string_view(data, size));
    return kOk;
  }
  if (drop_writes_ && file.target != kept_) return kOk;
  file.data.append(data, size);
  return kOk;
}

IoStatus OverlayFileSystem::Sync(int) { return kOk; }

IoStatus OverlayFileSystem::Close(int handle) {
  Open file = std::move(open_.at(handle));
  open_.erase(handle);
  if (file.base_handle >= 0) return base_.Close(file.base_handle);
  if (file.writing && file.new_version != 0) {
    new_versions_[file.new_version] = std::move(file.data);
  } else if (file.writing) {
    files_[file.name] = std::make_shared<const std::string>(std::move(file.data));
  }
  return kOk;
}

IoStatus OverlayFileSystem::FactsOf(int handle, FileFacts* facts) {
  const Open& file = open_.at(handle);
  if (file.base_handle >= 0) {
    const IoStatus status = base_.FactsOf(file.base_handle, facts);
    if (status.ok()) facts_.emplace(file.name, *facts);
    return status;
  }
  const auto known = facts_.find(file.name);
  *facts = known != facts_.end() ? known->second : FileFacts{};
  facts->kind = FileFacts::Kind::kRegular;
  return kOk;
}

IoStatus OverlayFileSystem::Look(const std::string& name, FileFacts* facts) {
  if (memory_only_.count(name) != 0) return kNotFound;
  const auto file = files_.find(name);
  if (file != files_.end() && !file->second) return kNotFound;
  // A file rewritten here is the file on disk it stands for; one created here is a file
  // of its own, told apart from every file on disk.
  const IoStatus status = base_.Look(name, facts);
  if (status.ok() || file == files_.end()) return status;
  *facts = FileFacts{};
  facts->kind = FileFacts::Kind::kRegular;
  facts->identity = FileIdentity{~std::uint64_t{0}, static_cast<std::uint64_t>(std::distance(files_.begin(), file))};
  return kOk;
}

IoStatus OverlayFileSystem::CreateReplacement(const std::string& name, Replacement* replacement) {
  const ReplaceCheck check = CheckReplaceable(name);
  rewrites_[name] = check;
  replacement->in_place = check.in_place || replacement->in_place;
  if (!check.status.ok()) return check.status;
  replacement->target = name;
  // In place, the file itself is written (from its start, as TruncateHere then cuts it);
  // a new version has no name until it is committed.
  Open open{-1, name, "", nullptr, 0, true, name, 0};
  if (!replacement->in_place) {
    open.name.clear();
    open.new_version = replacement->directory = next_handle_;
  }
  return Add(std::move(open), &replacement->handle);
}

IoStatus OverlayFileSystem::TruncateHere(int) { return kOk; }

IoStatus OverlayFileSystem::CommitReplacement(Replacement* replacement) {
  if (replacement->in_place) return kOk;
  const auto version = new_versions_.find(replacement->directory);
  if (version == new_versions_.end()) return kNotFound;
  files_[replacement->target] = std::make_shared<const std::string>(std::move(version->second));
  new_versions_.erase(version);
  replacement->committed = true;
  return kOk;
}

IoStatus OverlayFileSystem::SyncCommit(const Replacement&) { return kOk; }

void OverlayFileSystem::EndReplacement(Replacement* replacement) { new_versions_.erase(replacement->directory); }

FileSystem::LockAttempt OverlayFileSystem::TryLockFile(const std::string& name, LockTry) {
  // A list on disk is opened as the run's lock opens it, walk and link rule included, but
  // only to be read: a rehearsal refuses what the run refuses.
  if (files_.count(name) == 0 && memory_only_.count(name) == 0) {
    LockAttempt opened = base_.TryLockFile(name, LockTry::kReadOnly);
    if (opened.handle >= 0) Add(Open{opened.handle, name, "", nullptr, 0, false, "", 0}, &opened.handle);
    return opened;
  }
  LockAttempt attempt;
  attempt.status = OpenForReading(name, &attempt.handle);
  if (!attempt.status.ok()) return attempt;
  attempt.outcome = LockOutcome::kNoLocks;
  return attempt;
}

IoStatus OverlayFileSystem::LockOpenFile(int, int*) { return IoStatus{DosCode::kAccessDenied, ENOLCK}; }

IoStatus OverlayFileSystem::ChangeDirectory(const std::string&) { return IoStatus{DosCode::kPathNotFound, EPERM}; }

// A file written here stands for the file of that name on disk, or for one a run would
// have made there: it is rewritten as that file would be.
ModeFiles::ReplaceCheck OverlayFileSystem::CheckReplaceable(const std::string& name) {
  if (memory_only_.count(name) != 0) return ReplaceCheck{};
  return ::CheckReplaceable(base_, name);
}

IoStatus OverlayFileSystem::OpenDirectoryToWrite(const std::string&, int*) {
  return IoStatus{DosCode::kAccessDenied, EPERM};
}

IoStatus OverlayFileSystem::ListDirectory(const std::string& dir, std::vector<std::string>* names) {
  return base_.ListDirectory(dir, names);
}

const std::string* OverlayFileSystem::Written(const std::string& name) const {
  const auto file = files_.find(name);
  return file != files_.end() && file->second ? &*file->second : nullptr;
}

const ModeFiles::ReplaceCheck* OverlayFileSystem::LastRewrite(const std::string& name) const {
  const auto rewrite = rewrites_.find(name);
  return rewrite != rewrites_.end() ? &rewrite->second : nullptr;
}
