// Paths as a host writes them, for the names the program shows the sysop: a finding's
// file from the directory the sysop started in; and names compared as DOS compares them. Pure, so that both forms are
// tested on every host; the host says which one is its own.
#include "support/path_form.h"

#include "support/host_names.h"

namespace {

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsSeparator(char c, PathForm form) { return c == '/' || (form == PathForm::kDos && c == '\\'); }

// The separator written after `directory`: on DOS the one the directory itself uses last,
// so that a path the sysop wrote with "/" goes on with "/", and "\\" where it has none.
char Separator(std::string_view directory, PathForm form) {
  if (form == PathForm::kPosix) return '/';
  const std::size_t last = directory.find_last_of("/\\");
  return last == std::string_view::npos ? '\\' : directory[last];
}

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

namespace {

// Where the file's own name starts in `path`.
std::size_t NameStart(std::string_view path, PathForm form) {
  const std::size_t slash = form == PathForm::kDos ? path.find_last_of("/\\") : path.rfind('/');
  if (slash != std::string_view::npos) return slash + 1;
  return form == PathForm::kDos && StartsWithDrive(path) ? 2 : 0;
}

}  // namespace

std::string DirectoryPart(std::string_view path, PathForm form) {
  const std::size_t start = NameStart(path, form);
  if (start == 0) return ".";
  std::string_view directory = path.substr(0, start);
  // The separator before the name goes, unless it is the root's own.
  const bool root =
      directory.size() == 1 || (form == PathForm::kDos && directory.size() == 3 && StartsWithDrive(directory));
  if (IsSeparator(directory.back(), form) && !root) directory.remove_suffix(1);
  return std::string(directory);
}

std::string LastPart(std::string_view path, PathForm form) { return std::string(path.substr(NameStart(path, form))); }

std::string JoinPath(std::string_view directory, std::string_view path, PathForm form) {
  if (directory.empty() || IsAbsolutePath(path, form)) return std::string(path);
  std::string joined(directory);
  // A drive alone ("C:") is that drive's current directory: its name goes on from there.
  const bool drive_alone = form == PathForm::kDos && directory.size() == 2 && StartsWithDrive(directory);
  if (!IsSeparator(joined.back(), form) && !drive_alone) joined += Separator(directory, form);
  joined += path;
  return joined;
}

std::vector<std::string> PathParts(std::string_view path, PathForm form) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i], form)) continue;
    if (i > start) parts.emplace_back(path.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

std::string UpperLetters(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = UpperLetter(c);
  return upper;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperLetter(a[i]) != UpperLetter(b[i])) return false;
  }
  return true;
}
