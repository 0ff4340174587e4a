#ifndef KESTRAVO_SUPPORT_DOS_ERROR_H_
#define KESTRAVO_SUPPORT_DOS_ERROR_H_

/// The DOS error codes the program reports. A failed run ends with one of them as its
/// exit status, and the failure report shows it as three digits.
enum class DosCode : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kDiskReadError = 100,
  kDiskWriteError = 101,  // also: a write stored fewer bytes than asked
  kFileNotOpen = 103,
  kFileNotOpenForInput = 104,
  kFileNotOpenForOutput = 105,
  kHeapOverflow = 203,  // the memory ran out
};

/// What kind of request failed; it settles the code of an error number that DOS has no
/// closer match for. Each host turns its own error numbers into DOS codes
/// (hosts/posix/posix_error.h, hosts/windows/windows_error.h).
enum class IoKind { kOpen, kRead, kWrite };

#endif  // KESTRAVO_SUPPORT_DOS_ERROR_H_
