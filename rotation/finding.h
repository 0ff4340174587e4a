#ifndef KESTRAVO_ROTATION_FINDING_H_
#define KESTRAVO_ROTATION_FINDING_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/checked_io.h"
#include "support/console.h"

/// How bad a finding of the read-only checks is: an error is something a run gets wrong
/// (a failure, a screen that is never shown), a warning something callers may see wrongly,
/// a note what a run will do that the sysop may not expect.
enum class Severity { kError, kWarning, kNote };

/// The verdicts on a schedule line's dates, which the tests compare with a scan of the
/// dates runs take the line on; every other finding is kOther.
enum class Verdict { kOther, kMatchesNoDate, kMatchesOtherDates };

/// One thing a check found in one file, with what will happen and how to mend it.
struct Finding {
  std::string file;
  std::size_t line = 0;  // from 1; 0 when no one line is meant
  Severity severity = Severity::kWarning;
  std::string text;
  Verdict verdict = Verdict::kOther;
};

/// "1, 2 and 3", or "1, 2, 3, 4, 5 and 7 more": a mistake that repeats over a long list
/// is shown a few times, then counted.
std::string NumberList(const std::vector<std::size_t>& numbers);

/// "Runtime error 002 at 0002:0010": the report a run that fails so ends with.
std::string ReportOf(DosCode code, Location where);

/// The command that gives the text file `name` CR LF line ends and drops its empty lines,
/// before or after a run has written it back (the README gives the same one).
inline std::string CrLfRecipe(std::string_view name) {
  // Names in findings are quoted with VisibleOnTerminal, so that a finding keeps to one
  // line and cannot move the cursor.
  std::string word = VisibleOnTerminal(name);
  if (!word.empty() && word[0] == '-') word = "./" + word;  // not to be taken for an option
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789._/-+") == std::string::npos;
  if (!plain) {
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    word = quoted + "'";
  }
  return "sed -i -e 's/\\r$//' -e '/^$/d' -e 's/$/\\r/' " + word;
}

#endif  // KESTRAVO_ROTATION_FINDING_H_
