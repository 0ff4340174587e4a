#ifndef KESTRAVO_TESTS_BUILT_PROGRAM_H_
#define KESTRAVO_TESTS_BUILT_PROGRAM_H_

// The one way the end-to-end tests start the program they were built with
// (KESTRAVO_BINARY).
#include <string>
#include <vector>

#include "tests/run_program.h"

/// Runs the built program in `dir`.
inline RunResult Kestravo(const ScratchDir& dir, const std::vector<std::string>& args, const RunOptions& options = {}) {
  return RunProgram(KESTRAVO_BINARY, args, dir.path(), options);
}

#endif  // KESTRAVO_TESTS_BUILT_PROGRAM_H_
