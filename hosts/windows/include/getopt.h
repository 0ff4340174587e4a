#ifndef KESTRAVO_HOSTS_WINDOWS_INCLUDE_GETOPT_H_
#define KESTRAVO_HOSTS_WINDOWS_INCLUDE_GETOPT_H_

// getopt_long for Windows, whose C libraries have none of GNU's (Visual Studio's has no
// getopt at all, MinGW-w64's is BSD's and reports some errors otherwise). The Windows
// build puts this directory first on the include path, so the options parser includes
// it as <getopt.h>; the names are kept apart from any C library's by the macros below.
// It follows GNU's rules for what the parser asks of it: a leading "+" stops at the first
// argument that is not an option, a leading ":" reports a missing argument as ':', long
// options may be shortened to any unambiguous prefix, and optind = 0 starts afresh.

#define option kestravo_option
#define optarg kestravo_optarg
#define optind kestravo_optind
#define opterr kestravo_opterr
#define optopt kestravo_optopt
#define getopt_long KestravoGetoptLong

struct option {
  const char* name;
  int has_arg;
  int* flag;
  int val;
};

constexpr int no_argument = 0;
constexpr int required_argument = 1;
constexpr int optional_argument = 2;

extern char* optarg;
extern int optind;
extern int opterr;  // messages are never written: only 0 is supported
extern int optopt;

int getopt_long(int argc, char* const argv[], const char* optstring, const option* longopts, int* longindex);

#endif  // KESTRAVO_HOSTS_WINDOWS_INCLUDE_GETOPT_H_
