#ifndef KESTRAVO_TESTS_NUMBERED_SCREENS_H_
#define KESTRAVO_TESTS_NUMBERED_SCREENS_H_

#include <string>

#include "tests/expected_output.h"

/// The screens of the tests that start many runs at once or kill them: S0.ANS, S1.ANS, ...
// Built a piece at a time: g++ 12 warns falsely (-Wrestrict) on "S" + std::to_string(i).
inline std::string ScreenName(int i) {
  std::string name = "S";
  name += std::to_string(i);
  name += ".ANS";
  return name;
}

/// A list of the first `entries` numbered screens, CR LF after each, with the marker on
/// entry `marked` (counted from 0; none when it is out of range).
inline std::string ListMarkedAt(int entries, int marked) {
  std::string list;
  for (int i = 0; i < entries; ++i) list += (i == marked ? kMarkerText : "") + ScreenName(i) + "\r\n";
  return list;
}

#endif  // KESTRAVO_TESTS_NUMBERED_SCREENS_H_
