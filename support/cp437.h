#ifndef KESTRAVO_SUPPORT_CP437_H_
#define KESTRAVO_SUPPORT_CP437_H_

#include <string>
#include <string_view>

/// The text of a screen drawn for the PC's code page 437, in UTF-8: box drawing, shading,
/// accented letters and the glyphs of the control bytes as a DOS screen shows them. The
/// bytes that a terminal acts on (NUL, BEL, BS, TAB, LF, FF, CR and ESC, so ANSI
/// sequences too) and the rest of ASCII pass through unchanged.
std::string Cp437ToUtf8(std::string_view text);

/// Whether all of `text` is well-formed UTF-8 (ASCII is): no stray or missing
/// continuation byte, overlong form, UTF-16 surrogate or code point past U+10FFFF.
bool IsUtf8(std::string_view text);

/// IsUtf8 of bytes given a piece at a time, in order, so that a file of any length is
/// judged in bounded memory.
class Utf8Scan {
 public:
  void Add(std::string_view piece) {
    for (const char c : piece) Add(static_cast<unsigned char>(c));
  }
  void Add(unsigned char c);
  /// IsUtf8 of all the bytes added.
  bool WellFormed() const { return valid_ && pending_ == 0; }
  /// Whether a whole character of more than one byte was among them.
  bool Multibyte() const { return multibyte_; }

 private:
  bool valid_ = true, multibyte_ = false;
  // The continuation bytes still due, and the range of the next one.
  int pending_ = 0;
  unsigned char low_ = 0x80, high_ = 0xBF;
};

/// A name read as code page 437, in UTF-8: each byte from 0x80 up becomes the letter or
/// the drawing character DOS showed for it; ASCII and the control bytes stay as they are.
std::string Cp437NameInUtf8(std::string_view name);

#endif  // KESTRAVO_SUPPORT_CP437_H_
