/*
 * Runs a table of error numbers through DosCodeFromErrno and compares each result with the
 * expected DOS code, varying the directory flag for ENOENT and the request kind for EIO and
 * EINVAL, where the answer depends on them.
 */
#include "hosts/posix/posix_error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace {

TEST(DosErrorTest, HostErrorsMapToDosCodes) {
  struct Case {
    int err;
    IoKind kind;
    bool directory_exists;
    // A plain number rather than a DosCode, so the test also fails when an enumerator's value
    // changes, not only when the mapping does.
    int code;
  };
  const Case cases[] = {
      // Not found: the file, or a directory on the way.
      {ENOENT, IoKind::kOpen, true, 2},
      {ENOENT, IoKind::kOpen, false, 3},
      {ENOTDIR, IoKind::kOpen, true, 3},
      {ENAMETOOLONG, IoKind::kOpen, true, 3},
      {ELOOP, IoKind::kOpen, true, 3},
      // Too many open files.
      {EMFILE, IoKind::kOpen, true, 4},
      {ENFILE, IoKind::kOpen, true, 4},
      // Access denied.
      {EACCES, IoKind::kOpen, true, 5},
      {EPERM, IoKind::kWrite, true, 5},
      {EISDIR, IoKind::kOpen, true, 5},
      {EROFS, IoKind::kOpen, true, 5},
      {ETXTBSY, IoKind::kOpen, true, 5},
      {EBUSY, IoKind::kOpen, true, 5},
      {ENXIO, IoKind::kOpen, true, 5},
      // Disk full.
      {ENOSPC, IoKind::kWrite, true, 101},
      {EDQUOT, IoKind::kWrite, true, 101},
      {EFBIG, IoKind::kWrite, true, 101},
      // Everything else, by the kind of request.
      {EIO, IoKind::kRead, true, 100},
      {EIO, IoKind::kWrite, true, 101},
      {EIO, IoKind::kOpen, true, 100},
      {EINVAL, IoKind::kOpen, true, 5},
      {EINVAL, IoKind::kRead, true, 100},
      {EINVAL, IoKind::kWrite, true, 101},
  };
  // EXPECT_EQ does not stop the loop, so one run reports each row that is wrong.
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(DosCodeFromErrno(c.err, c.kind, c.directory_exists)), c.code)
        << "errno " << c.err << (c.directory_exists ? "" : ", directory missing");
  }
}

}  // namespace
