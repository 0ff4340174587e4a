/*
 * Runs Diagnostics against a Console and compares the exact text left in Pending(). A table of
 * IoFailure values is sent through Failure(), each once with standard error on its own and once
 * joined to standard output, where a message that adds no reason must be held back. A second test
 * checks that a usage error is written even when the two are joined.
 */
#include "app/diagnostics.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

namespace {

// Leaves the failure's own reason empty, so host_error alone decides whether the line survives a
// joined standard error. A case that needs a reason, such as "welcome path is the list", builds
// its IoFailure directly.
IoFailure Failed(DosCode code, FileRole role, FileOp op, int host_error, const char* name) {
  return IoFailure{code, Location{role, op}, host_error, name, ""};
}

struct Case {
  const char* label;
  IoFailure failure;
  // Includes the line end that EndLine() adds; the match is exact.
  std::string line;  // on a standard error of its own
  // True for a case with a nonzero host error or a reason of its own, the two things that make
  // Worth() return true before it looks at joins_output_.
  bool when_joined;  // still written when standard error joins standard output
};

// In the expected tails the first half of the address goes with the role and the second with the
// operation: the screen list gives 0001, and kReadInWrongMode gives 0040 for screen file and
// screen list alike. The "heap" case has role kNone, so its line names no file.
TEST(DiagnosticsTest, AFailureSaysWhatFailedOnWhichFileAndWhy) {
  // clang-format off
  const Case cases[] = {
      // The host's reason.
      {"open", Failed(DosCode::kFileNotFound, FileRole::kScreen, FileOp::kOpenForReading, ENOENT, "NIGHT.ANS"),
       "kestravo: cannot open screen file 'NIGHT.ANS': No such file or directory (Runtime error 002 at 0002:0010)\n",
       true},
      {"read", Failed(DosCode::kDiskReadError, FileRole::kSchedule, FileOp::kRead, EIO, "SCREENS.PCK"),
       "kestravo: cannot read date schedule 'SCREENS.PCK': Input/output error (Runtime error 100 at 0004:0011)\n",
       true},
      {"rewrite refused", Failed(DosCode::kAccessDenied, FileRole::kScreenList, FileOp::kCreateReplacement, EROFS, "SCREENS.LST"),
       "kestravo: cannot rewrite screen list 'SCREENS.LST': Read-only file system (Runtime error 005 at 0001:0030)\n",
       true},
      {"new list not flushed", Failed(DosCode::kDiskWriteError, FileRole::kScreenList, FileOp::kSyncReplacement, ENOSPC, "XMAS.LST"),
       "kestravo: cannot flush to disk the new screen list 'XMAS.LST': No space left on device "
       "(Runtime error 101 at 0001:0032)\n",
       true},
      {"rename", Failed(DosCode::kAccessDenied, FileRole::kScreenList, FileOp::kRenameReplacement, EBUSY, "SCREENS.LST"),
       "kestravo: cannot put the new version in place of screen list 'SCREENS.LST': Device or resource busy "
       "(Runtime error 005 at 0001:0034)\n",
       true},
      {"welcome close", Failed(DosCode::kDiskWriteError, FileRole::kWelcome, FileOp::kCloseAfterWriting, EDQUOT, "/bbs/W.ANS"),
       "kestravo: cannot finish writing welcome screen '/bbs/W.ANS': Disk quota exceeded (Runtime error 101 at 0003:0022)\n",
       true},
      {"welcome rename", Failed(DosCode::kAccessDenied, FileRole::kWelcome, FileOp::kRename, EPERM, "/bbs/W.ANS"),
       "kestravo: cannot put the new version in place of welcome screen '/bbs/W.ANS': Operation not permitted "
       "(Runtime error 005 at 0003:0024)\n",
       true},
      {"welcome not flushed", Failed(DosCode::kDiskWriteError, FileRole::kWelcome, FileOp::kSync, EIO, "/bbs/W.ANS"),
       "kestravo: cannot flush to disk welcome screen '/bbs/W.ANS': Input/output error (Runtime error 101 at 0003:0023)\n",
       true},
      // Refused by the program itself: its reason, which a shared log does not show either.
      {"welcome path is the list",
       IoFailure{DosCode::kAccessDenied, Location{FileRole::kWelcome, FileOp::kOpenForWriting}, 0, "SCREENS.LST",
                 "it is the screen list SCREENS.LST"},
       "kestravo: cannot create welcome screen 'SCREENS.LST': it is the screen list SCREENS.LST "
       "(Runtime error 005 at 0003:0020)\n",
       true},
      // No host error: the meaning of the DOS code, and nothing to add to a shared log.
      {"lock wait", Failed(DosCode::kAccessDenied, FileRole::kScreenList, FileOp::kWaitForLock, 0, "SCREENS.LST"),
       "kestravo: gave up waiting for another run to unlock screen list 'SCREENS.LST': access denied "
       "(Runtime error 005 at 0001:0036)\n", false},
      {"short write", Failed(DosCode::kDiskWriteError, FileRole::kWelcome, FileOp::kWrite, 0, "/bbs/W.ANS"),
       "kestravo: cannot write welcome screen '/bbs/W.ANS': disk write error (Runtime error 101 at 0003:0021)\n", false},
      {"file not open", Failed(DosCode::kFileNotOpen, FileRole::kScreen, FileOp::kReadInWrongMode, 0, "A.ANS"),
       "kestravo: cannot read screen file 'A.ANS': file not open (Runtime error 103 at 0002:0040)\n", false},
      {"not open for input", Failed(DosCode::kFileNotOpenForInput, FileRole::kScreenList, FileOp::kReadInWrongMode, 0, "L"),
       "kestravo: cannot read screen list 'L': file not open for input (Runtime error 104 at 0001:0040)\n", false},
      {"not open for output", Failed(DosCode::kFileNotOpenForOutput, FileRole::kWelcome, FileOp::kWriteInWrongMode, 0, "W"),
       "kestravo: cannot write welcome screen 'W': file not open for output (Runtime error 105 at 0003:0041)\n", false},
      {"heap", Failed(DosCode::kHeapOverflow, FileRole::kNone, FileOp::kNone, 0, ""),
       "kestravo: out of memory (Runtime error 203 at 0000:0000)\n", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (const bool joined : {false, true}) {
      // A new console for each pass, so Pending() holds this message alone.
      Console errors(-1, Display::kExact);
      Diagnostics(errors, joined).Failure(c.failure);
      // With "lock wait" and joined true, the host error is 0 and the reason is empty, so Worth()
      // returns false and nothing may be pending; with joined false the full line is expected.
      EXPECT_EQ(errors.Pending(), joined && !c.when_joined ? "" : c.line) << c.label << (joined ? ", joined" : "");
    }
  }
}

// UsageError() never asks Worth(), so passing true for joined must not silence it.
TEST(DiagnosticsTest, UsageErrorsAreWrittenEvenWhenJoined) {
  Console errors(-1, Display::kTerminal);
  Diagnostics(errors, true).UsageError("unknown option '-\x1b'");
  // The ESC byte 0x1b comes out as ^[ because 0x1b + 0x40 is 0x5b, '['. The second line is this
  // short only where HostHelpSwitch() returns null; otherwise the hint names the host's switch
  // too.
  EXPECT_EQ(errors.Pending(), "kestravo: unknown option '-^['\nTry 'kestravo --help'.\n");
}

}  // namespace
