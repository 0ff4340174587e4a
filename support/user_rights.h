#ifndef KESTRAVO_SUPPORT_USER_RIGHTS_H_
#define KESTRAVO_SUPPORT_USER_RIGHTS_H_

#include <string>

#include "support/file_system.h"

/// Whose rights a file system's operations have. A process that may act for other users
/// (root on POSIX) decides once, at the start of a run, whose rights the board's files
/// are opened with (support/board_rights.h); from then on every operation is made with
/// those rights, save those inside a CallerRights, which have the rights the process
/// started with. A host without users (Windows) has none of this: RightsOf gives one
/// that never acts for others.
class UserRights {
 public:
  virtual ~UserRights() = default;

  /// True where this process may open other users' files as if it were them (root): only
  /// then is there a decision to make.
  virtual bool MayActAsOthers() = 0;
  /// From now on every operation is made with the rights of the user `user`, with `group`
  /// and that user's groups as a login of theirs has them; a user the system has no
  /// entry for gets `group` alone (the group of the files that made it the board's).
  virtual IoStatus UseRightsOf(unsigned user, unsigned group) = 0;
  /// The user `user` as the sysop knows it: "nobody (65534)".
  virtual std::string NameOfUser(unsigned user) = 0;
  /// While `caller` is true, operations have the rights the process started with; false
  /// goes back to the board's. Used through CallerRights.
  virtual void UseCallerRights(bool caller) = 0;
  virtual bool UsingCallerRights() const = 0;
  /// The user whose rights UseRightsOf gave the operations, if it was called.
  virtual bool BoardUser(unsigned* user) const = 0;
};

/// The rights behind `fs`: the host's own where it acts for users, else one that never
/// acts for others and changes nothing.
UserRights& RightsOf(FileSystem& fs);

/// For as long as it lives, the file system's operations have the rights of the user who
/// started the process, not the board's: for the welcome screen, which the command line
/// names, and which is written as that user, whoever controls the board.
class CallerRights {
 public:
  explicit CallerRights(FileSystem& fs) : rights_(RightsOf(fs)), was_(rights_.UsingCallerRights()) {
    rights_.UseCallerRights(true);
  }
  ~CallerRights() { rights_.UseCallerRights(was_); }
  CallerRights(const CallerRights&) = delete;
  CallerRights& operator=(const CallerRights&) = delete;

 private:
  UserRights& rights_;
  const bool was_;
};

#endif  // KESTRAVO_SUPPORT_USER_RIGHTS_H_
