#ifndef KESTRAVO_SUPPORT_CHECKED_IO_H_
#define KESTRAVO_SUPPORT_CHECKED_IO_H_

#include <cstdint>
#include <string>

#include "support/dos_error.h"
#include "support/file_system.h"

// Every checked file operation has a fixed location, shown in the failure report as
// "RRRR:OOOO": the file's role, then the operation. The numbers are part of what a sysop
// may look up from an old report, so they never change from build to build; a new
// operation gets a new number.
enum class FileRole : std::uint16_t {
  kNone = 0x0000,        // not a file: the memory ran out
  kScreenList = 0x0001,  // SCREENS.LST or the list the schedule chose
  kScreen = 0x0002,      // the screen file named by the list
  kWelcome = 0x0003,     // the welcome screen named on the command line
  kSchedule = 0x0004,    // SCREENS.PCK
  kDirectory = 0x0005,   // the current directory, which holds the lists and SCREENS.PCK
};

enum class FileOp : std::uint16_t {
  kNone = 0x0000,
  kOpenForReading = 0x0010,
  kRead = 0x0011,
  kCloseAfterReading = 0x0012,
  // As root: who may change the file decides whose rights the run has, and one that
  // others may change, or two users' files, are refused before anything is read.
  kTakeRights = 0x0013,
  // A file written under its own name: the welcome screen, or a list that is rewritten
  // in place (a device, a pipe, or a directory that takes no new file). The welcome
  // screen's new version is written beside it and renamed over it; its steps keep the
  // numbers they had when it was written in place.
  kOpenForWriting = 0x0020,  // create the new version, or open the file itself
  kWrite = 0x0021,
  kCloseAfterWriting = 0x0022,
  kSync = 0x0023,
  kRename = 0x0024,  // the new version renamed over the welcome screen
  // The list's new version, written beside it and renamed over it.
  kCreateReplacement = 0x0030,  // the new version beside the list, mode and owner copied
  kWriteReplacement = 0x0031,
  kSyncReplacement = 0x0032,
  kCloseReplacement = 0x0033,
  kRenameReplacement = 0x0034,  // the temporary file renamed over the list
  kSyncDirectory = 0x0035,
  kWaitForLock = 0x0036,       // another run kept the list locked for longer than a run may wait
  kReadInWrongMode = 0x0040,   // code 103 or 104
  kWriteInWrongMode = 0x0041,  // code 103 or 105
};

struct Location {
  FileRole role;
  FileOp op;
};

/// A checked file operation failed. Thrown by the file layer; only the run sequence
/// catches it, to end the run.
struct IoFailure {
  DosCode code;
  Location location;
  int host_error = 0;  // the host's error number, 0 when the host gave none
  std::string name;    // the file, as the program named it
  std::string reason;  // why, in words, where no host error number says it
};

/// Returns normally when `status` is ok; otherwise throws IoFailure for the file `name`,
/// so that a failed file operation never returns to its caller.
void CheckedIo(const IoStatus& status, Location location, const std::string& name);

/// Throws IoFailure with code 5 for the file `name`: the program itself refuses the
/// step, for `reason`.
[[noreturn]] void Refuse(Location location, const std::string& name, std::string reason);

/// The report line for a failure, "Runtime error 002 at 0002:0010." with its CR LF.
std::string RuntimeErrorReport(const IoFailure& failure);

// Every output words a failure with the functions below: the report, the diagnostics on
// standard error and the findings of the read-only modes alike.

/// "Runtime error 002 at 0002:0010": the report as a sentence quotes it, without its
/// full stop and line end.
std::string FailureText(const IoFailure& failure);

/// What a DOS code means, in a few words ("file not found"); "" for kOk.
const char* DosCodeMeaning(DosCode code);

/// Why an operation failed, in words: the host's reason for its error number ("No such
/// file or directory") where there is one, else the DOS code's meaning.
std::string FailureReason(const IoStatus& status);
/// The same for a failure that ended a run; the program's own reason comes first.
std::string FailureReason(const IoFailure& failure);

/// Why a directory takes no new version of a file from this process, given the host's
/// error number that the file system's ReplaceCheck reports.
std::string NewVersionRefusal(int host_error);

#endif  // KESTRAVO_SUPPORT_CHECKED_IO_H_
