#include "hosts/windows/windows_error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace {

TEST(WindowsErrorTest, EveryWindowsErrorOfTheFileCallsHasItsDosCode) {
  struct Case {
    unsigned long error;
    IoKind kind;
    DosCode code;
    int errno_value;
  };
  const Case cases[] = {
      // The first DOS errors kept their numbers in Windows.
      {2, IoKind::kOpen, DosCode::kFileNotFound, ENOENT},
      {3, IoKind::kOpen, DosCode::kPathNotFound, ENOENT},
      {4, IoKind::kOpen, DosCode::kTooManyOpenFiles, EMFILE},
      {5, IoKind::kOpen, DosCode::kAccessDenied, EACCES},
      {5, IoKind::kWrite, DosCode::kAccessDenied, EACCES},
      // Another program has the file open or locked: access denied, whatever the step.
      {32, IoKind::kOpen, DosCode::kAccessDenied, EBUSY},
      {32, IoKind::kWrite, DosCode::kAccessDenied, EBUSY},
      {33, IoKind::kRead, DosCode::kAccessDenied, EBUSY},
      {1224, IoKind::kOpen, DosCode::kAccessDenied, EBUSY},
      // A full disk or quota, on any step.
      {112, IoKind::kWrite, DosCode::kDiskWriteError, ENOSPC},
      {39, IoKind::kWrite, DosCode::kDiskWriteError, ENOSPC},
      {1295, IoKind::kOpen, DosCode::kDiskWriteError, ENOSPC},
      // The way to the file leads nowhere.
      {15, IoKind::kOpen, DosCode::kPathNotFound, ENOENT},
      {51, IoKind::kOpen, DosCode::kPathNotFound, ENOENT},
      {53, IoKind::kOpen, DosCode::kPathNotFound, ENOENT},
      {67, IoKind::kOpen, DosCode::kPathNotFound, ENOENT},
      {123, IoKind::kOpen, DosCode::kPathNotFound, ENOENT},
      {161, IoKind::kOpen, DosCode::kPathNotFound, ENOENT},
      {1921, IoKind::kOpen, DosCode::kPathNotFound, ENOENT},
      {206, IoKind::kOpen, DosCode::kPathNotFound, ENAMETOOLONG},
      {267, IoKind::kOpen, DosCode::kPathNotFound, ENOTDIR},
      {21, IoKind::kOpen, DosCode::kPathNotFound, EIO},
      // Out of handles, or out of memory.
      {36, IoKind::kOpen, DosCode::kTooManyOpenFiles, EMFILE},
      {1450, IoKind::kOpen, DosCode::kTooManyOpenFiles, EMFILE},
      {8, IoKind::kRead, DosCode::kHeapOverflow, ENOMEM},
      {14, IoKind::kOpen, DosCode::kHeapOverflow, ENOMEM},
      // Refused: write-protected, already there, not allowed on this share.
      {19, IoKind::kWrite, DosCode::kAccessDenied, EROFS},
      {65, IoKind::kOpen, DosCode::kAccessDenied, EACCES},
      {80, IoKind::kOpen, DosCode::kAccessDenied, EEXIST},
      {183, IoKind::kWrite, DosCode::kAccessDenied, EEXIST},
      {82, IoKind::kOpen, DosCode::kAccessDenied, EACCES},
      {1920, IoKind::kOpen, DosCode::kAccessDenied, EACCES},
      {50, IoKind::kWrite, DosCode::kAccessDenied, ENOSYS},
      // The disk or the network failed: the step settles read or write error.
      {30, IoKind::kRead, DosCode::kDiskReadError, EIO},
      {29, IoKind::kWrite, DosCode::kDiskWriteError, EIO},
      {23, IoKind::kOpen, DosCode::kDiskReadError, EIO},
      {23, IoKind::kRead, DosCode::kDiskReadError, EIO},
      {23, IoKind::kWrite, DosCode::kDiskWriteError, EIO},
      {64, IoKind::kRead, DosCode::kDiskReadError, EIO},
      {59, IoKind::kWrite, DosCode::kDiskWriteError, EIO},
      {21, IoKind::kRead, DosCode::kDiskReadError, EIO},
      // A pipe whose reader is gone, a bad handle or parameter: by the step.
      {109, IoKind::kWrite, DosCode::kDiskWriteError, EPIPE},
      {232, IoKind::kWrite, DosCode::kDiskWriteError, EPIPE},
      {6, IoKind::kRead, DosCode::kDiskReadError, EBADF},
      {87, IoKind::kOpen, DosCode::kAccessDenied, EINVAL},
      {1, IoKind::kWrite, DosCode::kDiskWriteError, EINVAL},
      // A number the table does not know.
      {99999, IoKind::kOpen, DosCode::kAccessDenied, EIO},
      {99999, IoKind::kRead, DosCode::kDiskReadError, EIO},
      {99999, IoKind::kWrite, DosCode::kDiskWriteError, EIO},
  };
  for (const Case& c : cases) {
    const WindowsErrorMeaning meaning = MeaningOfWindowsError(c.error, c.kind);
    EXPECT_EQ(meaning.code, c.code) << "Windows error " << c.error << ", kind " << static_cast<int>(c.kind);
    EXPECT_EQ(meaning.errno_value, c.errno_value) << "Windows error " << c.error;
  }
}

}  // namespace
