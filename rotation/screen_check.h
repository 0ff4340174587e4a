#ifndef KESTRAVO_ROTATION_SCREEN_CHECK_H_
#define KESTRAVO_ROTATION_SCREEN_CHECK_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "rotation/finding.h"

/// How wide a screen comes out on a terminal: the furthest column a character is drawn
/// in (1 is the left edge) and the line, counted by line feeds from 1, where it is first
/// reached. Cursor moves of ANSI sequences (forward, back, to a column or a position,
/// save and restore, clear) move the column as on a terminal; other sequences draw nothing.
struct ScreenWidth {
  int columns = 0;
  std::size_t line = 0;
};
ScreenWidth MeasureScreen(std::string_view text);

/// True when `text` is valid UTF-8 holding at least one multi-byte character: a screen
/// saved as UTF-8, not as code page 437.
bool IsUtf8Text(std::string_view text);

/// Findings on what callers would see of the screen `name`, whose bytes up to its first
/// 0x1A are `text`: empty, LF-only line ends, UTF-8, wider than 80 columns.
std::vector<Finding> CheckScreen(const std::string& name, std::string_view text);

#endif  // KESTRAVO_ROTATION_SCREEN_CHECK_H_
