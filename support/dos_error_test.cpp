/*
 * Checks the translation of host error numbers by passing each table row straight to
 * DosCodeFromErrno, with no failing I/O staged, though the ENOENT rows do consult the real disk.
 */
#include "support/dos_error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace {

TEST(DosErrorTest, HostErrorsMapToDosCodes) {
  struct Case {
    int err;
    // Decides the code only for errors without a case of their own: EINVAL gives 5 on open, 100 on
    // read and 101 on write.
    IoKind kind;
    // Looked at for ENOENT alone: /tmp must be a directory here to give 2, and /no-such-directory
    // must be absent to give 3.
    const char* path;
    int code;
  };
  const Case cases[] = {
      // Not found: the file, or a directory on the way.
      {ENOENT, IoKind::kOpen, "NOFILE.ANS", 2},
      {ENOENT, IoKind::kOpen, "/tmp/NOFILE.ANS", 2},
      {ENOENT, IoKind::kOpen, "/no-such-directory/WELCOME.ANS", 3},
      {ENOTDIR, IoKind::kOpen, "/etc/passwd/x", 3},
      {ENAMETOOLONG, IoKind::kOpen, "x", 3},
      {ELOOP, IoKind::kOpen, "x", 3},
      // Too many open files.
      {EMFILE, IoKind::kOpen, "x", 4},
      {ENFILE, IoKind::kOpen, "x", 4},
      // Access denied.
      {EACCES, IoKind::kOpen, "x", 5},
      {EPERM, IoKind::kWrite, "x", 5},
      {EISDIR, IoKind::kOpen, "x", 5},
      {EROFS, IoKind::kOpen, "x", 5},
      {ETXTBSY, IoKind::kOpen, "x", 5},
      // Disk full.
      {ENOSPC, IoKind::kWrite, "x", 101},
      {EDQUOT, IoKind::kWrite, "x", 101},
      {EFBIG, IoKind::kWrite, "x", 101},
      // Everything else, by the kind of request.
      {EIO, IoKind::kRead, "x", 100},
      {EIO, IoKind::kWrite, "x", 101},
      {EIO, IoKind::kOpen, "x", 100},
      {EINVAL, IoKind::kOpen, "x", 5},
      {EINVAL, IoKind::kRead, "x", 100},
      {EINVAL, IoKind::kWrite, "x", 101},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosCodeFromErrno(c.err, c.kind, c.path), c.code) << "errno " << c.err << " " << c.path;
  }
}

}  // namespace
