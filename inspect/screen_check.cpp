// What a caller's terminal makes of a screen. BBS callers use 80-column terminals that
// speak ANSI and draw code page 437. Art made for them fills rows to the last column and
// leaves out the line end there, since the terminal's wrap starts the next row; what
// moves the art from where it was drawn is a cursor move or a tab that would go past
// the last column, where the terminal stops it.
#include "inspect/screen_check.h"

#include <algorithm>

namespace {

constexpr int kTerminalWidth = 80;
constexpr int kTabWidth = 8;
constexpr char kEsc = 0x1B;

int OrOne(int n) { return n == 0 ? 1 : n; }

// Bytes that a terminal acts on without drawing anything.
bool DrawsNothing(unsigned char c) { return c == 0x00 || c == 0x07; }

// Whether the parameters of an SGR sequence turn blinking on (5, or 6 for fast), which
// the numbers of an extended colour (38;5;N, 38;2;R;G;B and the same after 48) are not.
bool SetsBlink(const std::vector<int>& parameters) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const int n = parameters[i];
    if ((n == 38 || n == 48) && i + 1 < parameters.size()) {
      i += parameters[i + 1] == 5 ? 2 : parameters[i + 1] == 2 ? 4 : 1;
    } else if (n == 5 || n == 6) {
      return true;
    }
  }
  return false;
}

}  // namespace

// A cursor move or a tab to `column` (from 0), which the terminal stops at its last one.
void ScreenScan::MoveTo(int column, bool tab) {
  wrap_pending_ = false;
  column_ = std::max(0, column);
  if (column_ < kTerminalWidth) return;
  if (overrun_.Total() == 0) {
    overrun_.line = line_;
    overrun_.column = column_ + 1;
    overrun_.tab = tab;
  }
  ++(tab ? overrun_.tabs : overrun_.moves);
  column_ = kTerminalWidth - 1;
}

void ScreenScan::Measure(unsigned char c) {
  switch (escape_) {
    case Escape::kEsc:
      if (c == '[') {
        escape_ = Escape::kCsi;
        parameters_.assign(1, 0);
      } else {
        escape_ = Escape::kNone;  // a two-byte escape moves nothing
      }
      return;
    case Escape::kCsi: {
      if (c == ';') {
        parameters_.push_back(0);
      } else if (c >= '0' && c <= '9') {
        parameters_.back() = std::min(parameters_.back() * 10 + (c - '0'), 9999);
      }
      if (!(c >= 0x40 && c <= 0x7E)) return;
      escape_ = Escape::kNone;
      const std::vector<int>& p = parameters_;
      switch (c) {
        case 'A':
        case 'B': MoveTo(column_, false); break;  // up or down, in the same column
        case 'C': MoveTo(column_ + OrOne(p[0]), false); break;
        case 'D': MoveTo(column_ - OrOne(p[0]), false); break;
        case 'G': MoveTo(OrOne(p[0]) - 1, false); break;
        case 'H':
        case 'f': MoveTo(p.size() > 1 ? OrOne(p[1]) - 1 : 0, false); break;
        case 'J':
          if (p[0] == 2) MoveTo(0, false);
          break;  // ANSI.SYS homes the cursor
        case 's': saved_ = column_; break;
        case 'u': MoveTo(saved_, false); break;
        case 'm':
          if (blink_line_ == 0 && SetsBlink(p)) blink_line_ = line_;
          break;
        default: break;
      }
      return;
    }
    case Escape::kNone: break;
  }
  switch (c) {
    case kEsc: escape_ = Escape::kEsc; break;
    case '\r':
    case '\f': MoveTo(0, false); break;
    case '\n': MoveTo(column_, false); break;  // down a row, in the same column
    case '\t': MoveTo((column_ / kTabWidth + 1) * kTabWidth, true); break;
    case '\b': MoveTo(column_ - 1, false); break;
    default:
      if (DrawsNothing(c)) break;
      // A character drawn in the last column leaves the cursor there; only the next
      // character wraps, so a line end right after a full row makes no blank row.
      if (wrap_pending_) column_ = 0;
      wrap_pending_ = column_ == kTerminalWidth - 1;
      if (!wrap_pending_) ++column_;
  }
}

void ScreenScan::Add(std::string_view piece) {
  for (const char byte : piece) {
    const auto c = static_cast<unsigned char>(byte);
    Measure(c);
    utf8_.Add(c);
    if (c == '\n') {
      if ((size_ == 0 || last_ != '\r') && bare_++ == 0) first_bare_ = line_;
      ++line_;
    }
    last_ = byte;
    ++size_;
  }
}

std::vector<Finding> ScreenScan::Findings(const std::string& name) const {
  std::vector<Finding> out;
  const auto warn = [&](std::size_t line, std::string message) {
    out.push_back(Finding{name, line, Severity::kWarning, std::move(message), Verdict::kOther});
  };
  if (size_ == 0) {
    warn(0,
         "the screen is empty before its first Ctrl-Z, so callers get a blank welcome screen; "
         "put the art in front of the Ctrl-Z or take the entry out of the list");
    return out;
  }
  if (bare_ > 0) {
    warn(first_bare_, std::to_string(bare_) + (bare_ == 1 ? " line ends" : " lines end") +
                          " with LF alone (saved by a Unix editor): on a caller's terminal the next line then "
                          "starts under the end of the last one instead of at the left edge; save it with CR LF "
                          "line ends");
  }
  if (Utf8()) {
    warn(0,
         "the screen is saved as UTF-8, not as code page 437: callers' terminals draw each of its "
         "accented letters and line-drawing characters as two or three wrong ones; save it as CP437, "
         "for instance with iconv -f UTF-8 -t CP437");
  }
  if (const EdgeOverrun& o = overrun_; o.Total() == 1) {
    warn(o.line, std::string(o.tab ? "a tab" : "a cursor move") + " here goes to column " + std::to_string(o.column) +
                     ", past the right edge of a caller's 80-column terminal: the terminal stops it at column 80, "
                     "so the art after it lands elsewhere than drawn; keep the art within 80 columns");
  } else if (o.Total() > 1) {
    const auto counted = [](std::size_t n, const char* one, const char* many) {
      return n == 0 ? std::string() : std::to_string(n) + (n == 1 ? one : many);
    };
    const std::string moves = counted(o.moves, " cursor move", " cursor moves");
    const std::string tabs = counted(o.tabs, " tab", " tabs");
    warn(o.line, moves + (moves.empty() || tabs.empty() ? "" : " and ") + tabs +
                     " go past the right edge of a caller's 80-column terminal, the first here, to column " +
                     std::to_string(o.column) +
                     ": the terminal stops each at column 80, so the art after them "
                     "lands elsewhere than drawn; keep the art within 80 columns");
  }
  return out;
}

bool IsUtf8Text(std::string_view text) {
  ScreenScan scan;
  scan.Add(text);
  return scan.Utf8();
}

std::vector<Finding> CheckScreen(const std::string& name, std::string_view text) {
  ScreenScan scan;
  scan.Add(text);
  return scan.Findings(name);
}
