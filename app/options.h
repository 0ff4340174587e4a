#ifndef KESTRAVO_APP_OPTIONS_H_
#define KESTRAVO_APP_OPTIONS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

/// What the command line asks for.
enum class Mode {
  kRotate,      // one rotation onto the welcome screen named by the first operand
  kCheck,       // --check [WELCOME]: what is wrong with the files, and what the next run does
  kCalendar,    // --calendar [YEAR]: the list each date of the year uses
  kPreview,     // --preview [N]: the screens the next N runs install
  kGallery,     // --gallery[=YEAR] DIR: the year's screens as pictures and a web page in DIR
  kHelp,        // the usage text on standard output
  kVersion,     // the version lines on standard output
  kUsageError,  // an unknown option or a missing option value; see `error`
};

struct Options {
  Mode mode = Mode::kRotate;
  bool quiet = false;  // nothing on standard output
  /// The -C directories in the order given; each relative one is entered from the one
  /// before, as make -C and git -C do.
  std::vector<std::string> directories;
  /// Index in argv of the first argument that is not an option (the welcome path), or
  /// argc when there is none.
  int first_operand = 1;
  /// kCheck: the welcome path to check too, when one is given.
  std::optional<std::string> welcome;
  /// kCalendar, kGallery: the year, 1 to 9999; 0 for this year.
  int year = 0;
  /// kGallery: the directory the pictures and the page go to (the first operand).
  std::string gallery_directory;
  /// kPreview: how many runs, 1 or more.
  std::size_t runs = 1;
  /// kUsageError: what was wrong, such as "unknown option '-x'".
  std::string error;
  /// The arguments after the options that the mode does not take (an option written
  /// after the welcome path, a second path), which the run tells of and leaves alone.
  std::vector<std::string> unused;
};

/// Reads the options in front of the welcome path. Parsing stops at the first argument
/// that does not start with "-" (or at "--", which is skipped), so everything from the
/// welcome path on is left alone. --help and --version end parsing where they stand.
/// --check, --calendar and --preview take their argument as "=VALUE" or as the first
/// argument after the options; --gallery its year only as "=YEAR", and its directory as
/// the first argument after the options. Only one of them may be given. Prints nothing.
Options ParseOptions(int argc, const char* const* argv);

#endif  // KESTRAVO_APP_OPTIONS_H_
