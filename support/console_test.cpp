#include "support/console.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

void WriteSample(Console& console) {
  console.SetTextColour(Colour::kCyan);
  console.SetBackground(Colour::kBlack);
  console.Clear();
  StatusLine(console, "Reading").Value("SCREENS.LST").End();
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

TEST(ConsoleTest, StatusLinesPadTheirLabelToTheValueColumn) {
  struct Case {
    const char* label;
    std::function<void(Console&)> write;
    std::string plain;
  };
  const Case cases[] = {
      {"no value: no padding", [](Console& c) { StatusLine(c, "Moving marker").End(); }, "[  Moving marker\n"},
      {"two values", [](Console& c) { StatusLine(c, "Checking integrity").Value("FAIL").Punctuation(" ").Value("Initializing").End(); },
       "[  Checking integrity  [FAIL] [Initializing]\n"},
      {"label as wide as the column", [](Console& c) { StatusLine(c, "12345678901234567890").Value("x").End(); },
       "[  12345678901234567890[x]\n"},
  };
  for (const Case& c : cases) {
    Console console(-1, false);
    c.write(console);
    EXPECT_EQ(console.Pending(), c.plain) << c.label;
  }
}

TEST(ConsoleTest, ALightRedClosingBracketTakesTheValuesColour) {
  Console console(-1, true);
  StatusLine(console, "Accessed from")
      .Value("12-20-1994")
      .Punctuation(" to ")
      .Value("12-31-1994", StatusLine::Closing::kLightRed)
      .End();
  EXPECT_EQ(console.Pending(),
            "\x1b[37m[  \x1b[31mAccessed from       [\x1b[91m12-20-1994\x1b[31m] to ["
            "\x1b[91m12-31-1994]\n");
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
