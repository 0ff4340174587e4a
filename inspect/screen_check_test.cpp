#include "inspect/screen_check.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/art_rows.h"

namespace {

// Where the cursor is, as a terminal has it, is seen in where a move from there lands:
// each row moves the cursor and then asks for a column just within the edge or just past it.
TEST(ScreenCheckTest, TheCursorIsFollowedAsOnATerminal) {
  struct Case {
    const char* label;
    std::string screen;
    std::size_t moves, tabs, line;  // past the edge; the first one's line
    int column;                     // the first one's column
  };
  const std::string k79(79, 'x');
  const Case cases[] = {
      // Nothing past the edge.
      {"empty", "", 0, 0, 0, 0},
      {"cut sequence at the end", "ab\x1b[", 0, 0, 0, 0},
      {"colour sequences draw nothing", "\x1b[1;33;40m" + std::string(78, 'x') + "\x1b[0m\x1b[1C", 0, 0, 0, 0},
      {"NUL and BEL draw nothing", std::string(78, 'x') + std::string("\x07\x00", 2) + "\x1b[1C", 0, 0, 0, 0},
      {"CR goes back to the left edge", std::string(60, 'a') + "\r\x1b[79C", 0, 0, 0, 0},
      {"backspace", "ab\b\b\b\x1b[79C", 0, 0, 0, 0},
      {"back stops at the left edge", "\x1b[5D\x1b[79C", 0, 0, 0, 0},
      {"save and restore", "\x1b[s\x1b[70C\x1b[u\x1b[79C", 0, 0, 0, 0},
      {"a position with only a row is column 1", "abc\x1b[5H\x1b[79C", 0, 0, 0, 0},
      {"clearing the screen homes the cursor", "abc\x1b[2J\x1b[79C", 0, 0, 0, 0},
      {"up and down keep the column", "\x1b[40C\x1b[2A\x1b[3B\x1b[39C", 0, 0, 0, 0},
      {"a character past the last column wraps", k79 + "xy\x1b[78C", 0, 0, 0, 0},
      // Past the edge, by one column.
      {"CP437 bytes are one column each", std::string(78, '\xDB') + "\x1b[2C", 1, 0, 1, 81},
      {"back from the left edge, then forward", "\x1b[5D\x1b[80C", 1, 0, 1, 81},
      {"LF alone keeps the column", std::string(50, 'a') + "\n\x1b[31C", 1, 0, 2, 82},
      {"a full row leaves the cursor at the edge", k79 + "x\x1b[1C", 1, 0, 1, 81},
      {"a column past the edge", "\x1b[81G", 1, 0, 1, 81},
      {"a position past the edge", "\x1b[2;81f", 1, 0, 1, 81},
      {"the tab stop after column 73", k79.substr(0, 72) + "\t", 0, 1, 1, 81},
      {"counted by kind, the first one's line", "a\r\nb\r\n\t\t\t\t\t\t\t\t\t\t\x1b[99C\x1b[99C", 2, 1, 3, 81},
  };
  for (const Case& c : cases) {
    ScreenScan scan;
    scan.Add(c.screen);
    const EdgeOverrun& overrun = scan.Overrun();
    EXPECT_EQ(overrun.moves, c.moves) << c.label;
    EXPECT_EQ(overrun.tabs, c.tabs) << c.label;
    EXPECT_EQ(overrun.line, c.line) << c.label;
    EXPECT_EQ(overrun.column, c.column) << c.label;
  }
}

// A caller's terminal is 80 columns wide: a character past column 80 starts the next row,
// and a cursor move or tab stops at column 80. Only a move or tab that would go further
// puts the art elsewhere than it was drawn.
TEST(ScreenCheckTest, ArtIsJudgedAsAnEightyColumnTerminalDrawsIt) {
  struct Row {
    const char* label;
    std::string screen;
    std::vector<std::pair<std::size_t, std::string>> findings;  // line and a part of the text
  };
  // Rows whose runs of blanks are written as cursor moves forward, as editors save them.
  std::string forward_with_crlf, forward_full_rows, past_on_line_three = "\x1b[0m\r\n" + ArtRow(79, 1) + "\r\n";
  for (int row = 0; row < 4; ++row) {
    forward_with_crlf += ArtRow(30, row) + "\x1b[40C" + ArtRow(9, row) + "\r\n";
    forward_full_rows += ArtRow(30, row) + "\x1b[40C" + ArtRow(10, row);
  }
  past_on_line_three += ArtRow(60, 2) + "\x1b[25C" + ArtRow(5, 2) + "\r\n" + ArtRow(79, 3) + "\r\n";
  // clang-format off
  const Row rows[] = {
      // Art within 80 columns, saved both ways.
      {"full rows without line ends", ArtOfFullRows(6), {}},
      {"79 columns with CR LF", ArtWithCrLf(6, 79), {}},
      {"full rows, each with CR LF", ArtWithCrLf(6, 80), {}},
      {"full rows, then shorter ones with CR LF",
       ArtOfFullRows(3) + ArtRow(40, 3) + "\r\n" + ArtRow(79, 4) + "\r\n", {}},
      {"one long line of full rows", ArtOfFullRows(23), {}},
      // Cursor moves and tabs that stay within the edge.
      {"blanks as cursor moves, with CR LF", forward_with_crlf, {}},
      {"blanks as cursor moves, in full rows without line ends", forward_full_rows, {}},
      {"a character after a full row wraps, so a move from there fits",
       ArtRow(80, 0) + "x\x1b[78Cy", {}},
      {"to column 80, and to column 80 of a row", "\x1b[80Gx\x1b[5;80Hy", {}},
      {"tabs to column 73, then 8 characters", std::string(9, '\t') + "abcdefgh\r\n", {}},
      {"back from the edge", ArtRow(80, 0) + "\x1b[10D" "abc\r\n", {}},
      // Cursor moves and tabs past the edge, named on their line.
      {"forward past the edge", past_on_line_three,
       {{3, "a cursor move here goes to column 86, past the right edge of a caller's 80-column terminal"}}},
      {"to a column past the edge", "\x1b[81Gx", {{1, "a cursor move here goes to column 81"}}},
      {"to a position past the edge", "a\r\nb\r\n\x1b[10;100Hc", {{3, "a cursor move here goes to column 100"}}},
      {"a tab past the edge", ArtRow(74, 0) + "\tx\r\n", {{1, "a tab here goes to column 81"}}},
      {"a move right after a full row starts at the edge", ArtRow(80, 0) + "\x1b[5C" + ArtRow(10, 1),
       {{1, "a cursor move here goes to column 85"}}},
      {"tabs alone, counted", "\x1b[79G\t\r\n\x1b[79G\t\r\n",
       {{1, "2 tabs go past the right edge of a caller's 80-column terminal, the first here, to column 81"}}},
      {"several, counted from the first",
       "ok\r\n\x1b[90G.\r\n\x1b[1;95H.\r\n" + ArtRow(75, 0) + "\t\x1b[3C.\r\n",
       {{2, "3 cursor moves and 1 tab go past the right edge of a caller's 80-column terminal, the first "
            "here, to column 90"}}},
  };
  // clang-format on
  for (const Row& row : rows) {
    const std::vector<Finding> found = CheckScreen("ART.ANS", row.screen);
    std::string all;
    for (const Finding& f : found) all += "\n  " + std::to_string(f.line) + ": " + f.text;
    EXPECT_EQ(found.size(), row.findings.size()) << row.label << all;
    if (found.size() != row.findings.size()) continue;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].severity, Severity::kWarning) << row.label;
      EXPECT_EQ(found[i].line, row.findings[i].first) << row.label;
      EXPECT_NE(found[i].text.find(row.findings[i].second), std::string::npos) << row.label << ": " << found[i].text;
    }
  }
}

TEST(ScreenCheckTest, Utf8IsToldFromCodePage437) {
  struct Case {
    std::string text;
    bool utf8;
  };
  const Case cases[] = {
      {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9", true},  // box drawing and an accent
      {"\xF0\x9F\x98\x80", true},
      {"plain ASCII\r\n", false},   // nothing multi-byte
      {"\xC9\xCD\xCD\xBB", false},  // CP437 box drawing
      {"\xDB\xB2\xB1\xB0", false},  // CP437 shading
      {"caf\x82", false},           // CP437 accent
      {"\xC0\xAF", false},          // overlong form
      {"\xED\xA0\x80", false},      // surrogate
      {"\xE2\x95", false},          // cut short
      {"\xC3\xA9\xFF", false},      // a byte UTF-8 never has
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
      {"a cursor move past the edge", "ok\r\n\x1b[5;85H-\r\n", {{2, "a cursor move here goes to column 85"}}},
  };
  for (const Case& c : cases) {
    const std::vector<Finding> found = CheckScreen("ART.ANS", c.screen);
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
  const std::string kScreens[] = {
      "\x1b[70Cabcdefghijk\x1b[C\r\n",                         // a cursor move past the edge
      ArtOfFullRows(3) + "\t\x1b[C",                           // full rows, a tab and a move past the edge
      "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9\r\n",  // UTF-8
      "one\ntwo\r\nthree\n",                                   // LF alone, and CR LF
      "\x1b[s\x1b[70C\x1b[u"
      "ab\r\n" +
          std::string(85, '-') + "\x1b[79C",
      "\xE2\x95",  // UTF-8 cut short at the end
      "ab\x1b[",   // a sequence cut at the end
  };
  for (const std::string& screen : kScreens) {
    const std::vector<Finding> whole = CheckScreen("ART.ANS", screen);
    for (std::size_t size = 1; size <= 4; ++size) {
      ScreenScan scan;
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
