#ifndef KESTRAVO_SUPPORT_CONSOLE_H_
#define KESTRAVO_SUPPORT_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/console_attributes.h"
#include "support/file_system.h"

/// The 16 colours of the PC text palette, by their palette numbers.
enum class Colour : std::uint8_t {
  kBlack = 0,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGrey,
  kDarkGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};

/// How a console shows its text; decided once, when the console is made.
enum class Display {
  kExact,     // not a terminal (a pipe, a file, an event log): every byte as it is
  kTerminal,  // a terminal without colour: no escape sequence from the program at all
  kColour,    // a terminal with colour: colours and the clear are ANSI sequences
};

/// The display for a descriptor: kExact off a terminal; on one, kTerminal when NO_COLOR
/// is set (to any value) or TERM is unset, empty or "dumb", else kColour. `no_color` and `term`
/// are the environment values, null when unset.
Display ChooseDisplay(bool terminal, const char* term, const char* no_color);

/// `name` cut to kLongestPath bytes, with a mark that says it was cut and how long it
/// is ("...[cut: 104857600 bytes in all]"); a name no longer is returned whole. No name
/// that reaches a file is cut, so real names are shown byte for byte.
std::string_view CutForShowing(std::string_view name, std::string* cut);

/// `name` as a terminal may safely show it: control bytes (C0, DEL and the C1 controls
/// in UTF-8) become visible text such as ^[ for ESC and M-^[ for CSI, so a name cannot
/// move the cursor, retitle the window or clear the screen. A name that is not UTF-8 is
/// taken as code page 437: its bytes from 0x80 up are its letters and drawing
/// characters, given in UTF-8. The result is UTF-8, and the same when given again. A
/// name longer than any path is cut first (CutForShowing).
std::string VisibleOnTerminal(std::string_view name);

/// A console the program writes to: standard output for progress, standard error for
/// diagnostics. Text is collected and written out by Flush; a console that cannot be
/// written to is ignored, since it must never stop a rotation.
class Console {
 public:
  /// `fd` is where Flush writes (-1: nowhere). Every line ends in `line_end`, exactly
  /// once: LF, or CR LF for the consoles of Windows; the text is kept, so it must live
  /// as long as the console.
  Console(int fd, Display display, std::string_view line_end = "\n")
      : fd_(fd), display_(display), line_end_(line_end) {}

  /// Standard output, with its display chosen from isatty and the environment.
  static Console ForStandardOutput();
  /// Standard error, for diagnostics: never coloured, and control bytes in names always
  /// made visible, on a terminal or not, so that each diagnostic stays one line.
  static Console ForStandardError();
  /// A console that writes nowhere.
  static Console Nowhere() { return Console(-1, Display::kExact); }

  void SetTextColour(Colour colour);
  void SetBackground(Colour colour);
  /// Shows the text that follows in reverse video, the terminal's colours swapped, until
  /// RestoreColours: a highlight that reads on a dark background and on a light one.
  void SetInverse();
  /// Clears the screen and puts the cursor in the top left corner.
  void Clear();
  /// Writes the program's own text; each "\n" in it that does not follow a CR ends the
  /// line as EndLine does.
  void Write(std::string_view text);
  /// Writes a name from a file or the command line: byte for byte off a terminal, with its
  /// control bytes made visible on one (VisibleOnTerminal); either way cut when it is
  /// longer than any path (CutForShowing).
  void WriteName(std::string_view name) { pending_ += Shown(name); }
  /// `name` as WriteName writes it.
  std::string Shown(std::string_view name) const;
  void EndLine();
  /// Sets the terminal back to its normal colours, if a colour was set.
  void RestoreColours();
  /// Writes out the text collected so far. Returns 0, or the host's error number when
  /// the descriptor did not take all of it (the rest is dropped); callers that must not
  /// stop for their console ignore it. A console without a descriptor keeps its text.
  int Flush();
  /// Writes bytes that carry their own control sequences, such as a screen shown to the
  /// sysop, as they are. Several calls may make up one piece of art.
  void WriteArt(std::string_view art);
  /// Ends a piece of art: when what WriteArt wrote since the last EndArt could have
  /// changed the terminal's state (an ESC, an SO that shifts to the line-drawing set, an
  /// 8-bit CSI), writes the sequences that set back the normal colours and character set,
  /// whether or not this console is a terminal, so the art leaves nothing behind.
  /// Returns whether it wrote them.
  bool EndArt();

  /// Text written and not yet flushed.
  const std::string& Pending() const { return pending_; }

 private:
  void Sgr(int code);

  bool Coloured() const { return display_ == Display::kColour; }

  int fd_;
  Display display_;
  std::string_view line_end_;
  bool coloured_ = false;
  bool art_changes_state_ = false;  // since the last EndArt
  int text_ = -1;
  int background_ = -1;
  std::string pending_;
  // Where the host shows colours as a console's text attributes: carried from one Flush
  // to the next.
  ConsoleAttributes attributes_;
};

/// One progress line: "[  " in light grey and `label` in red, then values, each in
/// brackets, and the punctuation between them, in the order they are added; End writes
/// the line end. A label that values follow is padded with blanks to the value column.
/// Values are written as names (Console::WriteName).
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

/// True when the locale's character set (LC_ALL, LC_CTYPE, LANG) is UTF-8.
bool LocaleUsesUtf8();

/// Between the screens --preview shows, as a pager does: where standard input and
/// standard output are both a terminal, writes `prompt` to standard output and waits for
/// a line typed there; returns false when it starts with "q" (or input ends), so that no
/// more screens are shown. Anywhere else returns true at once and waits for nothing.
bool WaitForNextScreen(std::string_view prompt);

/// Makes sure descriptors 0 to 2 are open (on /dev/null when they were closed at start),
/// so that no file the program opens takes their place and receives console text, and
/// ignores SIGPIPE, so that a console pipe whose reader is gone cannot end the run.
/// Returns whether standard output was open at start.
bool ProtectStandardStreams();

/// True when a line written to standard error ends up where standard output's lines do:
/// both are the same open file (as after ">log 2>&1", or one pipe), or both are terminals.
bool StandardErrorJoinsOutput();

#endif  // KESTRAVO_SUPPORT_CONSOLE_H_
