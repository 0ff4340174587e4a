#ifndef KESTRAVO_SUPPORT_BOARD_RIGHTS_H_
#define KESTRAVO_SUPPORT_BOARD_RIGHTS_H_

#include <optional>
#include <string>

#include "support/checked_io.h"
#include "support/file_system.h"
#include "support/user_rights.h"

/// The one decision of whose rights a run has over the board's files (the lists, the
/// schedule, the screens, their new versions, the directories read to find a name), made
/// from the files that say what a run does: the current directory, SCREENS.PCK and the
/// list it rotates, each taken in as it is opened. An owner may always change a file's
/// mode, so an owner counts as someone who may change it. For a process that may act as
/// other users (root):
/// - files that one user other than root controls make the file system use that user's
///   rights (and groups) from then on;
/// - files that only root controls leave root's rights;
/// - a directory or file that a group or every user may write (sticky or not), or files
///   of two users, are refused with code 5 before anything of them is read.
/// For any other process nothing is decided and nothing changes.
class BoardRights {
 public:
  /// The file system must outlive the decision; it carries the rights decided.
  /// A decision that the file system already carries (an earlier rehearsal's) stands.
  explicit BoardRights(FileSystem& fs);

  /// Takes the current directory into the decision; throws IoFailure (code 5, the reason
  /// in words) when it is refused.
  void AdmitCurrentDirectory();
  /// Takes the file open as `handle` into the decision; throws IoFailure with code 5 at
  /// (`role`, kTakeRights) for `name` when it is refused.
  void Admit(int handle, FileRole role, const std::string& name);
  /// Why Admit would refuse the file open as `handle`, "" when it would not; decides
  /// nothing. For the check of a list that runs on other dates rotate.
  std::string RefusalOf(int handle);
  /// Why a mode that reads the board with one user's rights (the gallery) would not draw
  /// the screens of the list open as `handle` as its runs would: RefusalOf, or its runs
  /// read them as another user than this decision has; "" when neither.
  std::string RefusalToDraw(int handle);

 private:
  // Why `control` (of a directory when `directory`) is refused; "" when it is not, and
  // then `*user` is the user other than root who controls it, if one does.
  std::string Judge(const FileFacts& control, bool directory, std::optional<unsigned>* user);
  void Take(unsigned user, unsigned group, const char* what, Location where, const std::string& name);

  FileSystem& fs_;
  UserRights& rights_;
  const bool deciding_;
  std::optional<unsigned> user_;  // the board's user, once one is known
  std::string user_from_;         // what made that user the board's: "the current directory"
};

/// Why root should not trust the file `file` describes (run it, or take what it says as
/// root's): it is not root's, or users other than root may write it; "" when root may,
/// and on a host without owners.
std::string UntrustedByRoot(const FileFacts& file);

/// Why the file `name` leads to belongs to root while users other than root may change
/// it: its group or others may write it, or its directory lets them replace it; "" when
/// they may not, when it is not root's, or where it cannot tell.
std::string RootFileOthersMayWrite(FileSystem& fs, const std::string& name);

#endif  // KESTRAVO_SUPPORT_BOARD_RIGHTS_H_
