// A second program of this one's, started in its place. The gallery's libraries are
// needed only by the gallery, so it is a program of its own that a run never loads; this
// program finds it where a build or an install puts it and hands its process over, so the
// exit status and the standard streams are the gallery's own.
#include "support/companion_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/board_rights.h"
#include "support/path_form.h"

extern char** environ;

namespace {

// The directory of this program's own file, "" where the host does not tell.
std::string OwnDirectory() {
#ifdef __linux__
  std::string path(4096, '\0');
  const ssize_t got = readlink("/proc/self/exe", path.data(), path.size());
  if (got <= 0 || static_cast<std::size_t>(got) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(got));
  // The kernel gives the program's file by its full path.
  return IsAbsolutePath(path, PathForm::kPosix) ? DirectoryPart(path, PathForm::kPosix) : "";
#else
  return "";
#endif
}

// Why the file open as `fd` may not be run by this process; "" when it may.
std::string Unfit(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if ((st.st_mode & 0111) == 0) return "it is not executable";
  if (geteuid() != 0) return "";
  FileFacts facts;
  facts.owned = true;
  facts.owner = st.st_uid;
  facts.mode = static_cast<unsigned>(st.st_mode & 07777);
  const std::string why = UntrustedByRoot(facts);
  return why.empty() ? why : why + ", and a process of root does not run it";
}

}  // namespace

std::string StartCompanion(const std::string& name, const std::vector<std::string>& directories,
                           const std::vector<std::string>& args) {
  const std::string own = OwnDirectory();
  std::vector<std::string> places;
  if (!own.empty()) places.push_back(own);
  for (const std::string& directory : directories) {
    if (IsAbsolutePath(directory, PathForm::kPosix)) {
      places.push_back(directory);
    } else if (!own.empty()) {
      places.push_back(JoinPath(own, directory, PathForm::kPosix));
    }
  }
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::string looked;
  for (const std::string& place : places) {
    const std::string path = JoinPath(place, name, PathForm::kPosix);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT && errno != ENOTDIR) return "'" + path + "' cannot be opened: " + std::strerror(errno);
      looked += (looked.empty() ? "" : ", ") + place;
      continue;
    }
    if (const std::string unfit = Unfit(fd); !unfit.empty()) {
      close(fd);
      return "'" + path + "' is not started: " + unfit;
    }
    fexecve(fd, argv.data(), environ);
    const int failed = errno;
    close(fd);
    return "'" + path + "' cannot be started: " + std::strerror(failed);
  }
  return "'" + name + "' is in none of " + (looked.empty() ? std::string("the places looked in") : looked);
}
