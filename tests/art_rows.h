#ifndef KESTRAVO_TESTS_ART_ROWS_H_
#define KESTRAVO_TESTS_ART_ROWS_H_

#include <string>

// Screens of ANSI art as art editors save them: rows of CP437 blocks, shading, box
// drawing and text, with a colour change every few columns, so that the bytes of a row
// are many more than the columns it fills.

/// Row `row` of a picture, exactly `columns` characters wide as drawn, colour sequences
/// among them.
inline std::string ArtRow(int columns, int row) {
  static const char kGlyphs[] = "\xDB\xB2\xB1\xB0\xDC\xDF\xC4\xCD\xBA\xC9\xBB Winter\xFE";
  static const char* const kColours[] = {"\x1b[0;1;34m", "\x1b[0;36;44m", "\x1b[1;33m", "\x1b[0;37;40m",
                                         "\x1b[1;35;41m"};
  std::string out;
  for (int column = 0; column < columns; ++column) {
    if (column % 7 == 0) out += kColours[(row + column / 7) % 5];
    out += kGlyphs[(row * 3 + column) % (sizeof kGlyphs - 1)];
  }
  return out;
}

/// `rows` rows of `columns` characters, each ended by CR LF.
inline std::string ArtWithCrLf(int rows, int columns) {
  std::string out;
  for (int row = 0; row < rows; ++row) out += ArtRow(columns, row) + "\r\n";
  return out + "\x1b[0m";
}

/// `rows` full rows of 80 characters with no line end between them, as editors save
/// them: the terminal's wrap starts each next row.
inline std::string ArtOfFullRows(int rows) {
  std::string out;
  for (int row = 0; row < rows; ++row) out += ArtRow(80, row);
  return out + "\x1b[0m";
}

#endif  // KESTRAVO_TESTS_ART_ROWS_H_
