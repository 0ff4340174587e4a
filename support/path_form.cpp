// Paths as a host writes them, for the names the program shows the sysop: a finding's
// file from the directory the sysop started in. Pure, so that both forms are tested on
// every host; the host says which one is its own.
#include "support/path_form.h"

#include "support/host_names.h"

namespace {

bool IsSeparator(char c, PathForm form) { return c == '/' || (form == PathForm::kDos && c == '\\'); }

}  // namespace

bool StartsWithDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

PathForm HostPathForm() { return HostTakesDosNames() ? PathForm::kDos : PathForm::kPosix; }

bool IsAbsolutePath(std::string_view path, PathForm form) {
  if (path.empty()) return false;
  // "C:NAME" is relative to drive C's own current directory, which no other directory
  // can be put in front of either.
  return IsSeparator(path.front(), form) || (form == PathForm::kDos && StartsWithDrive(path));
}

std::string JoinPath(std::string_view directory, std::string_view path, PathForm form) {
  if (directory.empty() || IsAbsolutePath(path, form)) return std::string(path);
  std::string joined(directory);
  // A drive alone ("C:") is that drive's current directory: its name goes on from there.
  const bool drive_alone = form == PathForm::kDos && directory.size() == 2 && StartsWithDrive(directory);
  if (!IsSeparator(joined.back(), form) && !drive_alone) joined += form == PathForm::kDos ? '\\' : '/';
  joined += path;
  return joined;
}
