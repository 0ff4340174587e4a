/*
 * Feeds command lines to ParseOptions and compares the Options that come back with the expected
 * ones. Most tests walk a table: each row goes through Parse, which builds an argv as main would
 * get it, and Label quotes the row's arguments so that a failure names the command line it came
 * from. The tables cover the options before the welcome path, the read-only modes, switches that
 * differ by host, and the gallery. The last test calls the parser twice in a fixed order, because
 * state left by the first call is what it looks for.
 */
#include "app/options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One command line and the Options it must give. In a row that expects kUsageError only mode and
// error are compared, so the other fields there are placeholders and claim nothing.
struct Case {
  std::vector<const char*> args;  // after the program name
  Mode mode;
  bool quiet;
  std::vector<std::string> directories;
  // An index into argv, where the program name is 0, so 1 means the first argument. With no
  // operand it equals argc: "--" alone makes argc 2 and expects 2, which RunKestravo reads as no
  // welcome path.
  int first_operand;
  std::string error;
};

// The arguments of a case, quoted, to name it in a failure.
std::string Label(const std::vector<const char*>& args) {
  std::string label;
  // For -q and W.ANS this gives " '-q' 'W.ANS'", and for no arguments an empty label. The quotes
  // keep an empty argument or one with a leading blank visible. The std::string comes first
  // because a literal and a char pointer cannot be added.
  for (const char* arg : args) label += std::string(" '") + arg + "'";
  return label;
}

// The argv array is gone when this returns, so Options must not point into the array itself; the
// argument strings are literals and stay valid.
Options Parse(const std::vector<const char*>& args) {
  std::vector<const char*> argv = {"kestravo"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The standard promises main a null at argv[argc], and a getopt-style parser may rely on it. The
  // null is not counted: -q and W.ANS make four elements and an argc of 3.
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(argv.size()) - 1, argv.data());
}

// The operand index shows how many arguments the options used up: in "-qC /bbs W.ANS" the
// directory is an argument of its own and the path is at 3, while "-C/bbs W.ANS" leaves it at 2.
TEST(OptionsTest, OptionsComeBeforeTheWelcomePath) {
  const Case cases[] = {
      // No options: the first argument is the welcome path, whatever follows it.
      {{}, Mode::kRotate, false, {}, 1, ""},
      {{"/bbs/WELCOME.ANS"}, Mode::kRotate, false, {}, 1, ""},
      {{"/bbs/WELCOME.ANS", "--help", "-x"}, Mode::kRotate, false, {}, 1, ""},
      {{""}, Mode::kRotate, false, {}, 1, ""},
      {{"-"}, Mode::kRotate, false, {}, 1, ""},
      // Each option, short and long.
      {{"-h"}, Mode::kHelp, false, {}, 2, ""},
      {{"--help"}, Mode::kHelp, false, {}, 2, ""},
      {{"-V"}, Mode::kVersion, false, {}, 2, ""},
      {{"--version"}, Mode::kVersion, false, {}, 2, ""},
      {{"-q", "W.ANS"}, Mode::kRotate, true, {}, 2, ""},
      {{"--quiet", "W.ANS"}, Mode::kRotate, true, {}, 2, ""},
      {{"-C", "/bbs", "W.ANS"}, Mode::kRotate, false, {"/bbs"}, 3, ""},
      {{"-C/bbs", "W.ANS"}, Mode::kRotate, false, {"/bbs"}, 2, ""},
      {{"--directory=/bbs", "W.ANS"}, Mode::kRotate, false, {"/bbs"}, 2, ""},
      {{"--directory", "/bbs", "W.ANS"}, Mode::kRotate, false, {"/bbs"}, 3, ""},
      {{"--dir=/bbs", "W.ANS"}, Mode::kRotate, false, {"/bbs"}, 2, ""},
      {{"-qC", "/bbs", "W.ANS"}, Mode::kRotate, true, {"/bbs"}, 3, ""},
      {{"-C", "/bbs", "-C", "screens", "W.ANS"}, Mode::kRotate, false, {"/bbs", "screens"}, 5, ""},
      // "--" ends the options: a welcome path may then start with "-".
      {{"--", "-WELCOME.ANS"}, Mode::kRotate, false, {}, 2, ""},
      {{"-q", "--", "--help"}, Mode::kRotate, true, {}, 3, ""},
      {{"--"}, Mode::kRotate, false, {}, 2, ""},
      // Help and version end parsing where they stand.
      {{"-q", "--help", "-x"}, Mode::kHelp, true, {}, 3, ""},
      {{"-V", "-h"}, Mode::kVersion, false, {}, 2, ""},
      // Usage errors.
      {{"-x"}, Mode::kUsageError, false, {}, 1, "unknown option '-x'"},
      {{"-qx", "W.ANS"}, Mode::kUsageError, false, {}, 1, "unknown option '-x'"},
      {{"--quiet", "-xq"}, Mode::kUsageError, false, {}, 1, "unknown option '-x'"},
      {{"--frobnicate=3", "W.ANS"}, Mode::kUsageError, false, {}, 1, "unknown option '--frobnicate'"},
      {{"-C"}, Mode::kUsageError, false, {}, 1, "option '-C' requires a directory"},
      {{"-qC"}, Mode::kUsageError, false, {}, 1, "option '-C' requires a directory"},
      {{"--directory"}, Mode::kUsageError, false, {}, 1, "option '--directory' requires a directory"},
      {{"--help=yes"}, Mode::kUsageError, false, {}, 1, "option '--help' takes no value"},
      {{"--quiet=1", "W.ANS"}, Mode::kUsageError, false, {}, 1, "option '--quiet' takes no value"},
  };
  for (const Case& c : cases) {
    const std::string label = Label(c.args);
    const Options options = Parse(c.args);
    // Compared as int so that a mismatch prints as two plain numbers.
    EXPECT_EQ(static_cast<int>(options.mode), static_cast<int>(c.mode)) << label;
    // Checked for good rows too, where it must be empty, so a mode that parses cannot carry a
    // leftover message.
    EXPECT_EQ(options.error, c.error) << label;
    if (c.mode == Mode::kUsageError) continue;
    EXPECT_EQ(options.quiet, c.quiet) << label;
    EXPECT_EQ(options.directories, c.directories) << label;
    EXPECT_EQ(options.first_operand, c.first_operand) << label;
  }
}

// The mode's argument may be joined with "=" or stand as the next argument, and both forms must
// give the same result.
TEST(OptionsTest, ReadOnlyModesTakeTheirArgumentAfterTheOptions) {
  struct ModeCase {
    std::vector<const char*> args;
    Mode mode;
    // Empty when the command line names no welcome path, which differs from a path that is an
    // empty string.
    std::optional<std::string> welcome;
    // 0 means that no year was given; it cannot clash with a real request because "--calendar 0"
    // is refused. RunCalendarMode then takes today's year.
    int year;
    // Stays 1 unless --preview gives a number, in the other modes as well. A number too large for
    // the type is held to SIZE_MAX, whereas the same digits after --calendar are an error.
    std::size_t runs;
    std::string error;
  };
  // clang-format off
  const ModeCase cases[] = {
      // --check [WELCOME]
      {{"--check"}, Mode::kCheck, std::nullopt, 0, 1, ""},
      {{"--check", "/bbs/W.ANS", "more"}, Mode::kCheck, "/bbs/W.ANS", 0, 1, ""},
      {{"--check=/bbs/W.ANS"}, Mode::kCheck, "/bbs/W.ANS", 0, 1, ""},
      {{"-q", "-C", "/bbs", "--check", "--", "-W.ANS"}, Mode::kCheck, "-W.ANS", 0, 1, ""},
      // --calendar [YEAR]
      {{"--calendar"}, Mode::kCalendar, std::nullopt, 0, 1, ""},
      {{"--calendar", "2024"}, Mode::kCalendar, std::nullopt, 2024, 1, ""},
      {{"--calendar=1"}, Mode::kCalendar, std::nullopt, 1, 1, ""},
      {{"--calendar", "09999"}, Mode::kCalendar, std::nullopt, 9999, 1, ""},
      {{"--cal", "1994"}, Mode::kCalendar, std::nullopt, 1994, 1, ""},
      {{"--calendar", "0"}, Mode::kUsageError, std::nullopt, 0, 1,
       "'0' is not a year from 1 to 9999 (option '--calendar')"},
      {{"--calendar", "10000"}, Mode::kUsageError, std::nullopt, 0, 1,
       "'10000' is not a year from 1 to 9999 (option '--calendar')"},
      {{"--calendar", "20x4"}, Mode::kUsageError, std::nullopt, 0, 1,
       "'20x4' is not a year from 1 to 9999 (option '--calendar')"},
      {{"--calendar="}, Mode::kUsageError, std::nullopt, 0, 1, "'' is not a year from 1 to 9999 (option '--calendar')"},
      {{"--calendar", "99999999999999999999999"}, Mode::kUsageError, std::nullopt, 0, 1,
       "'99999999999999999999999' is not a year from 1 to 9999 (option '--calendar')"},
      {{"--calendar", "-1"}, Mode::kUsageError, std::nullopt, 0, 1, "unknown option '-1'"},
      // --preview [N]
      {{"--preview"}, Mode::kPreview, std::nullopt, 0, 1, ""},
      {{"--preview", "3"}, Mode::kPreview, std::nullopt, 0, 3, ""},
      {{"--preview=12"}, Mode::kPreview, std::nullopt, 0, 12, ""},
      {{"--preview", "99999999999999999999999"}, Mode::kPreview, std::nullopt, 0, SIZE_MAX, ""},
      {{"--preview", "0"}, Mode::kUsageError, std::nullopt, 0, 1,
       "'0' is not a number of runs, 1 or more (option '--preview')"},
      {{"--preview", " 3"}, Mode::kUsageError, std::nullopt, 0, 1,
       "' 3' is not a number of runs, 1 or more (option '--preview')"},
      // One mode at a time; the same one twice is that mode.
      {{"--check", "--calendar"}, Mode::kUsageError, std::nullopt, 0, 1,
       "options '--check' and '--calendar' cannot be given together"},
      {{"--preview=2", "--preview"}, Mode::kPreview, std::nullopt, 0, 2, ""},
      // Help wins where it stands; an option after the mode's argument is ignored.
      {{"--check", "--help"}, Mode::kHelp, std::nullopt, 0, 1, ""},
      {{"--calendar", "2024", "--preview"}, Mode::kCalendar, std::nullopt, 2024, 1, ""},
      // Short letters that the long-only modes use inside are still unknown options.
      {{"-k"}, Mode::kUsageError, std::nullopt, 0, 1, "unknown option '-k'"},
  };
  // clang-format on
  for (const ModeCase& c : cases) {
    const std::string label = Label(c.args);
    const Options options = Parse(c.args);
    EXPECT_EQ(static_cast<int>(options.mode), static_cast<int>(c.mode)) << label;
    EXPECT_EQ(options.error, c.error) << label;
    if (c.mode == Mode::kUsageError) continue;
    EXPECT_EQ(options.welcome, c.welcome) << label;
    EXPECT_EQ(options.year, c.year) << label;
    EXPECT_EQ(options.runs, c.runs) << label;
  }
}

// "/q" is a Windows program's switch and a POSIX path: where the welcome path stands, it
// is an unknown option on Windows and the welcome path everywhere else. "/?" is the help
// on Windows.
TEST(OptionsTest, HostSwitchesWhereTheWelcomePathStands) {
#ifdef _WIN32
  // A constant instead of conditional code around the checks, so both branches below compile on
  // either host.
  constexpr bool kWindows = true;
#else
  constexpr bool kWindows = false;
#endif
  struct SwitchCase {
    std::vector<const char*> args;
    bool is_switch;  // on Windows
  };
  const SwitchCase cases[] = {
      // Switches: "/" and letters only.
      {{"/q", "W.ANS"}, true},
      {{"/H"}, true},
      {{"/help"}, true},
      {{"-q", "/V"}, true},
      {{"--check", "/q"}, true},
      // Paths: a dot, a further separator, a digit, "/" alone, or after "--".
      {{"/q.ans"}, false},
      {{"/bbs/W.ANS"}, false},
      {{"/q1"}, false},
      {{"/"}, false},
      {{"--", "/q"}, false},
  };
  for (const SwitchCase& c : cases) {
    const std::string label = Label(c.args);
    const Options options = Parse(c.args);
    // The argument that the error must name: the second when the first starts with "-" and another
    // follows, else the first. "-q /V" gives "/V", and "/q W.ANS" gives "/q".
    const std::string shown = c.args.size() > 1 && c.args[0][0] == '-' ? c.args[1] : c.args[0];
    if (kWindows && c.is_switch) {
      EXPECT_EQ(static_cast<int>(options.mode), static_cast<int>(Mode::kUsageError)) << label;
      EXPECT_EQ(options.error, "unknown option '" + shown + "'") << label;
    } else {
      // Only the absence of an error is asked here, since the modes differ: off Windows "--check
      // /q" is a check and "/q W.ANS" a rotation.
      EXPECT_NE(static_cast<int>(options.mode), static_cast<int>(Mode::kUsageError)) << label;
      EXPECT_EQ(options.error, "") << label;
    }
  }
  // Kept out of the table because on Windows it gives help, neither an unknown option nor a path.
  EXPECT_EQ(static_cast<int>(Parse({"/?"}).mode), static_cast<int>(kWindows ? Mode::kHelp : Mode::kRotate));
}

// The directory is required, so a bare number after --gallery has to be taken for it; only "=" can
// introduce a year.
TEST(OptionsTest, GalleryTakesItsYearAfterAnEqualsSignAndItsDirectoryAsTheOperand) {
  struct GalleryCase {
    std::vector<const char*> args;
    Mode mode;
    int year;
    std::string directory;
    std::string error;
  };
  // clang-format off
  const GalleryCase cases[] = {
      {{"--gallery", "www"}, Mode::kGallery, 0, "www", ""},
      {{"--gallery=1996", "/srv/www/screens"}, Mode::kGallery, 1996, "/srv/www/screens", ""},
      {{"-C", "/bbs", "--gallery=2026", "--", "-www"}, Mode::kGallery, 2026, "-www", ""},
      // A number after the option is the directory, not the year.
      {{"--gallery", "2026"}, Mode::kGallery, 0, "2026", ""},
      {{"--gallery"}, Mode::kUsageError, 0, "", "option '--gallery' requires a directory"},
      {{"--gallery=2026"}, Mode::kUsageError, 0, "", "option '--gallery' requires a directory"},
      {{"--gallery=0", "www"}, Mode::kUsageError, 0, "", "'0' is not a year from 1 to 9999 (option '--gallery')"},
      {{"--gallery=MMXXVI", "www"}, Mode::kUsageError, 0, "",
       "'MMXXVI' is not a year from 1 to 9999 (option '--gallery')"},
      {{"--gallery", "www", "--calendar"}, Mode::kGallery, 0, "www", ""},
      {{"--calendar", "--gallery", "www"}, Mode::kUsageError, 0, "",
       "options '--calendar' and '--gallery' cannot be given together"},
  };
  // clang-format on
  for (const GalleryCase& c : cases) {
    const std::string label = Label(c.args);
    const Options options = Parse(c.args);
    EXPECT_EQ(static_cast<int>(options.mode), static_cast<int>(c.mode)) << label;
    EXPECT_EQ(options.error, c.error) << label;
    // Unlike the loops above, this one does not skip usage errors: a refused command line must
    // leave the year 0 and the directory empty. "--gallery=2026" without a directory therefore
    // expects 0, not 2026.
    EXPECT_EQ(options.year, c.year) << label;
    EXPECT_EQ(options.gallery_directory, c.directory) << label;
  }
}

TEST(OptionsTest, ParsingAgainStartsAfresh) {
  // getopt_long keeps its place between calls; a second parse must not start where the
  // first one stopped.
  EXPECT_EQ(Parse({"-q", "-x"}).error, "unknown option '-x'");
  // Must follow the failed parse, which has already moved past its own -q. Resuming from there
  // would skip this -q too, and quiet would stay false.
  const Options again = Parse({"-q", "W.ANS"});
  EXPECT_EQ(static_cast<int>(again.mode), static_cast<int>(Mode::kRotate));
  EXPECT_TRUE(again.quiet);
  // W.ANS is argv[2], after the program name and -q.
  EXPECT_EQ(again.first_operand, 2);
}

}  // namespace
