#ifndef KESTRAVO_APP_DIAGNOSTICS_H_
#define KESTRAVO_APP_DIAGNOSTICS_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/checked_io.h"
#include "support/console.h"

/// The one-line messages on standard error, "kestravo: ...", for the programs that run
/// kestravo and keep only its standard error and exit status (BBS event runners, cron,
/// systemd). Each message is written once, when the run ends.
class Diagnostics {
 public:
  /// `errors` is standard error's console. `joins_output` tells that standard error's
  /// lines land among standard output's lines (the same file, or both terminals) and that
  /// standard output is in use, so a failure that standard output reports already is
  /// repeated only when the message adds the host's reason.
  Diagnostics(Console& errors, bool joins_output) : errors_(errors), joins_output_(joins_output) {}
  /// The same, with `joins_output` asked only when a message could repeat standard
  /// output's (a run that fails nothing asks nothing of where its output goes).
  Diagnostics(Console& errors, std::function<bool()> joins_output)
      : errors_(errors), ask_joins_output_(std::move(joins_output)) {}

  /// A failed file operation: what failed, the file, the host's reason (or the DOS
  /// meaning of the code when the host gave none) and the report that ended the run:
  /// "kestravo: cannot open screen file 'NIGHT.ANS': No such file or directory (Runtime
  /// error 002 at 0002:0010)".
  void Failure(const IoFailure& failure);
  /// The list that FileExists refused; `refusal` is the reason it gave (no host error
  /// for none), worded as every other failure is; `why`, when not empty, why no file DOS
  /// would open for the name was taken instead.
  void MissingList(const std::string& list_name, const IoStatus& refusal, const std::string& why = "");
  /// A schedule whose lines end with LF alone, which the run read as one line, and the
  /// command that gives it CR LF line ends.
  void ScheduleHasLfLineEnds(const std::string& name);
  /// A file not found as DOS would find it (several matches, a drive letter), and why.
  void NotFoundAsDos(const std::string& name, const std::string& why);
  void MissingParameter();
  /// The arguments the command line gave that the run does not use (as an option after
  /// the welcome path): each named, and where options go.
  void UnusedArguments(const std::vector<std::string>& unused);
  /// A usage error on the command line, with the hint to --help on a second line.
  void UsageError(std::string_view error);
  /// Something this program cannot do, and why: "kestravo: option '--gallery' is not in
  /// this build: ...".
  void Unavailable(std::string_view what, std::string_view why);
  /// A -C directory that could not be entered, and the file system's reason.
  void CannotEnter(const std::string& directory, const IoStatus& refusal);
  /// A file of the run that another program held open, so that its new version could not
  /// take its place: "kestravo: 'C:\BBS\WELCOME.ANS' is held open by another program and
  /// cannot be replaced; it was rewritten in place". Written even on a run that succeeded.
  void RewrittenInPlace(const std::string& name);

 private:
  // Writes "kestravo: " `what`, then " 'name'" unless `name` is null, then ": " and the
  // reason unless it is empty, then " " and `tail` unless it is empty, and the line end.
  void Line(std::string_view what, const std::string* name, std::string_view reason, std::string_view tail);
  // False for a message that only repeats what standard output already shows.
  bool Worth(int host_error, bool has_reason = false) {
    if (host_error != 0 || has_reason) return true;
    if (!joins_output_) joins_output_ = ask_joins_output_ && ask_joins_output_();
    return !*joins_output_;
  }

  Console& errors_;
  std::optional<bool> joins_output_;
  std::function<bool()> ask_joins_output_;
};

#endif  // KESTRAVO_APP_DIAGNOSTICS_H_
