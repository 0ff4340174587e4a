#ifndef KESTRAVO_TESTS_RUN_PROGRAM_H_
#define KESTRAVO_TESTS_RUN_PROGRAM_H_

#include <string>
#include <vector>

#include "tests/scratch_dir.h"

/// How the built program is started for an end-to-end test.
struct RunOptions {
  bool close_stdout = false;       // start with descriptor 1 closed
  bool close_all_standard = false;  // start with descriptors 0 to 2 closed
  bool reader_gone = false;        // standard output is a pipe nobody reads
  bool as_unprivileged = false;    // when run as root, run as "nobody" instead
  long memory_limit = 0;           // address space limit in bytes, 0 for none
};

struct RunResult {
  std::string output;  // standard output, as bytes
  int status = -1;     // exit status, or 128 + signal when killed by one
};

/// Runs `program` with `args` in directory `dir`, standard input from /dev/null, and
/// waits for it (at most 30 seconds, after which it is killed).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options = {});

#endif  // KESTRAVO_TESTS_RUN_PROGRAM_H_
