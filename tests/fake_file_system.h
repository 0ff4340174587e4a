#ifndef KESTRAVO_TESTS_FAKE_FILE_SYSTEM_H_
#define KESTRAVO_TESTS_FAKE_FILE_SYSTEM_H_

#include <map>
#include <string>

#include "support/file_system.h"

/// An in-memory file system for tests. Every operation counts; when the count reaches
/// `fail_at`, that operation fails with `fail_code` and changes nothing. Written data
/// reaches `files` only when its handle is closed, and a replacement reaches its target
/// only when it is renamed, so a test sees exactly what a crash at that step would leave.
class FakeFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  int operations = 0;
  int fail_at = 0;  // 0: never fail
  DosCode fail_code = DosCode::kAccessDenied;

  IoStatus OpenForReading(const std::string& name, int* handle) override;
  IoStatus OpenForWriting(const std::string& name, int* handle) override;
  IoStatus Read(int handle, char* buffer, std::size_t size, std::size_t* got) override;
  IoStatus Write(int handle, const char* data, std::size_t size) override;
  IoStatus Sync(int handle) override;
  IoStatus Close(int handle) override;
  IoStatus CreateReplacement(const std::string& name, int* handle, std::string* temporary,
                        std::string* target) override;
  IoStatus Rename(const std::string& from, const std::string& to) override;
  IoStatus SyncDirectoryOf(const std::string& path) override;
  void Remove(const std::string& name) override;

  /// Number of handles not yet closed.
  std::size_t OpenHandles() const { return open_.size(); }

 private:
  struct Open {
    std::string name;
    std::string data;
    std::size_t position = 0;
    bool writing = false;
  };
  bool Fails() { return ++operations == fail_at; }
  // The injected failure; the fake has no host error number behind it.
  IoStatus Injected() const { return IoStatus{fail_code, 0}; }

  std::map<int, Open> open_;
  int next_handle_ = 3;
};

#endif  // KESTRAVO_TESTS_FAKE_FILE_SYSTEM_H_
