#include "support/console.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The order of calls matters to the colour test, which compares the sequences in the order they
// were collected. Without colour, the two setters and the clear add nothing and leave no colour to
// restore, so only the status line remains.
void WriteSample(Console& console) {
  console.SetTextColour(Colour::kCyan);
  console.SetBackground(Colour::kBlack);
  console.Clear();
  StatusLine(console, "Reading").Value("SCREENS.LST").End();
  console.RestoreColours();
}

TEST(ConsoleTest, OffATerminalTheTextHasNoEscapeByte) {
  Console console(-1, Display::kExact);
  WriteSample(console);
  // "Reading" has 7 characters and the value column is 20, so 13 blanks stand before the bracket.
  EXPECT_EQ(console.Pending(), "[  Reading             [SCREENS.LST]\n");
}

TEST(ConsoleTest, OnATerminalColoursAreAnsiAndEndInTheNormalColours) {
  Console console(-1, Display::kColour);
  WriteSample(console);
  EXPECT_EQ(console.Pending(),
            "\x1b[36m\x1b[40m\x1b[2J\x1b[H"             // cyan on black, clear
            "\x1b[37m[  \x1b[31mReading             ["  // light grey, red
            "\x1b[91mSCREENS.LST\x1b[31m]\n"            // light red value, red bracket
            "\x1b[0m");
}

TEST(ConsoleTest, StatusLinesPadTheirLabelToTheValueColumn) {
  struct Case {
    const char* label;
    std::function<void(Console&)> write;
    std::string plain;
  };
  // clang-format off
  const Case cases[] = {
      {"no value: no padding", [](Console& c) { StatusLine(c, "Moving marker").End(); }, "[  Moving marker\n"},
      {"two values", [](Console& c) { StatusLine(c, "Checking integrity").Value("FAIL").Punctuation(" ").Value("Initializing").End(); },
       "[  Checking integrity  [FAIL] [Initializing]\n"},
      {"label as wide as the column", [](Console& c) { StatusLine(c, "12345678901234567890").Value("x").End(); },
       "[  12345678901234567890[x]\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    Console console(-1, Display::kExact);
    c.write(console);
    EXPECT_EQ(console.Pending(), c.plain) << c.label;
  }
}

TEST(ConsoleTest, ALightRedClosingBracketTakesTheValuesColour) {
  Console console(-1, Display::kColour);
  StatusLine(console, "Accessed from")
      .Value("12-20-1994")
      .Punctuation(" to ")
      .Value("12-31-1994", StatusLine::Closing::kLightRed)
      .End();
  // No sequence stands between the last date and its bracket: light red is already in effect.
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
      {Colour::kBlack, "\x1b[30m"},    {Colour::kBlue, "\x1b[34m"},      {Colour::kBrown, "\x1b[33m"},
      {Colour::kDarkGrey, "\x1b[90m"}, {Colour::kLightCyan, "\x1b[96m"}, {Colour::kWhite, "\x1b[97m"},
  };
  for (const Case& c : cases) {
    Console console(-1, Display::kColour);
    console.SetTextColour(c.colour);
    EXPECT_EQ(console.Pending(), c.sgr) << static_cast<int>(c.colour);
  }
}

// Art that may change the terminal's colours or character set is followed by the
// sequences that set both back, on any console: the bytes go to the terminal either way.
TEST(ConsoleTest, ArtThatChangesTheTerminalIsFollowedByItsReset) {
  const std::string kReset = "\x1b[0m\x0f\x1b(B";
  struct Case {
    const char* label;
    std::vector<std::string> pieces;
    bool resets;
  };
  // clang-format off
  const Case cases[] = {
      {"plain text", {"plain \xdb\xb2 text\r\n"}, false},
      {"nothing at all", {}, false},
      {"a colour", {"\x1b[1;33mYELLOW"}, true},
      {"a lone SO, the line-drawing set", {"tune \x0e\r\n"}, true},
      {"an 8-bit CSI", {"\x9b" "1m"}, true},
      {"ESC in the second of two pieces", {"first ", "\x1b(0second"}, true},
  };
  // clang-format on
  for (const Display display : {Display::kExact, Display::kColour}) {
    for (const Case& c : cases) {
      Console console(-1, display);
      std::string art;
      for (const std::string& piece : c.pieces) {
        console.WriteArt(piece);
        art += piece;
      }
      console.EndArt();
      EXPECT_EQ(console.Pending(), c.resets ? art + kReset : art) << c.label;
      // The first EndArt cleared the flag, so a second one with no art between must add nothing.
      console.EndArt();
      EXPECT_EQ(console.Pending(), c.resets ? art + kReset : art) << c.label << ": one reset per piece of art";
    }
  }
}

TEST(ConsoleTest, NothingToRestoreWhenNoColourWasSet) {
  Console console(-1, Display::kColour);
  console.Write("x");
  console.RestoreColours();
  EXPECT_EQ(console.Pending(), "x");
}

TEST(ConsoleTest, ATerminalWithoutColourGetsNoEscapeSequence) {
  Console console(-1, Display::kTerminal);
  WriteSample(console);
  EXPECT_EQ(console.Pending(), "[  Reading             [SCREENS.LST]\n");
}

TEST(ConsoleTest, ColourOnlyOnATerminalThatAsksForIt) {
  struct Case {
    const char* label;
    bool terminal;
    const char* term;
    const char* no_color;
    Display display;
  };
  const Case cases[] = {
      {"pipe", false, "xterm", nullptr, Display::kExact},
      {"pipe, NO_COLOR", false, "xterm", "1", Display::kExact},
      {"terminal", true, "xterm-256color", nullptr, Display::kColour},
      {"terminal, linux console", true, "linux", nullptr, Display::kColour},
      {"terminal, NO_COLOR=1", true, "xterm", "1", Display::kTerminal},
      {"terminal, NO_COLOR empty", true, "xterm", "", Display::kTerminal},
      {"terminal, TERM=dumb", true, "dumb", nullptr, Display::kTerminal},
      {"terminal, TERM unset", true, nullptr, nullptr, Display::kTerminal},
      {"terminal, TERM empty", true, "", nullptr, Display::kTerminal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(ChooseDisplay(c.terminal, c.term, c.no_color)), static_cast<int>(c.display)) << c.label;
  }
}

TEST(ConsoleTest, ControlBytesInNamesAreVisibleOnATerminal) {
  struct Case {
    std::string name;
    std::string shown;
  };
  // clang-format off
  const Case cases[] = {
      // Names that are safe as they are.
      {"NIGHT.ANS", "NIGHT.ANS"},
      {"MY SCREEN.ANS ", "MY SCREEN.ANS "},
      {"Gr\xC3\xBC\xC3\x9F.ANS", "Gr\xC3\xBC\xC3\x9F.ANS"},  // UTF-8 with a 0x9F byte inside a letter
      {"\xC5\x9B.ANS", "\xC5\x9B.ANS"},
      {"\xE2\x94\x80", "\xE2\x94\x80"},
      // C0 controls and DEL.
      {"\x1b]0;owned\x07.ANS", "^[]0;owned^G.ANS"},
      {"\x1b[2J", "^[[2J"},
      {"A\rB\nC\tD", "A^MB^JC^ID"},
      {std::string("A\0B", 3), "A^@B"},
      {"\x1f\x7f", "^_^?"},
      // C1 controls in UTF-8.
      {"\xC2\x9B" "2J", "M-^[2J"},
      {"\xC2\x80", "M-^@"},
      {"\xC2\xA0", "\xC2\xA0"},  // no-break space: not a control
      // Names that are not UTF-8 are code page 437, shown in UTF-8: no raw high byte is
      // left for an 8-bit terminal to take for a C1 control.
      {"\xC9\xCD\xBB.ANS", "\u2554\u2550\u2557.ANS"},  // box drawing
      {"\x90\x99\x80\x8E.ANS", "\u00C9\u00D6\u00C7\u00C4.ANS"},  // letters from 0x80 to 0x9F
      {"\xA5" "ANDOR.ANS", "\u00D1" "ANDOR.ANS"},
      {"\x81LLER.ANS", "\u00FCLLER.ANS"},
      {"\x9b" "2J", "\u00A2" "2J"},                          // 0x9B is the cent sign
      {"\xC3", "\u251C"},                                   // a lead byte without its continuation
      {"\xC3\x1b", "\u251C^["},
      {"\xE0\x9B\x80", "\u03B1\u00A2\u00C7"},                // an overlong form
      {"\x8E\r\xC2\x9B", "\u00C4^M\u252C\u00A2"},            // C0 controls still shown
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(VisibleOnTerminal(c.name), c.shown) << testing::PrintToString(c.name);
    // Shown text is UTF-8 without control bytes, so a second pass must find nothing to change.
    EXPECT_EQ(VisibleOnTerminal(c.shown), c.shown) << "shown twice: " << testing::PrintToString(c.name);
  }
}

// A name longer than any path is cut, with a mark, on every display; one as long as a
// path can be is shown whole.
TEST(ConsoleTest, ANameLongerThanAnyPathIsShownCut) {
  const std::string longest(kLongestPath, 'N');
  const std::string longer = longest + std::string(100, 'x');
  // The mark gives the full length of the name, not the number of bytes left out.
  const std::string cut = longest + "...[cut: " + std::to_string(kLongestPath + 100) + " bytes in all]";
  for (const Display display : {Display::kExact, Display::kTerminal, Display::kColour}) {
    Console console(-1, display);
    EXPECT_EQ(console.Shown(longest), longest) << static_cast<int>(display);
    EXPECT_EQ(console.Shown(longer), cut) << static_cast<int>(display);
  }
  EXPECT_EQ(VisibleOnTerminal(longer), cut);
  // The cut comes before control bytes are made visible, so the limit counts the name's own bytes
  // and the shown text may be longer.
  EXPECT_EQ(VisibleOnTerminal("\x1b" + longer).substr(0, 3), "^[N");
}

TEST(ConsoleTest, NamesAreExactOffATerminalAndVisibleOnOne) {
  const std::string name = "\x1b]2;title\x07.ANS";
  struct Case {
    Display display;
    std::string written;
  };
  // In the colour case the console's own sequences stay real while the ESC inside the name turns
  // into text.
  const Case cases[] = {
      {Display::kExact, "[  Moving screen       [" + name + "]\n"},
      {Display::kTerminal, "[  Moving screen       [^[]2;title^G.ANS]\n"},
      {Display::kColour, "\x1b[37m[  \x1b[31mMoving screen       [\x1b[91m^[]2;title^G.ANS\x1b[31m]\n"},
  };
  for (const Case& c : cases) {
    Console console(-1, c.display);
    StatusLine(console, "Moving screen").Value(name).End();
    EXPECT_EQ(console.Pending(), c.written) << static_cast<int>(c.display);
  }
}

}  // namespace
