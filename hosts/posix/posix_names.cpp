/*
 * Answers for POSIX on DOS names and the working directory.
 */
#include "support/host_names.h"

#include <unistd.h>

#include <climits>

bool HostTakesDosNames() { return false; }

std::string CurrentDirectoryPath() {
  std::string path(PATH_MAX, '\0');
  if (getcwd(path.data(), path.size()) == nullptr) return "";
  // Without this cut, the NUL padding would stay in the path.
  path.resize(path.find('\0'));
  return path;
}
