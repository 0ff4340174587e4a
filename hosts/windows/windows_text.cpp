// The one place where text changes encoding on Windows.
#include "hosts/windows/windows_text.h"

#include <windows.h>

namespace {

// The text of `bytes` in code page `page`, or nothing when `flags` refuse it.
bool Convert(unsigned page, DWORD flags, std::string_view bytes, std::wstring* out) {
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(page, flags, bytes.data(), size, nullptr, 0);
  if (n <= 0) return false;
  out->resize(static_cast<std::size_t>(n));
  return MultiByteToWideChar(page, flags, bytes.data(), size, out->data(), n) == n;
}

}  // namespace

std::wstring WideFromBytes(std::string_view bytes) {
  std::wstring wide;
  if (bytes.empty()) return wide;
  if (Convert(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, &wide)) return wide;
  if (Convert(CP_OEMCP, 0, bytes, &wide)) return wide;
  return std::wstring(bytes.begin(), bytes.end());  // as Latin-1: never reached in practice
}

std::string Utf8FromWide(std::wstring_view text) {
  std::string out;
  if (text.empty()) return out;
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return out;
  out.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}
