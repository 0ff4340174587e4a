#include "app/options.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Case {
  std::vector<const char*> args;  // after the program name
  Mode mode;
  bool quiet;
  std::vector<std::string> directories;
  int first_operand;
  std::string error;
};

Options Parse(const std::vector<const char*>& args) {
  std::vector<const char*> argv = {"kestravo"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(argv.size()) - 1, argv.data());
}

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
    std::string label;
    for (const char* arg : c.args) label += std::string(" '") + arg + "'";
    const Options options = Parse(c.args);
    EXPECT_EQ(static_cast<int>(options.mode), static_cast<int>(c.mode)) << label;
    EXPECT_EQ(options.error, c.error) << label;
    if (c.mode == Mode::kUsageError) continue;
    EXPECT_EQ(options.quiet, c.quiet) << label;
    EXPECT_EQ(options.directories, c.directories) << label;
    EXPECT_EQ(options.first_operand, c.first_operand) << label;
  }
}

TEST(OptionsTest, ParsingAgainStartsAfresh) {
  // getopt_long keeps its place between calls; a second parse must not start where the
  // first one stopped.
  EXPECT_EQ(Parse({"-q", "-x"}).error, "unknown option '-x'");
  const Options again = Parse({"-q", "W.ANS"});
  EXPECT_EQ(static_cast<int>(again.mode), static_cast<int>(Mode::kRotate));
  EXPECT_TRUE(again.quiet);
  EXPECT_EQ(again.first_operand, 2);
}

}  // namespace
