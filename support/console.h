#ifndef KESTRAVO_SUPPORT_CONSOLE_H_
#define KESTRAVO_SUPPORT_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// The 16 colours of the PC text palette, by their palette numbers.
enum class Colour : std::uint8_t {
  kBlack = 0, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kLightGrey,
  kDarkGrey, kLightBlue, kLightGreen, kLightCyan, kLightRed, kLightMagenta, kYellow, kWhite,
};

/// The console the program writes its progress to. On a terminal, colours and the clear
/// are ANSI sequences; anywhere else (a pipe, a file, an event log) the same text comes
/// out with no escape byte at all. Text is collected and written out by Flush; a console
/// that cannot be written to is ignored, since it must never stop a rotation.
class Console {
 public:
  /// `fd` is where Flush writes (-1: nowhere); `terminal` selects the ANSI sequences.
  Console(int fd, bool terminal) : fd_(fd), terminal_(terminal) {}

  /// Standard output, a terminal when isatty says so.
  static Console ForStandardOutput();

  void SetTextColour(Colour colour);
  void SetBackground(Colour colour);
  /// Clears the screen and puts the cursor in the top left corner.
  void Clear();
  void Write(std::string_view text);
  void EndLine();
  /// Sets the terminal back to its normal colours, if a colour was set.
  void RestoreColours();
  void Flush();

  /// Text written and not yet flushed.
  const std::string& Pending() const { return pending_; }

 private:
  void Sgr(int code);

  int fd_;
  bool terminal_;
  bool coloured_ = false;
  int text_ = -1;
  int background_ = -1;
  std::string pending_;
};

/// One progress line: "[  " in light grey and `label` in red, then values, each in
/// brackets, and the punctuation between them, in the order they are added; End writes
/// the line end. A label that values follow is padded with blanks to the value column.
class StatusLine {
 public:
  /// The colour of a value's closing bracket: red, or light red like the value.
  enum class Closing { kRed, kLightRed };

  StatusLine(Console& console, std::string_view label);
  /// "[" in red, `text` in light red, then the closing bracket.
  StatusLine& Value(std::string_view text, Closing closing = Closing::kRed);
  /// Text between two values, in red.
  StatusLine& Punctuation(std::string_view text);
  void End();

 private:
  static constexpr std::size_t kValueColumn = 20;  // where the first value's "[" stands

  void PadLabel();

  Console& console_;
  std::size_t padding_;
};

/// Makes sure descriptors 0 to 2 are open (on /dev/null when they were closed at start),
/// so that no file the program opens takes their place and receives console text, and
/// ignores SIGPIPE, so that a console pipe whose reader is gone cannot end the run.
/// Returns whether standard output was open at start.
bool ProtectStandardStreams();

#endif  // KESTRAVO_SUPPORT_CONSOLE_H_
