#include "tests/fake_file_system.h"

#include <algorithm>
#include <cstring>

int FakeFileSystem::OpenForReading(const std::string& name, int* handle) {
  if (Fails()) return fail_code;
  const auto file = files.find(name);
  if (file == files.end()) return 2;
  *handle = next_handle_++;
  open_[*handle] = Open{name, file->second, 0, false};
  return 0;
}

int FakeFileSystem::OpenForWriting(const std::string& name, int* handle) {
  if (Fails()) return fail_code;
  files[name].clear();
  *handle = next_handle_++;
  open_[*handle] = Open{name, "", 0, true};
  return 0;
}

int FakeFileSystem::Read(int handle, char* buffer, std::size_t size, std::size_t* got) {
  if (Fails()) return fail_code;
  Open& file = open_.at(handle);
  const std::size_t n = std::min(size, file.data.size() - file.position);
  std::memcpy(buffer, file.data.data() + file.position, n);
  file.position += n;
  *got = n;
  return 0;
}

int FakeFileSystem::Write(int handle, const char* data, std::size_t size) {
  if (Fails()) return fail_code;
  open_.at(handle).data.append(data, size);
  return 0;
}

int FakeFileSystem::Sync(int) { return Fails() ? fail_code : 0; }

int FakeFileSystem::Close(int handle) {
  const Open file = open_.at(handle);
  open_.erase(handle);  // released even when the close fails
  if (Fails()) return fail_code;
  if (file.writing) files[file.name] = file.data;
  return 0;
}

int FakeFileSystem::CreateReplacement(const std::string& name, int* handle, std::string* temporary,
                                      std::string* target) {
  if (Fails()) return fail_code;
  if (files.count(name) == 0) return 2;
  *temporary = name + ".new";
  *target = name;
  files[*temporary] = "";
  *handle = next_handle_++;
  open_[*handle] = Open{*temporary, "", 0, true};
  return 0;
}

int FakeFileSystem::Rename(const std::string& from, const std::string& to) {
  if (Fails()) return fail_code;
  const auto file = files.find(from);
  if (file == files.end()) return 2;
  files[to] = file->second;
  files.erase(from);
  return 0;
}

int FakeFileSystem::SyncDirectoryOf(const std::string&) { return Fails() ? fail_code : 0; }

void FakeFileSystem::Remove(const std::string& name) { files.erase(name); }
