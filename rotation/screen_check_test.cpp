/*
 * Pins down how ScreenScan measures and judges a screen, through tables of byte strings with
 * expected results. MeasureScreen, IsUtf8Text and CheckScreen each run a fresh scan over a whole
 * string, so the first three tests cover width, encoding and finished warnings separately. The
 * last test drives ScreenScan directly in small pieces and uses CheckScreen's result as its
 * reference, so it proves agreement, while the earlier tables fix which values are right.
 */
#include "rotation/screen_check.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ScreenCheckTest, WidthCountsWhereCharactersLand) {
  struct Case {
    const char* label;
    std::string screen;
    int columns;
    std::size_t line;
  };
  const std::string k80(80, 'x');
  const Case cases[] = {
      {"empty", "", 0, 0},
      {"plain lines", "ab\r\nabcd\r\nabc", 4, 2},
      {"80 columns fit", k80 + "\r\n" + k80, 80, 1},
      {"81 columns", k80 + "y\r\n", 81, 1},
      {"colour sequences draw nothing", "\x1b[1;33;40m" + k80 + "\x1b[0m\r\n", 80, 1},
      {"cursor forward counts", "\x1b[70C" "abcdefghijk\r\n", 81, 1},
      {"cursor back", k80 + "\x1b[5D" "abc", 80, 1},
      {"cursor to a column", "\x1b[79G" "ab", 80, 1},
      {"cursor to a position", "ab\x1b[3;75H" "abcdefg", 81, 1},
      {"save and restore", "\x1b[s\x1b[70C\x1b[u" "ab", 2, 1},
      {"tab stops", "\t\tab", 18, 1},
      {"CR goes back to the left edge", std::string(60, 'a') + "\r" + std::string(60, 'b'), 60, 1},
      {"LF alone keeps the column", std::string(50, 'a') + "\n" + std::string(40, 'b'), 90, 2},
      {"line counted by LF", "a\r\nb\r\n" + k80 + "zz", 82, 3},
      {"CP437 bytes are one column each", std::string(81, '\xDB'), 81, 1},
      {"cut sequence at the end", "ab\x1b[", 2, 1},
  };
  for (const Case& c : cases) {
    const ScreenWidth width = MeasureScreen(c.screen);
    EXPECT_EQ(width.columns, c.columns) << c.label;
    EXPECT_EQ(width.line, c.line) << c.label;
  }
}

TEST(ScreenCheckTest, Utf8IsToldFromCodePage437) {
  struct Case {
    std::string text;
    bool utf8;
  };
  // The whole text must be well formed: DB B2 alone would pass as a two-byte character, but the B1
  // after it cannot start one, so the shading row is not UTF-8.
  const Case cases[] = {
      {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9", true},  // box drawing and an accent
      {"\xF0\x9F\x98\x80", true},
      {"plain ASCII\r\n", false},                               // nothing multi-byte
      {"\xC9\xCD\xCD\xBB", false},                              // CP437 box drawing
      {"\xDB\xB2\xB1\xB0", false},                              // CP437 shading
      {"caf\x82", false},                                       // CP437 accent
      {"\xC0\xAF", false},                                      // overlong form
      {"\xED\xA0\x80", false},                                  // surrogate
      {"\xE2\x95", false},                                      // cut short
      {"\xC3\xA9\xFF", false},                                  // a byte UTF-8 never has
  };
  for (const Case& c : cases) EXPECT_EQ(IsUtf8Text(c.text), c.utf8) << c.text;
}

TEST(ScreenCheckTest, ScreenFindingsSayWhatCallersSee) {
  struct Case {
    const char* label;
    std::string screen;
    std::vector<std::pair<std::size_t, std::string>> findings;  // line and a part of the text
  };
  const Case cases[] = {
      {"good screen", "\x1b[1;36m\xC9\xCD\xBB\r\n\xBA \xBA\r\n\xC8\xCD\xBC\x1b[0m\r\n", {}},
      {"empty before Ctrl-Z", "", {{0, "empty before its first Ctrl-Z"}}},
      {"LF line ends", "one\ntwo\r\nthree\n", {{1, "2 lines end with LF alone"}}},
      {"UTF-8", "\xE2\x95\x94\xE2\x95\x97\r\n", {{0, "saved as UTF-8, not as code page 437"}}},
      {"too wide", "ok\r\n" + std::string(85, '-') + "\r\n", {{2, "85 columns wide here"}}},
  };
  for (const Case& c : cases) {
    const std::vector<Finding> found = CheckScreen("ART.ANS", c.screen);
    // Stops the test on a mismatch, since the loop below indexes both lists by the same position.
    ASSERT_EQ(found.size(), c.findings.size()) << c.label;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].file, "ART.ANS") << c.label;
      EXPECT_EQ(found[i].severity, Severity::kWarning) << c.label;
      EXPECT_EQ(found[i].line, c.findings[i].first) << c.label;
      EXPECT_NE(found[i].text.find(c.findings[i].second), std::string::npos) << c.label << ": " << found[i].text;
    }
  }
}

// A screen checked in pieces gives what the whole gives, wherever the pieces are cut:
// inside an escape sequence, a UTF-8 character or a CR LF.
TEST(ScreenCheckTest, PiecesOfAnySizeGiveTheFindingsOfTheWhole) {
  // What must survive between pieces is the escape state with its parameters, the UTF-8 state and
  // the last byte. In pieces of 4, the third screen splits as "one LF", "two CR", "LF thr", so the
  // CR is known only from the previous call.
  const std::string kScreens[] = {
      "\x1b[70C" "abcdefghijk\r\n",                       // 81 columns by a cursor move
      "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9\r\n",  // UTF-8
      "one\ntwo\r\nthree\n",                               // LF alone, and CR LF
      "\x1b[s\x1b[70C\x1b[u" "ab\r\n" + std::string(85, '-'),
      "\xE2\x95",                                          // UTF-8 cut short at the end
      "ab\x1b[",                                            // a sequence cut at the end
  };
  for (const std::string& screen : kScreens) {
    const std::vector<Finding> whole = CheckScreen("ART.ANS", screen);
    for (std::size_t size = 1; size <= 4; ++size) {
      // A scan accumulates and has no reset, so each piece size needs a new one.
      ScreenScan scan;
      // substr shortens the last piece when fewer than size bytes remain.
      for (std::size_t at = 0; at < screen.size(); at += size) scan.Add(std::string_view(screen).substr(at, size));
      const std::vector<Finding> pieces = scan.Findings("ART.ANS");
      ASSERT_EQ(pieces.size(), whole.size()) << screen << " in pieces of " << size;
      for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(pieces[i].line, whole[i].line) << screen << " in pieces of " << size;
        EXPECT_EQ(pieces[i].text, whole[i].text) << screen << " in pieces of " << size;
      }
    }
  }
}

}  // namespace
