// Console output for a program run by hand, by a BBS event or by cron. All escape
// sequences live here; callers name palette colours.
#include "support/console.h"

#include <cstring>

#include "support/cp437.h"

namespace {

// PC palette order is black, blue, green, cyan, red, magenta, brown, grey; ANSI order is
// black, red, green, yellow, blue, magenta, cyan, white. Palette 8 to 15 are the bright
// forms, ANSI 90 to 97.
constexpr int kAnsiOfPalette[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int AnsiForeground(Colour colour) {
  const int n = static_cast<int>(colour);
  return (n < 8 ? 30 : 90) + kAnsiOfPalette[n % 8];
}

int AnsiBackground(Colour colour) {
  const int n = static_cast<int>(colour);
  return (n < 8 ? 40 : 100) + kAnsiOfPalette[n % 8];
}

// The caret form of a C0 control or DEL: ESC (0x1B) is ^[, DEL is ^?.
void AppendCaret(std::string& out, unsigned char c) {
  out += '^';
  out += static_cast<char>(c ^ 0x40);
}

}  // namespace

Display ChooseDisplay(bool terminal, const char* term, const char* no_color) {
  if (!terminal) return Display::kExact;
  if (no_color != nullptr || term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    return Display::kTerminal;
  }
  return Display::kColour;
}

// A terminal acts on C0 controls and DEL whatever its character set. It acts on the C1
// controls (0x80 to 0x9F, CSI among them) as raw bytes when it runs an 8-bit set, and as
// their two-byte UTF-8 form when it runs UTF-8; both are shown. Bytes 0x80 to 0x9F inside
// a well-formed UTF-8 character are part of that character and stay as they are, so
// names in UTF-8 keep their letters.
//
// A name that is not UTF-8 is one written on DOS, in code page 437, as the Windows build
// reads such a name; there 0x80 to 0x9F are letters (0x90 is É, 0x8E is Ä) as much as 0xA0
// and up are letters and box drawing. Such a name is shown in UTF-8, each byte as the
// character DOS showed: no raw high byte reaches the terminal, and the letters read right
// on a UTF-8 terminal and on a Windows console alike.

// A name longer than any path is cut first, with a mark, between two UTF-8 characters so
// that a name in UTF-8 stays one.
std::string_view CutForShowing(std::string_view name, std::string* cut) {
  if (name.size() <= kLongestPath) return name;
  std::size_t end = kLongestPath;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  *cut = name.substr(0, end);
  *cut += "...[cut: " + std::to_string(name.size()) + " bytes in all]";
  return *cut;
}

std::string VisibleOnTerminal(std::string_view name) {
  std::string cut;
  name = CutForShowing(name, &cut);
  const bool utf8 = IsUtf8(name);
  const std::string cp437 = utf8 ? std::string() : Cp437NameInUtf8(name);
  const std::string_view text = utf8 ? name : std::string_view(cp437);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      AppendCaret(out, c);
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += "M-";  // U+0080 to U+009F: a C1 control in UTF-8
      AppendCaret(out, static_cast<unsigned char>(text[++i]) & 0x7F);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void Console::Sgr(int code) {
  pending_ += "\x1b[";
  pending_ += std::to_string(code);
  pending_ += 'm';
  coloured_ = true;
}

void Console::SetTextColour(Colour colour) {
  if (!Coloured()) return;
  const int code = AnsiForeground(colour);
  if (code != text_) Sgr(code);
  text_ = code;
}

void Console::SetBackground(Colour colour) {
  if (!Coloured()) return;
  const int code = AnsiBackground(colour);
  if (code != background_) Sgr(code);
  background_ = code;
}

void Console::SetInverse() {
  if (Coloured()) Sgr(7);
}

void Console::Clear() {
  if (Coloured()) pending_ += "\x1b[2J\x1b[H";
}

void Console::Write(std::string_view text) {
  if (line_end_ == "\n") {
    pending_ += text;
    return;
  }
  // The program's own text ends its lines with "\n"; each such line end becomes the
  // host's, and one that already is CR LF stays as it is, so that every line ends in
  // CR LF exactly once.
  for (const char c : text) {
    if (c == '\n' && (pending_.empty() || pending_.back() != '\r')) {
      pending_ += line_end_;
    } else {
      pending_ += c;
    }
  }
}

std::string Console::Shown(std::string_view name) const {
  std::string cut;
  return display_ == Display::kExact ? std::string(CutForShowing(name, &cut)) : VisibleOnTerminal(name);
}

void Console::EndLine() { pending_ += line_end_; }

void Console::RestoreColours() {
  if (!coloured_) return;
  pending_ += "\x1b[0m";
  coloured_ = false;
  text_ = background_ = -1;
}

void Console::WriteArt(std::string_view art) {
  pending_ += art;
  art_changes_state_ = art_changes_state_ || art.find_first_of("\x1b\x0e\x9b") != std::string_view::npos;
}

// SGR 0 sets back the colours; SI shifts back to the G0 set and ESC ( B makes G0 ASCII,
// for the art that designated a line-drawing set there.
bool Console::EndArt() {
  if (!art_changes_state_) return false;
  pending_ += "\x1b[0m\x0f\x1b(B";
  art_changes_state_ = false;
  coloured_ = false;
  text_ = background_ = -1;
  return true;
}

StatusLine::StatusLine(Console& console, std::string_view label)
    : console_(console), padding_(label.size() < kValueColumn ? kValueColumn - label.size() : 0) {
  console_.SetTextColour(Colour::kLightGrey);
  console_.Write("[  ");
  console_.SetTextColour(Colour::kRed);
  console_.Write(label);
}

void StatusLine::PadLabel() {
  if (padding_ == 0) return;
  console_.SetTextColour(Colour::kRed);
  console_.Write(std::string(padding_, ' '));
  padding_ = 0;
}

StatusLine& StatusLine::Value(std::string_view text, Closing closing) {
  PadLabel();
  console_.SetTextColour(Colour::kRed);
  console_.Write("[");
  console_.SetTextColour(Colour::kLightRed);
  console_.WriteName(text);
  console_.SetTextColour(closing == Closing::kLightRed ? Colour::kLightRed : Colour::kRed);
  console_.Write("]");
  return *this;
}

StatusLine& StatusLine::Punctuation(std::string_view text) {
  PadLabel();
  console_.SetTextColour(Colour::kRed);
  console_.Write(text);
  return *this;
}

void StatusLine::End() { console_.EndLine(); }
