// Console output for a program run by hand, by a BBS event or by cron. All escape
// sequences live here; callers name palette colours.
#include "support/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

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

}  // namespace

Console Console::ForStandardOutput() { return Console(STDOUT_FILENO, isatty(STDOUT_FILENO) == 1); }

void Console::Sgr(int code) {
  pending_ += "\x1b[";
  pending_ += std::to_string(code);
  pending_ += 'm';
  coloured_ = true;
}

void Console::SetTextColour(Colour colour) {
  if (!terminal_) return;
  const int code = AnsiForeground(colour);
  if (code != text_) Sgr(code);
  text_ = code;
}

void Console::SetBackground(Colour colour) {
  if (!terminal_) return;
  const int code = AnsiBackground(colour);
  if (code != background_) Sgr(code);
  background_ = code;
}

void Console::Clear() {
  if (terminal_) pending_ += "\x1b[2J\x1b[H";
}

void Console::Write(std::string_view text) { pending_ += text; }

void Console::EndLine() { pending_ += '\n'; }

void Console::RestoreColours() {
  if (!coloured_) return;
  pending_ += "\x1b[0m";
  coloured_ = false;
  text_ = background_ = -1;
}

void Console::Flush() {
  std::size_t done = 0;
  while (fd_ >= 0 && done < pending_.size()) {
    const ssize_t n = write(fd_, pending_.data() + done, pending_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // gone or full: the rest of the console text is dropped
    }
  }
  pending_.clear();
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
  console_.Write(text);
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
