#ifndef KESTRAVO_SUPPORT_HOST_NAMES_H_
#define KESTRAVO_SUPPORT_HOST_NAMES_H_

#include <string>

/// Whether the host's file system takes names as DOS did: case ignored, "\" between
/// directories, drive letters. True on Windows, where a name that cannot be opened as
/// written cannot be opened as DOS would either; false on POSIX.
bool HostTakesDosNames();

/// The current directory's full path, as the host names it, for messages that would
/// otherwise name it "."; "" when the host cannot tell.
std::string CurrentDirectoryPath();

#endif  // KESTRAVO_SUPPORT_HOST_NAMES_H_
