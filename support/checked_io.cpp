// The one rule for file errors: a failed operation ends the run with one report. The file
// layer throws IoFailure at the failing step; the run sequence catches it once, prints the
// report and exits with the code, so no caller ever tests for an error itself.
#include "support/checked_io.h"

#include <utility>

#include <cstdio>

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
                static_cast<unsigned>(failure.location.role),
                static_cast<unsigned>(failure.location.op));
  return text;
}
