#ifndef KESTRAVO_INSPECT_SCREEN_CHECK_H_
#define KESTRAVO_INSPECT_SCREEN_CHECK_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "rotation/finding.h"
#include "support/cp437.h"

/// The cursor moves and tabs of a screen that go past the right edge of a caller's
/// 80-column terminal, which stops them at column 80: how many of each, and the first
/// one's line (counted by line feeds from 1; 0 when there is none), the column it goes
/// to (1 is the left edge) and whether it is a tab.
struct EdgeOverrun {
  std::size_t moves = 0, tabs = 0;
  std::size_t line = 0;
  int column = 0;
  bool tab = false;

  std::size_t Total() const { return moves + tabs; }
};

/// True when `text` is valid UTF-8 holding at least one multi-byte character: a screen
/// saved as UTF-8, not as code page 437.
bool IsUtf8Text(std::string_view text);

/// What callers would see of a screen, found from its bytes given in pieces of any size,
/// so that a screen of any length is checked in bounded memory: empty, LF-only line
/// ends, UTF-8, cursor moves past the right edge of an 80-column terminal.
class ScreenScan {
 public:
  /// The next bytes of the screen, in order.
  void Add(std::string_view piece);
  /// Findings on the screen `name`, from all the bytes added.
  std::vector<Finding> Findings(const std::string& name) const;

  /// The cursor moves and tabs past the right edge among all the bytes added.
  const EdgeOverrun& Overrun() const { return overrun_; }
  /// The line where an ANSI sequence first turns blinking on (SGR 5 or 6), 0 when none.
  std::size_t BlinkLine() const { return blink_line_; }
  /// IsUtf8Text of all the bytes added.
  bool Utf8() const { return utf8_.WellFormed() && utf8_.Multibyte(); }

 private:
  void Measure(unsigned char c);
  void MoveTo(int column, bool tab);

  std::size_t size_ = 0;
  // Line ends.
  char last_ = 0;
  std::size_t bare_ = 0, first_bare_ = 0, line_ = 1;
  Utf8Scan utf8_;
  // The cursor on an 80-column terminal (its column from 0, and whether a character
  // drawn in the last column waits for the next one to wrap), and an escape sequence
  // under way.
  enum class Escape { kNone, kEsc, kCsi };
  Escape escape_ = Escape::kNone;
  std::vector<int> parameters_;
  int column_ = 0, saved_ = 0;
  bool wrap_pending_ = false;
  EdgeOverrun overrun_;
  std::size_t blink_line_ = 0;
};

/// Findings on what callers would see of the screen `name`, whose bytes up to its first
/// 0x1A are `text`: ScreenScan over the whole text at once.
std::vector<Finding> CheckScreen(const std::string& name, std::string_view text);

#endif  // KESTRAVO_INSPECT_SCREEN_CHECK_H_
