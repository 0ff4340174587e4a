// Whose rights a run as root has. Every file the board's files name is opened as the one
// user who may change them, so that whatever a list or a schedule names (root's own
// files, another board's), the run can do no more to it than that user could: a file
// that user writes never decides what root does. The decision is made here, once, from
// the facts the file layer gives of open descriptors; the file layer then carries it, so
// that no later step asks again from a file's owner.
#include "support/board_rights.h"

#include <cstdio>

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

BoardRights::BoardRights(FileSystem& fs) : fs_(fs), deciding_(fs.MayActAsOthers()) {
  unsigned user = 0;
  if (deciding_ && fs_.BoardUser(&user)) {
    user_ = user;
    user_from_ = "the board's other files";
  }
}

std::string BoardRights::Judge(const FileSystem::Control& control, bool directory, std::optional<unsigned>* user) {
  const std::string what = directory ? "the current directory" : "it";
  if ((control.mode & kOthersWrite) != 0) {
    return "every user may write " + what + " (mode " + Mode(control.mode) + "): " + kRunAsBoardUser;
  }
  if ((control.mode & kGroupWrites) != 0) {
    return "its group may write " + what + " (mode " + Mode(control.mode) + "): " + kRunAsBoardUser;
  }
  if (control.owner == kRoot) return "";
  if (user_ && *user_ != control.owner) {
    return what + " belongs to user " + fs_.NameOfUser(control.owner) + ", and " + user_from_ + " to user " +
           fs_.NameOfUser(*user_) + ": " + kRunAsBoardUser;
  }
  *user = control.owner;
  return "";
}

void BoardRights::Take(unsigned user, const char* what, Location where, const std::string& name) {
  if (user_) return;
  CheckedIo(fs_.UseRightsOf(user), where, name);
  user_ = user;
  user_from_ = what;
}

void BoardRights::AdmitCurrentDirectory() {
  if (!deciding_) return;
  const Location where{FileRole::kDirectory, FileOp::kTakeRights};
  FileSystem::Control control;
  CheckedIo(fs_.ControlOfCurrentDirectory(&control), where, ".");
  std::optional<unsigned> user;
  if (const std::string why = Judge(control, true, &user); !why.empty()) Refuse(where, ".", why);
  if (user) Take(*user, "the current directory", where, ".");
}

void BoardRights::Admit(int handle, FileRole role, const std::string& name) {
  if (!deciding_) return;
  const Location where{role, FileOp::kTakeRights};
  FileSystem::Control control;
  CheckedIo(fs_.ControlOf(handle, &control), where, name);
  std::optional<unsigned> user;
  if (const std::string why = Judge(control, false, &user); !why.empty()) Refuse(where, name, why);
  if (user) Take(*user, role == FileRole::kSchedule ? "SCREENS.PCK" : "the screen list", where, name);
}

std::string BoardRights::RefusalOf(int handle) {
  if (!deciding_) return "";
  FileSystem::Control control;
  if (!fs_.ControlOf(handle, &control).ok()) return "";
  std::optional<unsigned> user;
  return Judge(control, false, &user);
}
