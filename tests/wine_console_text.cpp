/*
 * Copies the text byte by byte and decides at each LF, from the one or two bytes before it, what
 * line end to keep.
 */
#include "tests/wine_console_text.h"

#include <regex>

#include <gtest/gtest.h>

std::string AsPosixConsoleText(const std::string& text, const char* stream) {
  std::string out;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') {
      out += text[i];
      continue;
    }
    if (i == 0 || text[i - 1] != '\r') {
      out += '\n';
    } else if (i >= 2 && text[i - 2] == '\r') {
      ADD_FAILURE() << stream << ": a line ends in CR CR LF at byte " << i << ": "
                    << testing::PrintToString(text.substr(line_start, i + 1 - line_start));
      out += '\n';
    } else {
      // The pattern ends in the CR because `line` stops just before the LF.
      static const std::regex kReport("Runtime error [0-9]{3} at [0-9A-F]{4}:[0-9A-F]{4}\\.\r");
      const std::string line = text.substr(line_start, i - line_start);
      // The CR was copied on the previous pass, so it is taken back here.
      if (!std::regex_match(line, kReport)) out.pop_back();  // the CR
      out += '\n';
    }
    line_start = i + 1;
  }
  return out;
}
