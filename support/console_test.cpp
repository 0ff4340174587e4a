#include "support/console.h"

#include <gtest/gtest.h>

namespace {

void WriteSample(Console& console) {
  console.SetTextColour(Colour::kCyan);
  console.SetBackground(Colour::kBlack);
  console.Clear();
  StatusLine(console, "Reading             [").Value("SCREENS.LST").Punctuation("]").End();
  console.RestoreColours();
}

TEST(ConsoleTest, OffATerminalTheTextHasNoEscapeByte) {
  Console console(-1, false);
  WriteSample(console);
  EXPECT_EQ(console.Pending(), "[  Reading             [SCREENS.LST]\n");
}

TEST(ConsoleTest, OnATerminalColoursAreAnsiAndEndInTheNormalColours) {
  Console console(-1, true);
  WriteSample(console);
  EXPECT_EQ(console.Pending(),
            "\x1b[36m\x1b[40m\x1b[2J\x1b[H"    // cyan on black, clear
            "\x1b[37m[  \x1b[31mReading             ["  // light grey, red
            "\x1b[91mSCREENS.LST\x1b[31m]\n"   // light red value, red bracket
            "\x1b[0m");
}

TEST(ConsoleTest, PaletteColoursMapToTheirAnsiCodes) {
  struct Case {
    Colour colour;
    const char* sgr;
  };
  const Case cases[] = {
      {Colour::kBlack, "\x1b[30m"},    {Colour::kBlue, "\x1b[34m"},
      {Colour::kBrown, "\x1b[33m"},    {Colour::kDarkGrey, "\x1b[90m"},
      {Colour::kLightCyan, "\x1b[96m"}, {Colour::kWhite, "\x1b[97m"},
  };
  for (const Case& c : cases) {
    Console console(-1, true);
    console.SetTextColour(c.colour);
    EXPECT_EQ(console.Pending(), c.sgr) << static_cast<int>(c.colour);
  }
}

TEST(ConsoleTest, NothingToRestoreWhenNoColourWasSet) {
  Console console(-1, true);
  console.Write("x");
  console.RestoreColours();
  EXPECT_EQ(console.Pending(), "x");
}

}  // namespace
