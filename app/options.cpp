// The command line: a few GNU-style options in front of the welcome path. getopt_long runs
// in "+" mode, so the first argument that is not an option ends the options and the
// arguments after the welcome path stay ignored, as they always were. Its own messages are
// turned off: they would go out before the console is set up and name the program by
// whatever argv[0] happens to be.
#include "app/options.h"

#include <getopt.h>

#include <cstring>

namespace {

constexpr char kShortOptions[] = "+:hVqC:";
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"quiet", no_argument, nullptr, 'q'},
    {"directory", required_argument, nullptr, 'C'},
    {nullptr, 0, nullptr, 0},
};

// The option as it was written, without any "=value": "--frob=1" is "--frob".
std::string AsWritten(const char* arg) {
  const char* equals = std::strchr(arg, '=');
  return equals ? std::string(arg, equals) : std::string(arg);
}

bool IsLong(const char* arg) { return std::strncmp(arg, "--", 2) == 0; }

std::string ShortOption(int letter) { return std::string("-") + static_cast<char>(letter); }

const char* LongName(int letter) {
  for (const option& o : kLongOptions) {
    if (o.name != nullptr && o.val == letter) return o.name;
  }
  return "";
}

Options UsageError(std::string error) {
  Options options;
  options.mode = Mode::kUsageError;
  options.error = std::move(error);
  return options;
}

}  // namespace

Options ParseOptions(int argc, const char* const* argv) {
  Options options;
  // getopt_long keeps its place in globals; 0 makes glibc start afresh, so the parser can
  // be called more than once in a process.
  optind = 0;
  opterr = 0;
  // In "+" mode getopt_long never reorders argv, so casting away the const is safe.
  char* const* args = const_cast<char* const*>(argv);
  for (;;) {
    const int c = getopt_long(argc, args, kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    // The argument that getopt_long has just finished with.
    const char* current = argv[optind - 1];
    switch (c) {
      case 'h':
        options.mode = Mode::kHelp;
        options.first_operand = optind;
        return options;
      case 'V':
        options.mode = Mode::kVersion;
        options.first_operand = optind;
        return options;
      case 'q':
        options.quiet = true;
        break;
      case 'C':
        options.directories.emplace_back(optarg);
        break;
      case ':':
        return UsageError("option '" + (IsLong(current) ? AsWritten(current) : ShortOption(optopt)) +
                          "' requires a directory");
      default:
        // '?': an unknown option, or a long option that takes no value given one (then
        // optopt is that option's letter; an unknown letter can never be a known one).
        if (optopt != 0 && LongName(optopt)[0] != '\0') {
          return UsageError("option '--" + std::string(LongName(optopt)) + "' takes no value");
        }
        return UsageError("unknown option '" + (optopt != 0 ? ShortOption(optopt) : AsWritten(current)) + "'");
    }
  }
  options.first_operand = optind;
  return options;
}
