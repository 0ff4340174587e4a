// The one rule for file errors: a failed operation ends the run with one report. The file
// layer throws IoFailure at the failing step; the run sequence catches it once, prints the
// report and exits with the code, so no caller ever tests for an error itself.
#include "support/checked_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

void CheckedIo(const IoStatus& status, Location location, const std::string& name) {
  if (!status.ok()) {
    throw IoFailure{status.code, location, status.host_error, name, status.reason != nullptr ? status.reason : ""};
  }
}

void Refuse(Location location, const std::string& name, std::string reason) {
  throw IoFailure{DosCode::kAccessDenied, location, 0, name, std::move(reason)};
}

std::string RuntimeErrorReport(const IoFailure& failure) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", static_cast<int>(failure.code),
                static_cast<unsigned>(failure.location.role), static_cast<unsigned>(failure.location.op));
  return text;
}

std::string FailureText(const IoFailure& failure) {
  std::string report = RuntimeErrorReport(failure);
  return report.substr(0, report.find('.'));
}

const char* DosCodeMeaning(DosCode code) {
  switch (code) {
    case DosCode::kFileNotFound: return "file not found";
    case DosCode::kPathNotFound: return "path not found";
    case DosCode::kTooManyOpenFiles: return "too many open files";
    case DosCode::kAccessDenied: return "access denied";
    case DosCode::kDiskReadError: return "disk read error";
    case DosCode::kDiskWriteError: return "disk write error";
    case DosCode::kFileNotOpen: return "file not open";
    case DosCode::kFileNotOpenForInput: return "file not open for input";
    case DosCode::kFileNotOpenForOutput: return "file not open for output";
    case DosCode::kHeapOverflow: return "out of memory";
    case DosCode::kOk: break;
  }
  return "";
}

std::string FailureReason(const IoStatus& status) {
  if (status.reason != nullptr) return status.reason;
  if (status.host_error != 0) return std::strerror(status.host_error);
  return DosCodeMeaning(status.code);
}

std::string FailureReason(const IoFailure& failure) {
  if (!failure.reason.empty()) return failure.reason;
  return FailureReason(IoStatus{failure.code, failure.host_error});
}

std::string NewVersionRefusal(int host_error) {
  // A sticky directory lets only a file's owner rename over it.
  if (host_error == EPERM) return "a sticky directory, and the file is another user's";
  return std::strerror(host_error);
}
