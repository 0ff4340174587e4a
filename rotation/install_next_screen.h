#ifndef KESTRAVO_ROTATION_INSTALL_NEXT_SCREEN_H_
#define KESTRAVO_ROTATION_INSTALL_NEXT_SCREEN_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rotation/date_schedule.h"
#include "support/board_rights.h"
#include "support/clock.h"
#include "support/console.h"
#include "support/dos_name.h"
#include "support/file_system.h"
#include "support/local_date.h"

/// How a run ended that no failed file operation ended.
enum class RunEnd {
  kInstalled,         // the next screen is the welcome screen now
  kMissingList,       // "SCREENS.LST not in current directory": nothing changed
  kMissingParameter,  // "No parameter was passed": nothing changed
};

/// How far a run has come, filled in step by step, so that it also tells what a run did
/// that a failed file operation ended.
struct RunProgress {
  std::string list_name;    // the list chosen, once it is chosen, under its name on this disk
  IoStatus list_refusal;    // kMissingList: why the list cannot be opened
  std::string list_unfound;      // kMissingList: why no other spelling was taken, if one matched
  std::string schedule_name;     // the schedule's name on this disk; "" for none
  std::string schedule_unfound;  // why no other spelling of SCREENS.PCK was taken, if one matched
  bool rotated = false;     // the list has been written back with its marker moved
  std::size_t entry = 0;    // once rotated: the entry installed, from 1
  std::size_t list_length = 0;  // once rotated: the number of entries of the list
  std::string screen_name;  // once rotated: the screen file that entry names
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
/// InstallNextScreen once it has chosen that list. `named_lists` are the lists the
/// schedule names. The list is taken into `rights`, the run's decision of whose rights
/// it has, as it is opened.
void InstallFromList(FileSystem& fs, Console& console, Clock& clock, const std::string& list_name,
                     const std::vector<std::string>& named_lists, const std::string& welcome_path,
                     RunProgress& progress, BoardRights& rights);
/// The same with a decision of its own, from the current directory and the list.
void InstallFromList(FileSystem& fs, Console& console, Clock& clock, const std::string& list_name,
                     const std::vector<std::string>& named_lists, const std::string& welcome_path,
                     RunProgress& progress);

// Whether a run would write over one of the sysop's other files is decided by the files
// names lead to, never by the names: each name from a list or the schedule is reached as
// the run's own open reaches it (ReachAsDos: as written, then in another case, "\" as
// "/"), and the file found is compared with the file the welcome path leads to.

/// The file the welcome path leads to at the end of its links, looked up with the rights
/// of the user who started the run; or, for a welcome screen still to be made, the
/// directory it will be made in and its name there. Neither when its directory is missing.
struct WelcomeFile {
  std::optional<FileIdentity> file;
  std::optional<FileIdentity> directory;
  std::string name;
};
WelcomeFile FindWelcome(FileSystem& fs, const std::string& welcome_path);

/// Why the welcome screen may not be `welcome` (FindWelcome's), because it is the file of another
/// role in the run (the list `list_name`, SCREENS.LST, the schedule `schedule_name`, ""
/// for none found, or one of `named_lists`), or because, still to be made, it would be
/// the file runs find for one of them: "it is the screen list SCREENS.LST"; "" when none.
std::string WelcomeIsOwnFile(FileSystem& fs, const WelcomeFile& welcome, const std::string& list_name,
                             const std::vector<std::string>& named_lists,
                             const std::string& schedule_name = kScheduleName);

/// Why the welcome screen may not be `welcome`, because it is a screen that one of
/// `entries` (the lines of the list `list_name` being rotated) names, or one that
/// SCREENS.LST or one of `named_lists` names: "it is the screen that entry 2 of
/// XMAS.LST names"; "" when it is none. One look per entry.
std::string WelcomeIsScreen(FileSystem& fs, const WelcomeFile& welcome, const std::string& list_name,
                            const std::vector<std::string_view>& entries, const std::vector<std::string>& named_lists);

/// Why the list `list_name` that the schedule chose may not be rotated, because it is the
/// schedule `schedule_name` ("" for SCREENS.PCK as written) or a screen that SCREENS.LST
/// or one of `named_lists` names; "" when it is neither.
std::string ListIsNoList(FileSystem& fs, const std::string& list_name, const std::vector<std::string>& named_lists,
                         const std::string& schedule_name);

/// The entries of the list `name` (held in `text`), reached as a run reaches a list, or
/// none when it cannot be read: a list that is not the one being rotated is only looked
/// at, and must not make the run fail.
std::vector<std::string_view> EntriesIfReadable(FileSystem& fs, const std::string& name, std::string& text);

/// True when `a` and `b` are the same text but for the case of ASCII letters: file
/// names as DOS and BBS software compare them.
bool SameLetters(std::string_view a, std::string_view b);

/// The entry of `entries` (a list's lines as read) whose screen file is the file `path`
/// leads to (FindWelcome), or, for a file still to be made, the one that would find it
/// once made; from 1, 0 for none.
std::size_t ScreenEntryOf(FileSystem& fs, const std::string& path, const std::vector<std::string_view>& entries);
/// The same for `file`, reading directories through `cache`.
std::size_t ScreenEntryOf(FileSystem& fs, const WelcomeFile& file, const std::vector<std::string_view>& entries,
                          DosNameCache* cache);

#endif  // KESTRAVO_ROTATION_INSTALL_NEXT_SCREEN_H_
