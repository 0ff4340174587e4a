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
  int fail_code = 5;

  int OpenForReading(const std::string& name, int* handle) override;
  int OpenForWriting(const std::string& name, int* handle) override;
  int Read(int handle, char* buffer, std::size_t size, std::size_t* got) override;
  int Write(int handle, const char* data, std::size_t size) override;
  int Sync(int handle) override;
  int Close(int handle) override;
  int CreateReplacement(const std::string& name, int* handle, std::string* temporary,
                        std::string* target) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncDirectoryOf(const std::string& path) override;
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

  std::map<int, Open> open_;
  int next_handle_ = 3;
};

#endif  // KESTRAVO_TESTS_FAKE_FILE_SYSTEM_H_
