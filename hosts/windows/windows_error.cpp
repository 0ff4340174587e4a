// Windows error numbers become the DOS codes that sysops know from the failure report, in
// this one place. Windows kept the DOS numbers for the first errors (2 file not found,
// 3 path not found, 4 too many open files, 5 access denied), so those pass unchanged; the
// rest are sorted by what a sysop must do about them. The numbers are written out here
// instead of taken from <windows.h>, so the table is tested on every host.
#include "hosts/windows/windows_error.h"

#include <cerrno>

namespace {

// Windows error numbers, as winerror.h names them.
constexpr unsigned long kErrorInvalidFunction = 1;
constexpr unsigned long kErrorFileNotFound = 2;
constexpr unsigned long kErrorPathNotFound = 3;
constexpr unsigned long kErrorTooManyOpenFiles = 4;
constexpr unsigned long kErrorAccessDenied = 5;
constexpr unsigned long kErrorInvalidHandle = 6;
constexpr unsigned long kErrorNotEnoughMemory = 8;
constexpr unsigned long kErrorOutOfMemory = 14;
constexpr unsigned long kErrorInvalidDrive = 15;
constexpr unsigned long kErrorWriteProtect = 19;
constexpr unsigned long kErrorNotReady = 21;
constexpr unsigned long kErrorCrc = 23;
constexpr unsigned long kErrorSeek = 25;
constexpr unsigned long kErrorSectorNotFound = 27;
constexpr unsigned long kErrorWriteFault = 29;
constexpr unsigned long kErrorReadFault = 30;
constexpr unsigned long kErrorGenFailure = 31;
constexpr unsigned long kErrorSharingViolation = 32;
constexpr unsigned long kErrorLockViolation = 33;
constexpr unsigned long kErrorSharingBufferExceeded = 36;
constexpr unsigned long kErrorHandleEof = 38;
constexpr unsigned long kErrorHandleDiskFull = 39;
constexpr unsigned long kErrorNotSupported = 50;
constexpr unsigned long kErrorRemNotList = 51;
constexpr unsigned long kErrorBadNetpath = 53;
constexpr unsigned long kErrorUnexpNetErr = 59;
constexpr unsigned long kErrorNetnameDeleted = 64;
constexpr unsigned long kErrorNetworkAccessDenied = 65;
constexpr unsigned long kErrorBadNetName = 67;
constexpr unsigned long kErrorFileExists = 80;
constexpr unsigned long kErrorCannotMake = 82;
constexpr unsigned long kErrorInvalidParameter = 87;
constexpr unsigned long kErrorBrokenPipe = 109;
constexpr unsigned long kErrorDiskFull = 112;
constexpr unsigned long kErrorInvalidName = 123;
constexpr unsigned long kErrorBadPathname = 161;
constexpr unsigned long kErrorAlreadyExists = 183;
constexpr unsigned long kErrorFilenameExcedRange = 206;
constexpr unsigned long kErrorNoData = 232;
constexpr unsigned long kErrorDirectory = 267;
constexpr unsigned long kErrorFileInvalid = 1006;
constexpr unsigned long kErrorUserMappedFile = 1224;
constexpr unsigned long kErrorNoSystemResources = 1450;
constexpr unsigned long kErrorCantAccessFile = 1920;
constexpr unsigned long kErrorCantResolveFilename = 1921;
constexpr unsigned long kErrorDiskQuotaExceeded = 1295;

// A failure that says only that the request did not work: its kind settles the code.
WindowsErrorMeaning ByKind(IoKind kind, int errno_value) {
  switch (kind) {
    case IoKind::kOpen: return {DosCode::kAccessDenied, errno_value};
    case IoKind::kRead: return {DosCode::kDiskReadError, errno_value};
    case IoKind::kWrite: return {DosCode::kDiskWriteError, errno_value};
  }
  return {DosCode::kAccessDenied, errno_value};
}

}  // namespace

WindowsErrorMeaning MeaningOfWindowsError(unsigned long error, IoKind kind) {
  switch (error) {
    case kErrorFileNotFound: return {DosCode::kFileNotFound, ENOENT};
    // The way to the file leads nowhere: a missing directory or drive, a share that is
    // not there, a name Windows cannot take or a path too long for it.
    case kErrorPathNotFound:
    case kErrorInvalidDrive:
    case kErrorRemNotList:
    case kErrorBadNetpath:
    case kErrorBadNetName:
    case kErrorInvalidName:
    case kErrorBadPathname:
    case kErrorCantResolveFilename:  // a loop of links
      return {DosCode::kPathNotFound, ENOENT};
    case kErrorFilenameExcedRange: return {DosCode::kPathNotFound, ENAMETOOLONG};
    case kErrorDirectory: return {DosCode::kPathNotFound, ENOTDIR};
    case kErrorTooManyOpenFiles:
    case kErrorSharingBufferExceeded:
    case kErrorNoSystemResources: return {DosCode::kTooManyOpenFiles, EMFILE};
    // Not allowed now or not at all: another program has the file open or locked, the
    // disk is write-protected, the file is in use as a mapped file or already exists.
    case kErrorAccessDenied:
    case kErrorNetworkAccessDenied:
    case kErrorCannotMake:
    case kErrorCantAccessFile: return {DosCode::kAccessDenied, EACCES};
    case kErrorSharingViolation:
    case kErrorLockViolation:
    case kErrorUserMappedFile: return {DosCode::kAccessDenied, EBUSY};
    case kErrorWriteProtect: return {DosCode::kAccessDenied, EROFS};
    case kErrorFileExists:
    case kErrorAlreadyExists: return {DosCode::kAccessDenied, EEXIST};
    case kErrorNotSupported: return {DosCode::kAccessDenied, ENOSYS};
    case kErrorDiskFull:
    case kErrorHandleDiskFull:
    case kErrorDiskQuotaExceeded: return {DosCode::kDiskWriteError, ENOSPC};
    case kErrorNotEnoughMemory:
    case kErrorOutOfMemory: return {DosCode::kHeapOverflow, ENOMEM};
    // The disk or the network failed under the request.
    case kErrorReadFault:
    case kErrorSeek:
    case kErrorSectorNotFound: return {DosCode::kDiskReadError, EIO};
    case kErrorWriteFault: return {DosCode::kDiskWriteError, EIO};
    case kErrorNotReady:  // no disk in the drive: nothing is there to open
      return kind == IoKind::kOpen ? WindowsErrorMeaning{DosCode::kPathNotFound, EIO} : ByKind(kind, EIO);
    case kErrorCrc:
    case kErrorGenFailure:
    case kErrorHandleEof:
    case kErrorUnexpNetErr:
    case kErrorNetnameDeleted:
    case kErrorFileInvalid:
      return kind == IoKind::kOpen ? WindowsErrorMeaning{DosCode::kDiskReadError, EIO} : ByKind(kind, EIO);
    case kErrorBrokenPipe:
    case kErrorNoData: return ByKind(kind, EPIPE);
    case kErrorInvalidHandle: return ByKind(kind, EBADF);
    case kErrorInvalidFunction:
    case kErrorInvalidParameter: return ByKind(kind, EINVAL);
    default: return ByKind(kind, EIO);
  }
}
