#ifndef KESTRAVO_TESTS_EXPECTED_OUTPUT_H_
#define KESTRAVO_TESTS_EXPECTED_OUTPUT_H_

// What the built program prints, line for line, for the end-to-end tests to compare with,
// and the one way they start it.
#include <string>
#include <vector>

#include "tests/run_program.h"

inline const std::string kMarkerText(1, '\x10');
inline const std::string kBanner = "\nKESTRAVO  welcome screen rotator\nVersion 2.00\n";
inline const std::string kMissingList =
    "\nERROR:  SCREENS.LST not in current directory\n\n        Consult the documentation\n";
inline const std::string kMissingParameter =
    "\nERROR:  No parameter was passed\n\n"
    "        Format:  KESTRAVO <parameter>\n"
    "        <parameter> := FULL PATH and FILENAME of BBS 'welcome screen'\n";

/// The lines of a rotation of a list that has its marker.
inline std::string Rotated(const std::string& list_name, const std::string& screen) {
  return "[  Reading             [" + list_name + "]\n"
         "[  Checking integrity  [PASS]\n"
         "[  Moving marker\n"
         "[  Moving screen       [" + screen + "]\n";
}

/// Runs the built program in `dir`.
inline RunResult Kestravo(const ScratchDir& dir, const std::vector<std::string>& args,
                          const RunOptions& options = {}) {
  return RunProgram(KESTRAVO_BINARY, args, dir.path(), options);
}

#endif  // KESTRAVO_TESTS_EXPECTED_OUTPUT_H_
