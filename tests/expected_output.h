#ifndef KESTRAVO_TESTS_EXPECTED_OUTPUT_H_
#define KESTRAVO_TESTS_EXPECTED_OUTPUT_H_

// What the program writes and prints, line for line, for the tests to compare with. The
// version is the build's own (KESTRAVO_VERSION, the project version in CMakeLists.txt).
#include <string>

/// The marker byte at the start of the entry shown last, as text to build lists with.
inline const std::string kMarkerText(1, '\x10');
inline const std::string kBanner = "\nKESTRAVO  welcome screen rotator\nVersion " KESTRAVO_VERSION "\n";
inline const std::string kMissingList =
    "\nERROR:  SCREENS.LST not in current directory\n\n        Consult the documentation\n";
inline const std::string kMissingParameter =
    "\nERROR:  No parameter was passed\n\n"
    "        Format:  KESTRAVO <parameter>\n"
    "        <parameter> := FULL PATH and FILENAME of BBS 'welcome screen'\n";

/// The lines of a rotation of a list that has its marker.
inline std::string Rotated(const std::string& list_name, const std::string& screen) {
  return "[  Reading             [" + list_name +
         "]\n"
         "[  Checking integrity  [PASS]\n"
         "[  Moving marker\n"
         "[  Moving screen       [" +
         screen + "]\n";
}

#endif  // KESTRAVO_TESTS_EXPECTED_OUTPUT_H_
