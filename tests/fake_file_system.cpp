#include "tests/fake_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr IoStatus kOk{};
const IoStatus kNotFound{DosCode::kFileNotFound, ENOENT};

}  // namespace

IoStatus FakeFileSystem::OpenForReading(const std::string& name, int* handle) {
  if (Fails()) return Injected();
  const auto file = files.find(name);
  if (file == files.end()) return kNotFound;
  *handle = next_handle_++;
  open_[*handle] = Open{name, file->second, 0, false};
  return kOk;
}

IoStatus FakeFileSystem::OpenForWriting(const std::string& name, int* handle) {
  if (Fails()) return Injected();
  files[name].clear();
  *handle = next_handle_++;
  open_[*handle] = Open{name, "", 0, true};
  return kOk;
}

IoStatus FakeFileSystem::Read(int handle, char* buffer, std::size_t size, std::size_t* got) {
  if (Fails()) return Injected();
  Open& file = open_.at(handle);
  const std::size_t n = std::min(size, file.data.size() - file.position);
  std::memcpy(buffer, file.data.data() + file.position, n);
  file.position += n;
  *got = n;
  return kOk;
}

IoStatus FakeFileSystem::Write(int handle, const char* data, std::size_t size) {
  if (Fails()) return Injected();
  open_.at(handle).data.append(data, size);
  return kOk;
}

IoStatus FakeFileSystem::Sync(int) { return Fails() ? Injected() : kOk; }

IoStatus FakeFileSystem::Close(int handle) {
  const Open file = open_.at(handle);
  open_.erase(handle);  // released even when the close fails
  if (Fails()) return Injected();
  if (file.writing) files[file.name] = file.data;
  return kOk;
}

IoStatus FakeFileSystem::CreateReplacement(const std::string& name, int* handle, std::string* temporary,
                                           std::string* target) {
  if (Fails()) return Injected();
  if (files.count(name) == 0) return kNotFound;
  *temporary = name + ".new";
  *target = name;
  files[*temporary] = "";
  *handle = next_handle_++;
  open_[*handle] = Open{*temporary, "", 0, true};
  return kOk;
}

IoStatus FakeFileSystem::Rename(const std::string& from, const std::string& to) {
  if (Fails()) return Injected();
  const auto file = files.find(from);
  if (file == files.end()) return kNotFound;
  files[to] = file->second;
  files.erase(from);
  return kOk;
}

IoStatus FakeFileSystem::SyncDirectoryOf(const std::string&) { return Fails() ? Injected() : kOk; }

void FakeFileSystem::Remove(const std::string& name) { files.erase(name); }
