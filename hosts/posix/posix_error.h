#ifndef KESTRAVO_HOSTS_POSIX_POSIX_ERROR_H_
#define KESTRAVO_HOSTS_POSIX_POSIX_ERROR_H_

#include "support/dos_error.h"

/// The DOS code for the POSIX error number `err` from a request of `kind`.
/// `directory_exists` tells whether the directory part of the name exists: ENOENT is
/// "file not found" (2) when it does and "path not found" (3) when it does not.
DosCode DosCodeFromErrno(int err, IoKind kind, bool directory_exists);

#endif  // KESTRAVO_HOSTS_POSIX_POSIX_ERROR_H_
