// A second program for the end-to-end tests of the Windows build: it holds what another
// BBS node or another run would hold, until it is killed or its time is up.
//
//   kestravo_test_holder lock LIST MS   takes the lock runs take on the list, as a run does
//   kestravo_test_holder open FILE MS [ACCESS SHARING]
//                                       keeps FILE open as a node showing it would: for
//                                       ACCESS "r" (reading) or "rw", shared for what the
//                                       letters of SHARING say ("r" reading, "w" writing,
//                                       "d" deletion, "-" nothing); "r" and "rw" if not given
//
// Once it holds, it creates FILE.HELD beside the file; MS of 0 holds until it is killed.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "hosts/windows/windows_text.h"
#include "support/file_system.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) return 2;
  const std::string what = argv[1];
  const std::string name = argv[2];
  const DWORD ms = static_cast<DWORD>(std::atol(argv[3]));
  HANDLE file = INVALID_HANDLE_VALUE;
  if (what == "lock") {
    if (HostFileSystem().TryLockFile(name, FileSystem::LockTry::kLock).outcome != FileSystem::LockOutcome::kLocked) {
      return 3;
    }
  } else if (what == "open") {
    const std::string access = argc == 6 ? argv[4] : "r";
    const std::string sharing = argc == 6 ? argv[5] : "rw";
    const DWORD rights = access == "rw" ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    DWORD share = 0;
    if (sharing.find('r') != std::string::npos) share |= FILE_SHARE_READ;
    if (sharing.find('w') != std::string::npos) share |= FILE_SHARE_WRITE;
    if (sharing.find('d') != std::string::npos) share |= FILE_SHARE_DELETE;
    file = CreateFileW(WideFromBytes(name).c_str(), rights, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 4;
  } else {
    return 2;
  }
  const HANDLE held =
      CreateFileW(WideFromBytes(name + ".HELD").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(held);
  Sleep(ms == 0 ? INFINITE : ms);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return 0;
}
