// POSIX's error numbers become the DOS codes that sysops know from the failure report.
// This is the only place where that translation happens; it looks at nothing but its
// arguments, so the host file layer asks the disk whatever it must know first.
#include "hosts/posix/posix_error.h"

#include <cerrno>

DosCode DosCodeFromErrno(int err, IoKind kind, bool directory_exists) {
  switch (err) {
    case ENOENT: return directory_exists ? DosCode::kFileNotFound : DosCode::kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:  // a loop of links: the path leads nowhere
      return DosCode::kPathNotFound;
    case EMFILE:
    case ENFILE: return DosCode::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EBUSY:  // in use by the system, as good as locked
    case ENXIO:  // a device or a pipe that nobody reads: cannot be written now
    case ENODEV: return DosCode::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // the file may not grow: the disk is full for it
      return DosCode::kDiskWriteError;
    default:
      // EIO and whatever else the host may say: a failed read is a disk read error, a
      // failed write a disk write error, a failed open is refused access.
      switch (kind) {
        case IoKind::kOpen: return err == EIO ? DosCode::kDiskReadError : DosCode::kAccessDenied;
        case IoKind::kRead: return DosCode::kDiskReadError;
        case IoKind::kWrite: return DosCode::kDiskWriteError;
      }
      return DosCode::kAccessDenied;
  }
}
