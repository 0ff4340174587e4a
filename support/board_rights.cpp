// Whose rights a run as root has. Every file the board's files name is opened as the one
// user who may change them, so that whatever a list or a schedule names (root's own
// files, another board's), the run can do no more to it than that user could: a file
// that user writes never decides what root does. The decision is made here, once, from
// the facts the file layer gives of open descriptors; the file layer then carries it, so
// that no later step asks again from a file's owner.
#include "support/board_rights.h"

#include <cstdio>

#include "support/path_form.h"
#include "support/user_rights.h"

namespace {

// The end of every refusal's reason: what the sysop does instead.
constexpr char kRunAsBoardUser[] =
    "as root, a run takes the rights of the one user who controls the board's files; make "
    "them writable by that user alone, or run kestravo as the board's user (from that "
    "user's crontab, or with systemd's User=)";

constexpr unsigned kRoot = 0;
constexpr unsigned kGroupWrites = 0020, kOthersWrite = 0002;

std::string Mode(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

}  // namespace

BoardRights::BoardRights(FileSystem& fs) : fs_(fs), rights_(RightsOf(fs)), deciding_(rights_.MayActAsOthers()) {
  unsigned user = 0;
  if (deciding_ && rights_.BoardUser(&user)) {
    user_ = user;
    user_from_ = "the board's other files";
  }
}

std::string BoardRights::Judge(const FileFacts& control, bool directory, std::optional<unsigned>* user) {
  const std::string what = directory ? "the current directory" : "it";
  if ((control.mode & kOthersWrite) != 0) {
    return "every user may write " + what + " (mode " + Mode(control.mode) + "): " + kRunAsBoardUser;
  }
  if ((control.mode & kGroupWrites) != 0) {
    return "its group may write " + what + " (mode " + Mode(control.mode) + "): " + kRunAsBoardUser;
  }
  if (control.owner == kRoot) return "";
  if (user_ && *user_ != control.owner) {
    return what + " belongs to user " + rights_.NameOfUser(control.owner) + ", and " + user_from_ + " to user " +
           rights_.NameOfUser(*user_) + ": " + kRunAsBoardUser;
  }
  *user = control.owner;
  return "";
}

void BoardRights::Take(unsigned user, unsigned group, const char* what, Location where, const std::string& name) {
  if (user_) return;
  CheckedIo(rights_.UseRightsOf(user, group), where, name);
  user_ = user;
  user_from_ = what;
}

void BoardRights::AdmitCurrentDirectory() {
  if (!deciding_) return;
  const Location where{FileRole::kDirectory, FileOp::kTakeRights};
  FileFacts control;
  CheckedIo(fs_.Look(".", &control), where, ".");
  std::optional<unsigned> user;
  if (const std::string why = Judge(control, true, &user); !why.empty()) Refuse(where, ".", why);
  if (user) Take(*user, control.group, "the current directory", where, ".");
}

void BoardRights::Admit(int handle, FileRole role, const std::string& name) {
  if (!deciding_) return;
  const Location where{role, FileOp::kTakeRights};
  FileFacts control;
  CheckedIo(fs_.FactsOf(handle, &control), where, name);
  std::optional<unsigned> user;
  if (const std::string why = Judge(control, false, &user); !why.empty()) Refuse(where, name, why);
  if (user) Take(*user, control.group, role == FileRole::kSchedule ? "SCREENS.PCK" : "the screen list", where, name);
}

std::string BoardRights::RefusalOf(int handle) {
  if (!deciding_) return "";
  FileFacts control;
  if (!fs_.FactsOf(handle, &control).ok()) return "";
  std::optional<unsigned> user;
  return Judge(control, false, &user);
}

std::string BoardRights::RefusalToDraw(int handle) {
  if (!deciding_) return "";
  std::string why = RefusalOf(handle);
  FileFacts control;
  unsigned board_user = 0;
  const bool as_user = rights_.BoardUser(&board_user);
  if (why.empty() && fs_.FactsOf(handle, &control).ok() && control.owner != kRoot &&
      !(as_user && board_user == control.owner)) {
    why = "runs that rotate it read its screens as user " + rights_.NameOfUser(control.owner) +
          ", and the gallery reads the board as " + (as_user ? "user " + rights_.NameOfUser(board_user) : "root") +
          ": run the gallery as that user to draw them";
  }
  return why;
}

std::string UntrustedByRoot(const FileFacts& file) {
  if (!file.owned) return "";
  if (file.owner != kRoot) return "it does not belong to root";
  if ((file.mode & kOthersWrite) != 0) return "every user may write it";
  if ((file.mode & kGroupWrites) != 0) return "its group may write it";
  return "";
}

std::string RootFileOthersMayWrite(FileSystem& fs, const std::string& name) {
  FileFacts file, dir;
  if (!fs.Look(name, &file).ok() || !file.owned || file.owner != kRoot) return "";
  if (std::string why = UntrustedByRoot(file); !why.empty()) return why;
  // A directory others may write lets them rename another file over this one, unless
  // it is sticky and this one is root's.
  if (!fs.Look(DirectoryPart(name, HostPathForm()), &dir).ok()) return "";
  const bool sticky = (dir.mode & 01000) != 0;
  if (!sticky && (dir.owner != kRoot || (dir.mode & (kGroupWrites | kOthersWrite)) != 0)) {
    return dir.owner != kRoot ? "its directory belongs to another user" : "other users may write its directory";
  }
  return "";
}
