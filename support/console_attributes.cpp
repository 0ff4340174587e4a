// Escape sequences read back into console text attributes, for a Windows console that
// shows them as text. The console writes one kind of text everywhere (ANSI sequences), and
// only a console that cannot take them turns them into attribute changes here.
#include "support/console_attributes.h"

#include <algorithm>
#include <string>

namespace {

constexpr char kEscape = '\x1b';
constexpr char kShiftOut = '\x0e';
constexpr char kShiftIn = '\x0f';

// ANSI order is black, red, green, yellow, blue, magenta, cyan, white; the PC palette's is
// black, blue, green, cyan, red, magenta, brown, grey.
constexpr std::uint8_t kPaletteOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void ApplySgr(int code, std::uint8_t* attribute, std::uint8_t normal) {
  std::uint8_t text = *attribute & 0x0F;
  std::uint8_t background = *attribute >> 4;
  if (code == 0) {
    *attribute = normal;
    return;
  }
  if (code == 1) text |= 8;
  if (code == 22) text &= 7;
  if (code == 5) background |= 8;
  if (code == 25) background &= 7;
  if (code >= 30 && code <= 37) text = (text & 8) | kPaletteOfAnsi[code - 30];
  if (code == 39) text = normal & 0x0F;
  if (code >= 40 && code <= 47) background = (background & 8) | kPaletteOfAnsi[code - 40];
  if (code == 49) background = normal >> 4;
  if (code >= 90 && code <= 97) text = 8 | kPaletteOfAnsi[code - 90];
  if (code >= 100 && code <= 107) background = 8 | kPaletteOfAnsi[code - 100];
  *attribute = static_cast<std::uint8_t>(background << 4 | text);
}

// Applies each code of an SGR sequence's `parameters` in turn: codes apart by ';', an
// empty one 0, a '?' passed over, and one past 1000 taken for 1000, which sets nothing.
void ApplySgrParameters(std::string_view parameters, std::uint8_t* attribute, std::uint8_t normal) {
  std::size_t p = 0;
  do {
    const std::size_t semicolon = std::min(parameters.find(';', p), parameters.size());
    int code = 0;
    for (std::size_t k = p; k < semicolon; ++k) {
      if (parameters[k] >= '0' && parameters[k] <= '9') code = code * 10 + (parameters[k] - '0');
      if (code > 1000) code = 1000;
    }
    ApplySgr(code, attribute, normal);
    p = semicolon + 1;
  } while (p <= parameters.size());
}

// Where the parameters of a CSI sequence (digits, ';' and '?') that start at `from` end:
// at its final byte, or at the end of `text` for a sequence cut off.
std::size_t EndOfCsiParameters(std::string_view text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';' || text[end] == '?')) {
    ++end;
  }
  return end;
}

}  // namespace

std::vector<ConsoleStep> SplitForConsoleAttributes(std::string_view text, std::uint8_t* attribute,
                                                   std::uint8_t normal) {
  std::vector<ConsoleStep> steps;
  std::size_t start = 0;  // of the text not yet in a step
  std::size_t i = 0;
  const auto flush_text = [&](std::size_t end) {
    if (end > start) steps.push_back({ConsoleStep::Kind::kText, text.substr(start, end - start), 0});
  };
  while (i < text.size()) {
    // SO and SI switch a terminal's character set; a console would show them as glyphs.
    if (text[i] == kShiftOut || text[i] == kShiftIn) {
      flush_text(i);
      start = ++i;
      continue;
    }
    if (text[i] != kEscape) {
      ++i;
      continue;
    }
    flush_text(i);
    if (i + 1 < text.size() && text[i + 1] >= 0x20 && text[i + 1] <= 0x2F) {
      // ESC, intermediate bytes, a final byte: ESC ( B and its kind choose a character
      // set, which a console does not have. Dropped whole.
      std::size_t end = i + 1;
      while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x2F) ++end;
      start = i = std::min(end + 1, text.size());
      continue;
    }
    if (i + 1 >= text.size() || text[i + 1] != '[') {
      start = ++i;  // a lone ESC is dropped
      continue;
    }
    // CSI: parameters (digits and ';'), then one final byte.
    const std::size_t end = EndOfCsiParameters(text, i + 2);
    if (end >= text.size()) {  // cut off: dropped
      start = i = text.size();
      break;
    }
    const std::string_view parameters = text.substr(i + 2, end - i - 2);
    const char final_byte = text[end];
    if (final_byte == 'm') {
      ApplySgrParameters(parameters, attribute, normal);
      steps.push_back({ConsoleStep::Kind::kAttribute, {}, *attribute});
    } else if (final_byte == 'J' && parameters == "2") {
      steps.push_back({ConsoleStep::Kind::kClear, {}, 0});
    }
    // Anything else (cursor moves of a screen's art, "ESC[H" after a clear) is dropped:
    // the clear already puts the cursor in the top left.
    start = i = end + 1;
  }
  flush_text(text.size());
  return steps;
}
