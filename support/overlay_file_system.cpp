// The file system under the read-only modes: it lets the run's own code rotate a list
// (initialise it, move its marker, rewrite it) while the list on disk stays as it is.
#include "support/overlay_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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
    return Add(Open{-1, name, *file->second, 0, false, ""}, handle);
  }
  if (memory_only_.count(name) != 0) return kNotFound;
  if (refuse_streams_) {
    const FileKind kind = base_.KindOf(name);
    if (kind == FileKind::kFifo || kind == FileKind::kDevice) {
      stream_refused_ = name;
      return IoStatus{DosCode::kAccessDenied, 0, "a device or a pipe, which a rehearsal does not read"};
    }
  }
  int base_handle = -1;
  if (const IoStatus status = base_.OpenForReading(name, &base_handle); !status.ok()) return status;
  return Add(Open{base_handle, name, "", 0, false, ""}, handle);
}

IoStatus OverlayFileSystem::Read(int handle, char* buffer, std::size_t size, std::size_t* got) {
  Open& file = open_.at(handle);
  if (file.writing) return IoStatus{DosCode::kFileNotOpenForInput, 0};
  if (file.base_handle >= 0) return base_.Read(file.base_handle, buffer, size, got);
  const std::size_t n = std::min(size, file.data.size() - file.position);
  std::memcpy(buffer, file.data.data() + file.position, n);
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
  file.data.append(data, size);
  return kOk;
}

IoStatus OverlayFileSystem::Sync(int) { return kOk; }

IoStatus OverlayFileSystem::Close(int handle) {
  Open file = std::move(open_.at(handle));
  open_.erase(handle);
  if (file.base_handle >= 0) return base_.Close(file.base_handle);
  if (file.writing && !file.name.empty()) files_[file.name] = std::move(file.data);
  return kOk;
}

IoStatus OverlayFileSystem::CreateReplacement(const std::string& name, Replacement* replacement) {
  const ReplaceCheck check = CheckReplaceable(name);
  rewrites_[name] = check;
  replacement->in_place = check.in_place;
  if (!check.status.ok()) return check.status;
  replacement->target = name;
  replacement->temporary.clear();
  // In place, the file itself is written (from its start, as TruncateHere then cuts it);
  // a new version has no name until NameReplacement.
  return Add(Open{-1, check.in_place ? name : "", "", 0, true, name}, &replacement->handle);
}

IoStatus OverlayFileSystem::NameReplacement(Replacement* replacement) {
  if (replacement->in_place || !replacement->temporary.empty()) return kOk;
  // A name no file on disk could have, so that the new version cannot be taken for one.
  replacement->temporary = replacement->target + std::string(1, '\0') + "new";
  open_.at(replacement->handle).name = replacement->temporary;
  return kOk;
}

IoStatus OverlayFileSystem::TruncateHere(int) { return kOk; }

IoStatus OverlayFileSystem::Rename(const std::string& from, const std::string& to) {
  // A new version may be renamed while it is still open: its bytes then land under the
  // new name when it is closed.
  for (auto& [handle, open] : open_) {
    if (open.writing && open.name == from) {
      open.name = to;
      return kOk;
    }
  }
  const auto file = files_.find(from);
  if (file == files_.end() || !file->second) return kNotFound;
  std::optional<std::string> moved = std::move(file->second);
  file->second.reset();
  files_[to] = std::move(moved);
  return kOk;
}

IoStatus OverlayFileSystem::SyncDirectoryOf(const std::string&) { return kOk; }

void OverlayFileSystem::Remove(const std::string& name) {
  const auto file = files_.find(name);
  if (file != files_.end()) file->second.reset();
}


bool OverlayFileSystem::SameFile(const std::string& a, const std::string& b) {
  if (memory_only_.count(a) != 0 || memory_only_.count(b) != 0) return a == b;
  return base_.SameFile(a, b);
}

IoStatus OverlayFileSystem::LockFile(const std::string& name, std::chrono::steady_clock::time_point, int*,
                                     LockOutcome* outcome) {
  if (const auto file = files_.find(name); file != files_.end() && !file->second) return kNotFound;
  *outcome = LockOutcome::kRefused;
  return kOk;
}

IoStatus OverlayFileSystem::IsSameFile(int handle, const std::string& name, bool* same) {
  *same = open_.at(handle).name == name;
  return kOk;
}

IoStatus OverlayFileSystem::LockOpenFile(int, int*) { return IoStatus{DosCode::kAccessDenied, ENOLCK}; }

IoStatus OverlayFileSystem::ChangeDirectory(const std::string&) { return IoStatus{DosCode::kPathNotFound, EPERM}; }

// A file written here stands for the file of that name on disk, or for one a run would
// have made there: it is rewritten as that file would be.
FileSystem::ReplaceCheck OverlayFileSystem::CheckReplaceable(const std::string& name) {
  if (memory_only_.count(name) != 0) return ReplaceCheck{};
  return base_.CheckReplaceable(name);
}

FileSystem::FileKind OverlayFileSystem::KindOf(const std::string& name) {
  if (const auto file = files_.find(name); file != files_.end()) {
    return file->second ? FileKind::kRegular : FileKind::kMissing;
  }
  if (memory_only_.count(name) != 0) return FileKind::kMissing;
  return base_.KindOf(name);
}

IoStatus OverlayFileSystem::ListDirectory(const std::string& dir, std::vector<std::string>* names) {
  return base_.ListDirectory(dir, names);
}

const std::string* OverlayFileSystem::Written(const std::string& name) const {
  const auto file = files_.find(name);
  return file != files_.end() && file->second ? &*file->second : nullptr;
}

const FileSystem::ReplaceCheck* OverlayFileSystem::LastRewrite(const std::string& name) const {
  const auto rewrite = rewrites_.find(name);
  return rewrite != rewrites_.end() ? &rewrite->second : nullptr;
}
