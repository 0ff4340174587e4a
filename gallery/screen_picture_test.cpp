/*
 * Checks both halves of drawing a screen: how a SAUCE record turns into DrawingOptions, and what
 * DrawScreen makes of art and options. Records go through ParseSauce, so the options are tested
 * from parsed records. Pictures are decoded again with gd and sampled one pixel per cell, which
 * checks colours and cell positions without comparing whole PNG files.
 */
#include "gallery/screen_picture.h"

#include <gd.h>

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "inspect/sauce.h"
#include "tests/sauce_record.h"

namespace {

// The RGB colour of the picture's pixel at the middle of character cell (`column`, `row`),
// cells being `letter_width` by 16 pixels; -1 when the PNG cannot be read.
long CellColour(const std::string& png, int letter_width, int column, int row) {
  // gd takes a non-const pointer but only reads the bytes, hence the cast.
  gdImagePtr image = gdImageCreateFromPngPtr(static_cast<int>(png.size()), const_cast<char*>(png.data()));
  if (image == nullptr) return -1;
  // Column 2, row 1 in 8-pixel letters samples x = 2 * 8 + 4 = 20, y = 16 + 8 = 24. The
  // true-colour getter gives RGB for palette images too.
  const int pixel = gdImageGetTrueColorPixel(image, column * letter_width + letter_width / 2, row * 16 + 8);
  gdImageDestroy(image);
  return static_cast<long>(gdTrueColorGetRed(pixel)) << 16 | gdTrueColorGetGreen(pixel) << 8 |
         gdTrueColorGetBlue(pixel);
}

// The record of ANSI art `columns` wide with the flags byte `flags` (bit 0 iCE colours,
// bits 1 and 2 the letter spacing: 01 8 pixels, 10 9 pixels) and the font `font`.
std::optional<SauceRecord> Sauce(std::uint16_t columns, std::uint8_t flags, const std::string& font = "IBM VGA") {
  SauceFields fields;
  fields.type_info[0] = columns;
  fields.flags = flags;
  fields.font = font;
  return ParseSauce(SauceFile("x", fields));
}

// Colours as 0xRRGGBB, the form CellColour returns.
constexpr long kBlue = 0x0000aa;
constexpr long kRed = 0xaa0000;
constexpr long kLightRed = 0xff5555;
constexpr long kLightGreen = 0x55ff55;
constexpr long kBlack = 0x000000;

TEST(ScreenPictureTest, SauceChoosesColumnsIceColoursAndLetterWidth) {
  struct Row {
    const char* label;
    std::optional<SauceRecord> sauce;
    int columns;
    bool ice;
    int letter_width;
  };
  // Flags 0x05 are bit 0 (iCE) plus 10 in bits 1 and 2 (9 pixels). A width of 0 is not taken over,
  // so the default of 80 columns stays.
  const Row rows[] = {
      {"no record: a caller's PC terminal", std::nullopt, 80, false, 8},
      {"80 columns, nothing asked", Sauce(80, 0), 80, false, 8},
      {"132 columns", Sauce(132, 0), 132, false, 8},
      {"no width given", Sauce(0, 0), 80, false, 8},
      {"iCE colours", Sauce(80, 0x01), 80, true, 8},
      {"8-pixel letters", Sauce(80, 0x02), 80, false, 8},
      {"9-pixel letters", Sauce(80, 0x04), 80, false, 9},
      {"iCE colours in 9-pixel letters", Sauce(80, 0x05), 80, true, 9},
  };
  for (const Row& row : rows) {
    const DrawingOptions options = DrawingOptionsOf(row.sauce);
    EXPECT_EQ(options.columns, row.columns) << row.label;
    EXPECT_EQ(options.ice_colours, row.ice) << row.label;
    EXPECT_EQ(options.letter_width, row.letter_width) << row.label;
  }
  // A font name that is not found leaves the code page 437 font, which "IBM VGA" also gives, so a
  // difference proves that the name was matched.
  EXPECT_NE(DrawingOptionsOf(Sauce(80, 0, "Amiga Topaz 2")).font, DrawingOptionsOf(Sauce(80, 0)).font);
}

TEST(ScreenPictureTest, CellsHaveTheColoursTheEscapeCodesGive) {
  struct Row {
    const char* label;
    std::string art;
    DrawingOptions options;
    int column, row;
    long colour;
    int width;  // of the picture
  };
  DrawingOptions plain;
  DrawingOptions ice;
  ice.ice_colours = true;
  DrawingOptions nine;
  nine.letter_width = 9;
  DrawingOptions wide;
  wide.columns = 132;
  // Spaces show only the background and 0xdb fills its cell with the foreground, so the middle
  // pixel is never ambiguous. Widths are columns times letter width: 80 * 8 = 640, 80 * 9 = 720.
  const Row rows[] = {
      {"a blue background", "\x1b[44m   \x1b[0m", plain, 1, 0, kBlue, 640},
      {"a full block in bright green", "\x1b[1;32m\xdb\xdb\x1b[0m", plain, 1, 0, kLightGreen, 640},
      {"on the second line", "\r\n  \x1b[41m \x1b[0m", plain, 2, 1, kRed, 640},
      {"after the cell: black", "\x1b[44m \x1b[0m  ", plain, 2, 0, kBlack, 640},
      {"blink without iCE colours: a dark background", "\x1b[5;41m  \x1b[0m", plain, 0, 0, kRed, 640},
      {"blink with iCE colours: a bright background", "\x1b[5;41m  \x1b[0m", ice, 0, 0, kLightRed, 640},
      {"9-pixel letters", "\x1b[44m   \x1b[0m", nine, 2, 0, kBlue, 720},
      {"132 columns", "\x1b[44m   \x1b[0m", wide, 1, 0, kBlue, 132 * 8},
  };
  for (const Row& row : rows) {
    const Picture picture = DrawScreen(row.art, row.options);
    // Stops the test at the first row not drawn, since there is no picture to sample.
    ASSERT_EQ(picture.problem, "") << row.label;
    EXPECT_EQ(picture.width, row.width) << row.label;
    EXPECT_EQ(CellColour(picture.png, row.options.letter_width, row.column, row.row), row.colour) << row.label;
  }
}

TEST(ScreenPictureTest, AnEmptyScreenIsNotDrawnAndSaysWhy) {
  const Picture picture = DrawScreen("", DrawingOptions{});
  EXPECT_TRUE(picture.png.empty());
  // DrawScreen tests for empty art before it calls ansilove_ansi, so this text is its own and not
  // a library error.
  EXPECT_EQ(picture.problem, "the screen is empty");
}

}  // namespace
