#ifndef KESTRAVO_HOSTS_WINDOWS_WINDOWS_PATH_H_
#define KESTRAVO_HOSTS_WINDOWS_WINDOWS_PATH_H_

#include <string>
#include <string_view>

/// The name to give Win32 for a file the program was given as `written`, whose full path
/// (GetFullPathNameW's, "/" and "." resolved) is `full`. A name already in the long-path
/// form, or one whose full path is short, is given as written, so Windows treats it as it
/// treats any program's. A longer one gets the long-path form of its full path: \\?\C:\...
/// or, for a share, \\?\UNC\server\share\..., which lifts the 260-character limit.
/// Pure, so that it is tested on every host.
std::wstring Win32Name(std::wstring_view written, std::wstring_view full);

/// Whether Windows can take `name` at all, however it is written: not longer than the
/// longest path, and no part of it longer than a file name may be (255 characters).
bool FitsWindows(std::wstring_view name);

#endif  // KESTRAVO_HOSTS_WINDOWS_WINDOWS_PATH_H_
