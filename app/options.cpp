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
    case kCheck:
      return Mode::kCheck;
    case kCalendar:
      return Mode::kCalendar;
    case kGallery:
      return Mode::kGallery;
    default:
      return Mode::kPreview;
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

}  // namespace

Options ParseOptions(int argc, const char* const* argv) {
  Options options;
  int mode_letter = 0;               // kCheck, kCalendar or kPreview, when given
  std::optional<std::string> value;  // its "=VALUE"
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
      case kCheck:
      case kCalendar:
      case kPreview:
      case kGallery:
        if (mode_letter != 0 && mode_letter != c) {
          return UsageError("options '--" + std::string(LongName(mode_letter)) + "' and '--" + LongName(c) +
                            "' cannot be given together");
        }
        mode_letter = c;
        options.mode = ModeOf(c);
        if (optarg != nullptr) value = optarg;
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
  // "/?" where the welcome path would stand, on a host whose programs take it for help;
  // any other switch of that host there is an option this program does not have, not a
  // welcome screen at the root of the drive. After "--" both are welcome paths.
  if (optind < argc && std::strcmp(argv[optind - 1], "--") != 0) {
    if (IsHostHelpRequest(argv[optind])) {
      options.mode = Mode::kHelp;
      options.first_operand = optind + 1;
      return options;
    }
    if (IsHostSwitch(argv[optind])) return UsageError("unknown option '" + std::string(argv[optind]) + "'");
  }
  // A rotation and the gallery take one operand; the other modes take one when no
  // "=VALUE" gave their argument.
  const bool takes_operand = mode_letter == 0 || options.mode == Mode::kGallery || !value;
  for (int i = optind + (takes_operand ? 1 : 0); i < argc; ++i) options.unused.emplace_back(argv[i]);
  if (mode_letter == 0) return options;

  // A mode's argument is its "=VALUE" or else the first operand; the gallery's operand is
  // its directory.
  if (options.mode == Mode::kGallery) {
    if (optind >= argc) return UsageError("option '--gallery' requires a directory");
    options.gallery_directory = argv[optind];
  } else if (!value && optind < argc) {
    value = argv[optind];
  }
  switch (options.mode) {
    case Mode::kCheck:
      options.welcome = value;
      break;
    case Mode::kCalendar:
    case Mode::kGallery:
      if (value) {
        const auto year = ReadNumber(*value);
        if (!year || *year < kFirstYear || *year > kLastYear) {
          return UsageError("'" + *value + "' is not a year from " + std::to_string(kFirstYear) + " to " +
                            std::to_string(kLastYear) + " (option '--" + LongName(mode_letter) + "')");
        }
        options.year = static_cast<int>(*year);
      }
      break;
    default:
      if (value) {
        const auto runs = ReadNumber(*value);
        if (!runs || *runs < 1) return UsageError("'" + *value + "' is not a number of runs, 1 or more (option '--preview')");
        options.runs = *runs > std::numeric_limits<std::size_t>::max() ? std::numeric_limits<std::size_t>::max()
                                                                       : static_cast<std::size_t>(*runs);
      }
      break;
  }
  return options;
}
