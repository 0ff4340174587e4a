/*
 * Checks the name handling that needs no Windows call, so the full paths are written out by hand
 * instead of being asked of the system. One test compares Win32Name's result for short, long and
 * already prefixed names; the other probes FitsWindows on both sides of its two limits.
 */
#include "hosts/windows/windows_path.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Keeps one char per wide character, which loses nothing here because the names are all ASCII.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(WindowsPathTest, LongPathsGetTheLongPathFormOfTheirFullPath) {
  // 7 + 300 = 307 characters, well over the 248 at which a full path stops counting as short.
  const std::wstring long_dir = L"C:\\BBS\\" + std::wstring(300, L'd');
  const std::wstring long_share = L"\\\\server\\share\\" + std::wstring(300, L'd');
  struct Case {
    const char* label;
    std::wstring written;
    std::wstring full;
    std::wstring given;
  };
  const Case cases[] = {
      // Short: as the sysop wrote it, whatever the slashes.
      {"a full path", L"C:\\BBS\\TEXT\\WELCOME.ANS", L"C:\\BBS\\TEXT\\WELCOME.ANS", L"C:\\BBS\\TEXT\\WELCOME.ANS"},
      {"forward slashes", L"C:/BBS/TEXT/WELCOME.ANS", L"C:\\BBS\\TEXT\\WELCOME.ANS", L"C:/BBS/TEXT/WELCOME.ANS"},
      {"relative", L"SCREENS.LST", L"C:\\BBS\\SCREENS.LST", L"SCREENS.LST"},
      {"a share", L"\\\\server\\share\\W.ANS", L"\\\\server\\share\\W.ANS", L"\\\\server\\share\\W.ANS"},
      // Long: the long-path form of the full path.
      {"long", long_dir + L"/W.ANS", long_dir + L"\\W.ANS", L"\\\\?\\" + long_dir + L"\\W.ANS"},
      {"long and relative", L"W.ANS", long_dir + L"\\W.ANS", L"\\\\?\\" + long_dir + L"\\W.ANS"},
      {"long on a share", long_share + L"\\W.ANS", long_share + L"\\W.ANS",
       L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'd') + L"\\W.ANS"},
      // Already in the long-path form: left alone.
      {"written long", L"\\\\?\\C:\\W.ANS", L"\\\\?\\C:\\W.ANS", L"\\\\?\\C:\\W.ANS"},
      {"full long", L"x", L"\\\\?\\" + long_dir, L"\\\\?\\" + long_dir},
  };
  for (const Case& c : cases) EXPECT_EQ(Narrow(Win32Name(c.written, c.full)), Narrow(c.given)) << c.label;
}

TEST(WindowsPathTest, ANameWindowsCannotTakeIsTooLong) {
  EXPECT_TRUE(FitsWindows(L"C:\\BBS\\" + std::wstring(255, L'n')));
  EXPECT_FALSE(FitsWindows(L"C:\\BBS\\" + std::wstring(256, L'n')));
  EXPECT_FALSE(FitsWindows(L"C:/BBS/" + std::wstring(256, L'n') + L"/x"));
  // Parts of 200 are each acceptable, so only the total can refuse this: 164 rounds of 201 after
  // "C:" give 32966 characters, over the limit of 32767.
  std::wstring deep = L"C:";
  while (deep.size() < 32800) deep += L"\\" + std::wstring(200, L'd');
  EXPECT_FALSE(FitsWindows(deep));
  EXPECT_TRUE(FitsWindows(deep.substr(0, 30000)));
}

}  // namespace
