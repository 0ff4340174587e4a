// The command line: a few GNU-style options in front of the welcome path. getopt_long runs
// in "+" mode, so the first argument that is not an option ends the options and the
// arguments after the welcome path stay ignored, as they always were. Its own messages are
// turned off: they would go out before the console is set up and name the program by
// whatever argv[0] happens to be.
#include "app/options.h"

#include <getopt.h>

#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "inspect/calendar.h"
#include "support/host_command_line.h"

namespace {

constexpr char kShortOptions[] = "+:hVqC:";
// The long-only options get values past every byte, so that no short option letter that
// getopt_long reports as unknown can be taken for one of them.
constexpr int kCheck = 256;
constexpr int kCalendar = 257;
constexpr int kPreview = 258;
constexpr int kGallery = 259;
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"quiet", no_argument, nullptr, 'q'},
    {"directory", required_argument, nullptr, 'C'},
    {"check", optional_argument, nullptr, kCheck},
    {"calendar", optional_argument, nullptr, kCalendar},
    {"preview", optional_argument, nullptr, kPreview},
    {"gallery", optional_argument, nullptr, kGallery},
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

Mode ModeOf(int letter) {
  switch (letter) {
    case kCheck: return Mode::kCheck;
    case kCalendar: return Mode::kCalendar;
    case kGallery: return Mode::kGallery;
    default: return Mode::kPreview;
  }
}

// A whole decimal number, leading zeros allowed; nothing for any other text. A number too
// big for the type is held at its highest value.
std::optional<unsigned long long> ReadNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  unsigned long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned digit = static_cast<unsigned>(c - '0');
    constexpr auto kMax = std::numeric_limits<unsigned long long>::max();
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

Options UsageError(std::string error) {
  Options options;
  options.mode = Mode::kUsageError;
  options.error = std::move(error);
  return options;
}

// The mode option on the command line and its "=VALUE".
struct ModeOption {
  int letter = 0;                    // kCheck, kCalendar, kPreview or kGallery, when given
  std::optional<std::string> value;  // its "=VALUE"
};

// The message for an option written as `current` (the argument getopt_long has just
// finished with) that lacks its value.
std::string MissingValueText(const char* current) {
  return "option '" + (IsLong(current) ? AsWritten(current) : ShortOption(optopt)) + "' requires a directory";
}

// The message for an option written as `current` that getopt_long reports as '?': an
// unknown option, or a long option that takes no value given one (then optopt is that
// option's letter; an unknown letter can never be a known one).
std::string RefusedOptionText(const char* current) {
  if (optopt != 0 && LongName(optopt)[0] != '\0') {
    return "option '--" + std::string(LongName(optopt)) + "' takes no value";
  }
  return "unknown option '" + (optopt != 0 ? ShortOption(optopt) : AsWritten(current)) + "'";
}

// Reads the options in front of the first operand into `options` and `mode`, and sets
// options.first_operand. Returns true when the options decide the result on their own:
// --help or --version, or a usage error, which `options` then is.
bool ReadOptionList(int argc, const char* const* argv, Options& options, ModeOption& mode) {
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
        return true;
      case 'V':
        options.mode = Mode::kVersion;
        options.first_operand = optind;
        return true;
      case 'q': options.quiet = true; break;
      case 'C': options.directories.emplace_back(optarg); break;
      case kCheck:
      case kCalendar:
      case kPreview:
      case kGallery:
        if (mode.letter != 0 && mode.letter != c) {
          options = UsageError("options '--" + std::string(LongName(mode.letter)) + "' and '--" + LongName(c) +
                               "' cannot be given together");
          return true;
        }
        mode.letter = c;
        options.mode = ModeOf(c);
        if (optarg != nullptr) mode.value = optarg;
        break;
      case ':': options = UsageError(MissingValueText(current)); return true;
      default: options = UsageError(RefusedOptionText(current)); return true;
    }
  }
  options.first_operand = optind;
  return false;
}

// "/?" where the welcome path would stand, on a host whose programs take it for help;
// any other switch of that host there is an option this program does not have, not a
// welcome screen at the root of the drive. After "--" both are welcome paths. Returns
// true when the first operand is such a switch, and `options` is then the help or the
// usage error.
bool ReadHostSwitch(int argc, const char* const* argv, Options& options) {
  const int first = options.first_operand;
  if (first >= argc || std::strcmp(argv[first - 1], "--") == 0) return false;
  if (IsHostHelpRequest(argv[first])) {
    options.mode = Mode::kHelp;
    options.first_operand = first + 1;
    return true;
  }
  if (!IsHostSwitch(argv[first])) return false;
  options = UsageError("unknown option '" + std::string(argv[first]) + "'");
  return true;
}

// --calendar's or --gallery's year, when `value` gives one.
Options TakeYear(Options options, const std::optional<std::string>& value, int mode_letter) {
  if (!value) return options;
  const auto year = ReadNumber(*value);
  if (!year || *year < kFirstYear || *year > kLastYear) {
    return UsageError("'" + *value + "' is not a year from " + std::to_string(kFirstYear) + " to " +
                      std::to_string(kLastYear) + " (option '--" + LongName(mode_letter) + "')");
  }
  options.year = static_cast<int>(*year);
  return options;
}

// --preview's number of runs, when `value` gives one.
Options TakeRuns(Options options, const std::optional<std::string>& value) {
  if (!value) return options;
  const auto runs = ReadNumber(*value);
  if (!runs || *runs < 1) return UsageError("'" + *value + "' is not a number of runs, 1 or more (option '--preview')");
  options.runs = *runs > std::numeric_limits<std::size_t>::max() ? std::numeric_limits<std::size_t>::max()
                                                                 : static_cast<std::size_t>(*runs);
  return options;
}

// The mode's argument taken into `options`, or the usage error of one it cannot take.
Options TakeModeArgument(Options options, const ModeOption& mode) {
  switch (options.mode) {
    case Mode::kCheck: options.welcome = mode.value; return options;
    case Mode::kCalendar:
    case Mode::kGallery: return TakeYear(std::move(options), mode.value, mode.letter);
    default: return TakeRuns(std::move(options), mode.value);
  }
}

}  // namespace

Options ParseOptions(int argc, const char* const* argv) {
  Options options;
  ModeOption mode;
  if (ReadOptionList(argc, argv, options, mode)) return options;
  if (ReadHostSwitch(argc, argv, options)) return options;
  const int first = options.first_operand;
  // A rotation and the gallery take one operand; the other modes take one when no
  // "=VALUE" gave their argument.
  const bool takes_operand = mode.letter == 0 || options.mode == Mode::kGallery || !mode.value;
  for (int i = first + (takes_operand ? 1 : 0); i < argc; ++i) options.unused.emplace_back(argv[i]);
  if (mode.letter == 0) return options;

  // A mode's argument is its "=VALUE" or else the first operand; the gallery's operand is
  // its directory.
  if (options.mode == Mode::kGallery) {
    if (first >= argc) return UsageError("option '--gallery' requires a directory");
    options.gallery_directory = argv[first];
  } else if (!mode.value && first < argc) {
    mode.value = argv[first];
  }
  return TakeModeArgument(std::move(options), mode);
}
