#ifndef KESTRAVO_SUPPORT_CONSOLE_ATTRIBUTES_H_
#define KESTRAVO_SUPPORT_CONSOLE_ATTRIBUTES_H_

#include <cstdint>
#include <string_view>
#include <vector>

/// One step of showing console text on a console that takes no escape sequences (a
/// Windows console before virtual-terminal processing): text to write as it is, a text
/// attribute to set, or the screen to clear with the cursor going to the top left.
struct ConsoleStep {
  enum class Kind { kText, kAttribute, kClear };
  Kind kind;
  std::string_view text;       // kText: a view into the text that was split
  std::uint8_t attribute = 0;  // kAttribute: background * 16 + text colour, palette numbers
};

/// The attributes of a console that shows colours as text attributes: those at its first
/// write, to which SGR 0 goes back, and those in effect now.
struct ConsoleAttributes {
  bool known = false;
  std::uint8_t normal = 0x07;
  std::uint8_t current = 0x07;
};

/// Splits `text`, which may hold the console's own SGR sequences and a screen's art, into
/// steps. `*attribute` is the attribute in effect before the text and after it; SGR 0
/// sets `normal`. The sixteen palette colours are the console's own attribute values, so
/// each ANSI colour maps to exactly one of them. Bold and blink make the text colour and
/// the background bright, as on a PC; other sequences are dropped.
std::vector<ConsoleStep> SplitForConsoleAttributes(std::string_view text, std::uint8_t* attribute, std::uint8_t normal);

#endif  // KESTRAVO_SUPPORT_CONSOLE_ATTRIBUTES_H_
