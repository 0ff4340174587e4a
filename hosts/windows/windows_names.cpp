/*
 * Reports that DOS names are taken here, and the current directory as UTF-8, empty on failure.
 */
#include "support/host_names.h"

#include <windows.h>

#include <string>

#include "hosts/windows/windows_text.h"

bool HostTakesDosNames() { return true; }

std::string CurrentDirectoryPath() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return "";
  std::wstring path(size, L'\0');
  const DWORD got = GetCurrentDirectoryW(size, path.data());
  // On success `got` leaves out the NUL that `size` counts; otherwise the path has outgrown the
  // buffer.
  if (got == 0 || got >= size) return "";
  path.resize(got);
  return Utf8FromWide(path);
}
