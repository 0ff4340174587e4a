// GNU's getopt_long rules, for the Windows build (see hosts/windows/include/getopt.h).
#include <getopt.h>

#include <cstring>

// Reads argv one option per call, returning the option's letter or value, '?' or ':' for one it
// refuses, and -1 at the end. The position lives between calls in optind and next_short, so only
// one scan can be under way; setting optind to 0 restarts it. Words starting with "--" go to
// LongOption, others are taken letter by letter, and an option's value is left in optarg.
char* optarg = nullptr;
int optind = 1;
int opterr = 1;
int optopt = 0;

namespace {

const char* next_short = nullptr;  // the rest of a cluster of short options, as in -qC

int Missing(const char* optstring) { return optstring[0] == ':' ? ':' : '?'; }

int LongOption(int argc, char* const argv[], const char* optstring, const option* longopts, int* longindex) {
  const char* text = argv[optind] + 2;
  ++optind;
  const char* equals = std::strchr(text, '=');
  const std::size_t length = equals != nullptr ? static_cast<std::size_t>(equals - text) : std::strlen(text);
  // An exact name wins; else a prefix that only one name has.
  int found = -1;
  bool ambiguous = false;
  for (int i = 0; longopts[i].name != nullptr; ++i) {
    if (std::strncmp(longopts[i].name, text, length) != 0) continue;
    if (std::strlen(longopts[i].name) == length) {
      found = i;
      ambiguous = false;
      break;
    }
    // With "quiet" and "query" declared, "--qu" fits both and is refused; the loop still goes on,
    // since a later exact name clears the mark.
    if (found >= 0) ambiguous = true;
    if (found < 0) found = i;
  }
  if (found < 0 || ambiguous) {
    optopt = 0;
    return '?';
  }
  const option& o = longopts[found];
  if (longindex != nullptr) *longindex = found;
  optarg = nullptr;
  if (o.has_arg == no_argument && equals != nullptr) {
    optopt = o.val;
    return '?';
  }
  // An optional argument counts only after "="; otherwise optarg stays null and the next word is
  // left for the following call.
  if (equals != nullptr) {
    optarg = const_cast<char*>(equals + 1);
  } else if (o.has_arg == required_argument) {
    if (optind >= argc) {
      optopt = o.val;
      return Missing(optstring);
    }
    optarg = argv[optind++];
  }
  if (o.flag != nullptr) {
    *o.flag = o.val;
    return 0;
  }
  return o.val;
}

}  // namespace

int getopt_long(int argc, char* const argv[], const char* optstring, const option* longopts, int* longindex) {
  if (optind == 0) {
    optind = 1;
    next_short = nullptr;
  }
  const char* letters = optstring;
  while (*letters == '+' || *letters == '-') ++letters;
  const char* reporting = letters;  // ":" first: a missing argument is ':'
  if (*letters == ':') ++letters;
  optarg = nullptr;
  if (next_short == nullptr || *next_short == '\0') {
    next_short = nullptr;
    if (optind >= argc) return -1;
    const char* arg = argv[optind];
    // The first argument that is not an option ends them all; "--" is skipped.
    if (arg[0] != '-' || arg[1] == '\0') return -1;
    if (std::strcmp(arg, "--") == 0) {
      ++optind;
      return -1;
    }
    // Passes the string with its leading ':' intact, because Missing looks there.
    if (arg[1] == '-') return LongOption(argc, argv, reporting, longopts, longindex);
    next_short = arg + 1;
    // Moved past the whole cluster at once, so in "-qC dir" optind already points at "dir" when C
    // needs its value.
    ++optind;
  }
  const char letter = *next_short++;
  // A ':' in optstring is a marker, so "-:" must not match it.
  const char* declared = letter != ':' ? std::strchr(letters, letter) : nullptr;
  if (declared == nullptr) {
    optopt = static_cast<unsigned char>(letter);
    return '?';
  }
  if (declared[1] == ':') {
    if (*next_short != '\0') {
      optarg = const_cast<char*>(next_short);  // -Cdir
    } else if (optind < argc) {
      optarg = argv[optind++];  // -C dir
    } else {
      optopt = static_cast<unsigned char>(letter);
      next_short = nullptr;
      return Missing(reporting);
    }
    next_short = nullptr;
  }
  return static_cast<unsigned char>(letter);
}
