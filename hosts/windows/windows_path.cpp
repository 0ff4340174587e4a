// Paths as Windows users write them (C:\BBS\TEXT\WELCOME.ANS, \\server\share\...) and as
// Win32 takes them when they are long.
#include "hosts/windows/windows_path.h"

namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";
// Windows' classic limit, less room for a directory's 8.3 name: CreateDirectory's limit.
constexpr std::size_t kShortEnough = 260 - 12;
constexpr std::size_t kLongestPath = 32767;
constexpr std::size_t kLongestPart = 255;

bool StartsWith(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::wstring Win32Name(std::wstring_view written, std::wstring_view full) {
  if (StartsWith(written, kLongPrefix) || full.size() < kShortEnough) return std::wstring(written);
  if (StartsWith(full, kLongPrefix)) return std::wstring(full);
  // The long-path form turns off Windows' own changes to a name, so it is given the full
  // path, where they are already made.
  if (StartsWith(full, L"\\\\")) return std::wstring(kLongUncPrefix) + std::wstring(full.substr(2));
  return std::wstring(kLongPrefix) + std::wstring(full);
}

bool FitsWindows(std::wstring_view name) {
  if (name.size() >= kLongestPath) return false;
  std::size_t part = 0;
  for (const wchar_t c : name) {
    part = c == L'\\' || c == L'/' ? 0 : part + 1;
    if (part > kLongestPart) return false;
  }
  return true;
}
