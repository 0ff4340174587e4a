// Console output for a program run by hand, by a BBS event or by cron. All escape
// sequences live here; callers name palette colours.
#include "support/console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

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

// The number of continuation bytes a UTF-8 lead byte announces, 0 for any other byte.
int ContinuationBytes(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 1;
  if (c >= 0xE0 && c <= 0xEF) return 2;
  if (c >= 0xF0 && c <= 0xF4) return 3;
  return 0;
}

bool IsContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The second byte of a character with lead byte `lead` rules out overlong forms, UTF-16
// surrogates and code points past U+10FFFF.
bool WellFormedStart(unsigned char lead, unsigned char second) {
  switch (lead) {
    case 0xE0: return second >= 0xA0;
    case 0xED: return second <= 0x9F;
    case 0xF0: return second >= 0x90;
    case 0xF4: return second <= 0x8F;
    default: return true;
  }
}

Display DisplayOf(int fd) {
  return ChooseDisplay(isatty(fd) == 1, std::getenv("TERM"), std::getenv("NO_COLOR"));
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
// names in UTF-8 keep their letters; other high bytes (CP437 art names) stay too.
std::string VisibleOnTerminal(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) {
      AppendCaret(out, c);
      continue;
    }
    if (c >= 0x80 && c <= 0x9F) {
      out += "M-";
      AppendCaret(out, c & 0x7F);
      continue;
    }
    const std::size_t follow = ContinuationBytes(c);
    std::size_t n = 0;
    while (n < follow && i + 1 + n < name.size() &&
           IsContinuation(static_cast<unsigned char>(name[i + 1 + n]))) {
      ++n;
    }
    if (follow == 0 || n != follow || !WellFormedStart(c, static_cast<unsigned char>(name[i + 1]))) {
      out += static_cast<char>(c);  // not a whole UTF-8 character: the byte alone
      continue;
    }
    if (c == 0xC2 && static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      out += "M-";  // U+0080 to U+009F: a C1 control in UTF-8
      AppendCaret(out, static_cast<unsigned char>(name[i + 1]) & 0x7F);
    } else {
      out.append(name.substr(i, n + 1));
    }
    i += n;
  }
  return out;
}

Console Console::ForStandardOutput() { return Console(STDOUT_FILENO, DisplayOf(STDOUT_FILENO)); }

// Diagnostics are read line by line, in event logs as much as on a terminal: a name's
// control bytes (an LF, an ESC) are made visible wherever standard error goes, so each
// diagnostic stays one line and a log cannot carry a live escape sequence.
Console Console::ForStandardError() { return Console(STDERR_FILENO, Display::kTerminal); }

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

void Console::Write(std::string_view text) { pending_ += text; }

std::string Console::Shown(std::string_view name) const {
  return display_ == Display::kExact ? std::string(name) : VisibleOnTerminal(name);
}

void Console::EndLine() { pending_ += '\n'; }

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
void Console::EndArt() {
  if (!art_changes_state_) return;
  pending_ += "\x1b[0m\x0f\x1b(B";
  art_changes_state_ = false;
  coloured_ = false;
  text_ = background_ = -1;
}

int Console::Flush() {
  if (fd_ < 0) return 0;  // kept in Pending, for whoever made a console without a descriptor
  std::size_t done = 0;
  int failed = 0;
  while (done < pending_.size()) {
    const ssize_t n = write(fd_, pending_.data() + done, pending_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      failed = n < 0 ? errno : EIO;  // gone or full: the rest of the console text is dropped
      break;
    }
  }
  pending_.clear();
  return failed;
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

bool ProtectStandardStreams() {
  bool output_open = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) output_open = false;
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  signal(SIGPIPE, SIG_IGN);
  return output_open;
}

bool StandardErrorJoinsOutput() {
  if (isatty(STDOUT_FILENO) == 1 && isatty(STDERR_FILENO) == 1) return true;
  struct stat out, err;
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

bool LocaleUsesUtf8() {
  // Asked once, and the program's own locale put back: nothing else in it depends on one.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}
