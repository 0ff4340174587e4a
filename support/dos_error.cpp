// Host error numbers become the DOS codes that sysops know from the failure report. This
// is the only place where that translation happens.
#include "support/dos_error.h"

#include <sys/stat.h>

#include <cerrno>

#include "support/checked_io.h"

namespace {

// ENOENT says "no such file" for the file itself and for any directory on its way; DOS
// tells the two apart (2 and 3), so look at the directory part of the name.
bool DirectoryOfExists(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return true;  // the current directory
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int DosCodeFromErrno(int err, IoKind kind, const std::string& path) {
  switch (err) {
    case ENOENT:
      return DirectoryOfExists(path) ? 2 : 3;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:  // a loop of links: the path leads nowhere
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EBUSY:  // in use by the system, as good as locked
    case ENXIO:  // a device or a pipe that nobody reads: cannot be written now
    case ENODEV:
      return 5;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // the file may not grow: the disk is full for it
      return kDiskWriteError;
    default:
      // EIO and whatever else the host may say: a failed read is a disk read error, a
      // failed write a disk write error, a failed open is refused access.
      switch (kind) {
        case IoKind::kOpen:
          return err == EIO ? kDiskReadError : 5;
        case IoKind::kRead:
          return kDiskReadError;
        case IoKind::kWrite:
          return kDiskWriteError;
      }
      return 5;
  }
}
