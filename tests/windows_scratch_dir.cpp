// Scratch directories on Windows: under the user's temporary directory, named by the
// process and a counter, so that tests run at once never meet.
#include "tests/scratch_dir.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "hosts/windows/windows_text.h"

// Creates a fresh directory and keeps its path in UTF-8 with forward slashes, which the other
// methods turn back into a native path on each call. The counter is shared by all objects in the
// process and moves on at each try, so a name already taken is passed over, up to 100 times. The
// destructor removes the whole tree.
ScratchDir::ScratchDir() {
  static unsigned counter = 0;
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPathW");
  for (int tries = 0; tries < 100; ++tries) {
    const std::wstring name = std::wstring(temp) + L"kestravo-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter);
    if (CreateDirectoryW(name.c_str(), nullptr)) {
      path_ = Utf8FromWide(name);
      std::replace(path_.begin(), path_.end(), '\\', '/');
      return;
    }
  }
  throw std::runtime_error("CreateDirectoryW");
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Takes an error code because a throw from a destructor would end the program.
  std::filesystem::remove_all(std::filesystem::u8path(path_), ignored);
}

void ScratchDir::Put(const std::string& name, const std::string& bytes) const {
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // Put returns.
  std::ofstream(std::filesystem::u8path(*this / name), std::ios::binary) << bytes;
}

std::string ScratchDir::Get(const std::string& name) const {
  std::ifstream in(std::filesystem::u8path(*this / name), std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ScratchDir::Has(const std::string& name) const {
  std::error_code error;
  // The link itself is looked at, so a dangling one counts as present.
  return std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::u8path(*this / name), error));
}

std::vector<std::string> ScratchDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(path_))) {
    names.push_back(Utf8FromWide(entry.path().filename().wstring()));
  }
  std::sort(names.begin(), names.end());
  return names;
}
