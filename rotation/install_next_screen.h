#ifndef KESTRAVO_ROTATION_INSTALL_NEXT_SCREEN_H_
#define KESTRAVO_ROTATION_INSTALL_NEXT_SCREEN_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "rotation/date_schedule.h"
#include "support/board_rights.h"
#include "support/clock.h"
#include "support/console.h"
#include "support/file_system.h"
#include "support/local_date.h"

/// How a run ended that no failed file operation ended.
enum class RunEnd {
  kInstalled,         // the next screen is the welcome screen now
  kMissingList,       // kMissingListMessage: nothing changed
  kMissingParameter,  // kMissingParameterMessage: nothing changed
};

/// How far a run has come, filled in step by step, so that it also tells what a run did
/// that a failed file operation ended.
struct RunProgress {
  std::string list_name;                // the list chosen, once it is chosen, under its name on this disk
  IoStatus list_refusal;                // kMissingList: why the list cannot be opened
  std::string list_unfound_reason;      // kMissingList: why no other spelling was taken, if one matched
  std::string schedule_name;            // the schedule's name on this disk; "" for none
  std::string schedule_unfound_reason;  // why no other spelling of SCREENS.PCK was taken, if one matched
  bool schedule_absent = false;         // no schedule, and SCREENS.PCK as written was seen to lead to no file
  bool schedule_lf_line_ends = false;   // the schedule was read as one line: its lines end with LF alone
  bool rotated = false;                 // the list has been written back with its marker moved
  std::size_t entry = 0;                // once rotated: the entry installed, from 1
  std::size_t list_length = 0;          // once rotated: the number of entries of the list
  std::string screen_name;              // once rotated: the screen file that entry names
  // The list or the welcome screen, each time it was rewritten in place because another
  // program held it open so that no new version could take its place.
  std::vector<std::string> rewritten_in_place;
};

/// One run, every step in order, as the rotation and every rehearsal of it make it:
/// chooses the list (SelectListFile), shows the usage message of a missing list or a
/// missing `welcome_path` (null or empty), refuses a list or a welcome path that is
/// another of the run's files, rotates the list under its lock and copies the newly
/// marked screen over the welcome screen. Writes the run's lines from the schedule's
/// on; a failed file operation, or a refusal, throws IoFailure. Its waits (for another
/// run's lock, for a file held open) read `clock` and pause with it.
RunEnd InstallNextScreen(FileSystem& fs, Console& console, const std::function<Date()>& today, Clock& clock,
                         const std::string* welcome_path, RunProgress& progress);

/// The steps of a run from the lock on, for the list `list_name`, which exists: as
/// InstallNextScreen once it has chosen that list, and as the check of a list rehearses
/// them. `named_lists` are the lists the schedule names. The list is taken into
/// `rights`, the run's decision of whose rights it has, as it is opened.
void InstallFromList(FileSystem& fs, Console& console, Clock& clock, const std::string& list_name,
                     const std::vector<std::string>& named_lists, const std::string& welcome_path,
                     RunProgress& progress, BoardRights& rights);
#endif  // KESTRAVO_ROTATION_INSTALL_NEXT_SCREEN_H_
