#ifndef KESTRAVO_ROTATION_REFUSALS_H_
#define KESTRAVO_ROTATION_REFUSALS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rotation/date_schedule.h"
#include "rotation/finding.h"
#include "support/checked_io.h"
#include "support/dos_name.h"
#include "support/file_system.h"

// What a run refuses to do, and how a run ends that installs nothing, named once: the run
// refuses and ends with these names, and the read-only modes say what runs do with them.

/// The texts of the usage messages, which end a run with status 0 and change nothing:
/// no list ("ERROR:  SCREENS.LST not in current directory", whichever list was chosen)
/// and no welcome path.
inline constexpr const char* kMissingListMessage = "SCREENS.LST not in current directory";
inline constexpr const char* kMissingParameterMessage = "No parameter was passed";

/// Where a run opens the list, and refuses one the schedule chose that is no list: 0001:0010.
inline constexpr Location kListOpen{FileRole::kScreenList, FileOp::kOpenForReading};

/// Opens the list `name` as a run opens it, by the walk and the link rule of its lock,
/// but for reading alone: for the modes that read a list to say what runs do with it.
/// Returns the handle, which the caller closes; throws the IoFailure a run ends with.
int OpenListAsRunsDo(FileSystem& fs, const std::string& name);
/// Where a run as root refuses a list whose owner does not decide it alone (BoardRights): 0001:0013.
inline constexpr Location kListRights{FileRole::kScreenList, FileOp::kTakeRights};
/// Where a run opens a screen, and refuses one that is a pipe or a device: 0002:0010.
inline constexpr Location kScreenOpen{FileRole::kScreen, FileOp::kOpenForReading};
/// Where a run writes the welcome screen, and refuses one that is another of its files:
/// 0003:0020.
inline constexpr Location kWelcomeOpen{FileRole::kWelcome, FileOp::kOpenForWriting};

/// "Runtime error 005 at 0003:0020": the report of a run that refuses at `where`, with
/// code 5 as Refuse and the file layer's refusal of a pipe or a device give it.
inline std::string RefusalReport(Location where) { return ReportOf(DosCode::kAccessDenied, where); }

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

/// What a run already knows of its list and its schedule when it judges the welcome
/// path; what it does not know is looked up by name.
struct KnownFiles {
  std::optional<FileIdentity> list;  // the file the list is open on (FileSystem::FactsOf)
  bool schedule_absent = false;      // no schedule, and SCREENS.PCK as written leads to no file
};

/// Why the welcome screen may not be `welcome` (FindWelcome's), because it is the file of another
/// role in the run (the list `list_name`, SCREENS.LST, the schedule `schedule_name`, ""
/// for none found, or one of `named_lists`), or because, still to be made, it would be
/// the file runs find for one of them: "it is the screen list SCREENS.LST"; "" when none.
std::string WelcomeIsOwnFile(FileSystem& fs, const WelcomeFile& welcome, const std::string& list_name,
                             const std::vector<std::string>& named_lists,
                             const std::string& schedule_name = kScheduleName, const KnownFiles& known = {});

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

/// The entry of `entries` (a list's lines as read) whose screen file is the file `path`
/// leads to (FindWelcome), or, for a file still to be made, the one that would find it
/// once made; from 1, 0 for none.
std::size_t ScreenEntryOf(FileSystem& fs, const std::string& path, const std::vector<std::string_view>& entries);
/// The same for `file`, reading directories through `cache`.
std::size_t ScreenEntryOf(FileSystem& fs, const WelcomeFile& file, const std::vector<std::string_view>& entries,
                          DosNameCache* cache);

#endif  // KESTRAVO_ROTATION_REFUSALS_H_
