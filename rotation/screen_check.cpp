// What a caller's terminal makes of a screen. BBS callers use 80-column terminals that
// speak ANSI and draw code page 437; art made for them moves the cursor with escape
// sequences as often as it draws, so a screen's width is where its characters land, not
// the length of its lines.
#include "rotation/screen_check.h"

#include <algorithm>

namespace {

constexpr int kTerminalWidth = 80;
constexpr char kEsc = 0x1B;

// The numbers of a CSI sequence's parameters; a missing one is 0.
std::vector<int> Parameters(std::string_view text) {
  std::vector<int> numbers{0};
  for (const char c : text) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 9999);
    }
  }
  return numbers;
}

int OrOne(int n) { return n == 0 ? 1 : n; }

// Bytes that a terminal acts on without drawing anything.
bool DrawsNothing(unsigned char c) { return c == 0x00 || c == 0x07; }

}  // namespace

ScreenWidth MeasureScreen(std::string_view text) {
  ScreenWidth widest;
  int column = 0;  // where the next character lands, from 0
  int saved = 0;
  std::size_t line = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == kEsc) {
      if (i + 1 < text.size() && text[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) ++end;
        if (end >= text.size()) break;
        const std::vector<int> p = Parameters(text.substr(i + 2, end - i - 2));
        switch (text[end]) {
          case 'C': column += OrOne(p[0]); break;
          case 'D': column = std::max(0, column - OrOne(p[0])); break;
          case 'G': column = OrOne(p[0]) - 1; break;
          case 'H':
          case 'f': column = p.size() > 1 ? OrOne(p[1]) - 1 : 0; break;
          case 'J': if (p[0] == 2) column = 0; break;  // ANSI.SYS homes the cursor
          case 's': saved = column; break;
          case 'u': column = saved; break;
          default: break;
        }
        i = end;
      } else {
        ++i;  // a two-byte escape moves nothing
      }
      continue;
    }
    switch (c) {
      case '\r': case '\f': column = 0; break;
      case '\n': ++line; break;
      case '\t': column = (column / 8 + 1) * 8; break;
      case '\b': column = std::max(0, column - 1); break;
      default:
        if (DrawsNothing(c)) break;
        ++column;
        if (column > widest.columns) widest = ScreenWidth{column, line};
    }
  }
  return widest;
}

bool IsUtf8Text(std::string_view text) {
  bool multibyte = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;   // no overlong forms
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;  // a byte that only code page 437 uses
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
      if (next < lo || next > hi) return false;
    }
    multibyte = true;
    i += length;
  }
  return multibyte;
}

std::vector<Finding> CheckScreen(const std::string& name, std::string_view text) {
  std::vector<Finding> out;
  const auto warn = [&](std::size_t line, std::string message) {
    out.push_back(Finding{name, line, Severity::kWarning, std::move(message), Verdict::kOther});
  };
  if (text.empty()) {
    warn(0, "the screen is empty before its first Ctrl-Z, so callers get a blank welcome screen; "
            "put the art in front of the Ctrl-Z or take the entry out of the list");
    return out;
  }
  std::size_t bare = 0, first_bare = 0, line = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    if (i == 0 || text[i - 1] != '\r') {
      if (bare++ == 0) first_bare = line;
    }
    ++line;
  }
  if (bare > 0) {
    warn(first_bare, std::to_string(bare) + (bare == 1 ? " line ends" : " lines end") +
                         " with LF alone (saved by a Unix editor): on a caller's terminal the next line then "
                         "starts under the end of the last one instead of at the left edge; save it with CR LF "
                         "line ends");
  }
  if (IsUtf8Text(text)) {
    warn(0, "the screen is saved as UTF-8, not as code page 437: callers' terminals draw each of its "
            "accented letters and line-drawing characters as two or three wrong ones; save it as CP437, "
            "for instance with iconv -f UTF-8 -t CP437");
  }
  const ScreenWidth width = MeasureScreen(text);
  if (width.columns > kTerminalWidth) {
    warn(width.line, "the screen is " + std::to_string(width.columns) +
                         " columns wide here (counting cursor moves); on a caller's 80-column terminal "
                         "the rest of the line wraps onto the next one; keep it within 80 columns");
  }
  return out;
}
