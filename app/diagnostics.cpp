// Diagnostics for the programs that run kestravo. Standard output keeps the progress lines
// and the "Runtime error" report exactly as sysops know them; standard error gets one line
// per failure that says in words what failed, on which file and why, in the form other
// command-line tools use, so an event log or a cron mail holds the reason.
#include "app/diagnostics.h"

#include "rotation/finding.h"
#include "support/host_command_line.h"

namespace {

const char* RoleName(FileRole role) {
  switch (role) {
    case FileRole::kScreenList: return "screen list";
    case FileRole::kScreen: return "screen file";
    case FileRole::kWelcome: return "welcome screen";
    case FileRole::kSchedule: return "date schedule";
    case FileRole::kDirectory: return "board directory";
    case FileRole::kNone: break;
  }
  return "file";
}

// What the failed step was doing, in words, for the file's role: "cannot open screen file".
std::string FailedStep(Location location) {
  const std::string role = RoleName(location.role);
  switch (location.op) {
    case FileOp::kOpenForReading: return "cannot open " + role;
    case FileOp::kRead: return "cannot read " + role;
    case FileOp::kCloseAfterReading: return "cannot close " + role;
    case FileOp::kTakeRights: return "will not run as root on " + role;
    case FileOp::kOpenForWriting: return "cannot create " + role;
    case FileOp::kWrite: return "cannot write " + role;
    case FileOp::kCloseAfterWriting: return "cannot finish writing " + role;
    case FileOp::kSync: return "cannot flush to disk " + role;
    case FileOp::kRename: return "cannot put the new version in place of " + role;
    case FileOp::kCreateReplacement: return "cannot rewrite " + role;
    case FileOp::kWriteReplacement: return "cannot write the new " + role;
    case FileOp::kSyncReplacement: return "cannot flush to disk the new " + role;
    case FileOp::kCloseReplacement: return "cannot close the new " + role;
    case FileOp::kRenameReplacement: return "cannot put the new version in place of " + role;
    case FileOp::kSyncDirectory: return "cannot flush to disk the directory of " + role;
    case FileOp::kWaitForLock: return "gave up waiting for another run to unlock " + role;
    case FileOp::kReadInWrongMode: return "cannot read " + role;
    case FileOp::kWriteInWrongMode: return "cannot write " + role;
    case FileOp::kNone: break;
  }
  return "cannot use " + role;
}

// "(Runtime error 002 at 0002:0010)", the report on standard output as a tail.
std::string ReportTail(const IoFailure& failure) {
  std::string tail(1, '(');
  tail += FailureText(failure);
  tail += ')';
  return tail;
}

}  // namespace

void Diagnostics::Line(std::string_view what, const std::string* name, std::string_view reason, std::string_view tail) {
  errors_.Write("kestravo: ");
  errors_.Write(what);
  if (name != nullptr) {
    errors_.Write(" '");
    errors_.WriteName(*name);
    errors_.Write("'");
  }
  if (!reason.empty()) {
    errors_.Write(": ");
    errors_.Write(reason);
  }
  if (!tail.empty()) {
    errors_.Write(" ");
    errors_.Write(tail);
  }
  errors_.EndLine();
}

void Diagnostics::Failure(const IoFailure& failure) {
  if (!Worth(failure.host_error, !failure.reason.empty())) return;
  const std::string reason = FailureReason(failure);
  if (failure.location.role == FileRole::kNone) {
    Line(reason, nullptr, "", ReportTail(failure));  // not a file: the memory ran out
    return;
  }
  Line(FailedStep(failure.location), &failure.name, reason, ReportTail(failure));
}

void Diagnostics::MissingList(const std::string& list_name, const IoStatus& refusal, const std::string& why) {
  if (!Worth(refusal.host_error, !why.empty())) return;
  if (list_name.empty()) {
    Line("the date schedule chose a screen list with no name", nullptr, "", "");
    return;
  }
  Line("cannot open screen list", &list_name,
       !why.empty()              ? why
       : refusal.host_error != 0 ? FailureReason(refusal)
                                 : "not found",
       "");
}

void Diagnostics::NotFoundAsDos(const std::string& name, const std::string& why) {
  Line("cannot find", &name, why, "");
}

void Diagnostics::MissingParameter() {
  if (!Worth(0)) return;
  Line("no parameter was passed: give the full path and file name of the BBS welcome screen", nullptr, "", "");
}

void Diagnostics::ScheduleHasLfLineEnds(const std::string& name) {
  Line("date schedule", &name,
       "its lines end with LF alone (saved by a Unix editor), so the run read it as one line and only the "
       "first line's dates could choose a list; give it CR LF line ends: " +
           CrLfRecipe(name),
       "");
}

void Diagnostics::UnusedArguments(const std::vector<std::string>& unused) {
  if (unused.empty()) return;
  errors_.Write(unused.size() == 1 ? "kestravo: an argument is not used:" : "kestravo: arguments are not used:");
  for (const std::string& argument : unused) {
    errors_.Write(" '");
    errors_.WriteName(argument);
    errors_.Write("'");
  }
  errors_.Write(" (options go before the welcome path)");
  errors_.EndLine();
}

void Diagnostics::UsageError(std::string_view error) {
  errors_.Write("kestravo: ");
  errors_.WriteName(error);  // it quotes what was typed
  errors_.EndLine();
  // The host's own way too, where it has one: a Windows sysop types "/?".
  const char* host_help = HostHelpSwitch();
  errors_.Write(host_help != nullptr ? "Try 'kestravo --help' or 'kestravo " + std::string(host_help) + "'."
                                     : std::string("Try 'kestravo --help'."));
  errors_.EndLine();
}

void Diagnostics::Unavailable(std::string_view what, std::string_view why) { Line(what, nullptr, why, ""); }

void Diagnostics::CannotEnter(const std::string& directory, const IoStatus& refusal) {
  Line("cannot change to directory", &directory, FailureReason(refusal), "");
}

void Diagnostics::RewrittenInPlace(const std::string& name) {
  errors_.Write("kestravo: '");
  errors_.WriteName(name);
  errors_.Write("' is held open by another program and cannot be replaced; it was rewritten in place");
  errors_.EndLine();
}
