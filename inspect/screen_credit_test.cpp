#include "inspect/screen_credit.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inspect/check.h"
#include "tests/art_rows.h"
#include "tests/expected_output.h"
#include "tests/fake_file_system.h"
#include "tests/sauce_record.h"

namespace {

constexpr Date kChristmasEve{1994, 12, 24};
const std::string kArt = "\x1B[0;1;44m  Winter  \x1B[0m\r\n";
const std::string kBlinkingArt = "\x1B[0m\r\n\x1B[5;44m  Winter  \x1B[0m\r\n";
const std::string kCredit = "\"Winter Night\" by Author of Group, 1996-12-01, 80 columns";

struct Expected {
  std::size_t line;
  Severity severity;
  std::string text;  // a part of the finding's text
};

// The findings of --check on the one screen of SCREENS.LST, ART/MAIN.ANS.
std::vector<Finding> ScreenFindings(const std::string& screen, bool utf8 = false) {
  FakeFileSystem fs;
  fs.files["SCREENS.LST"] = kMarkerText + "ART/MAIN.ANS\r\n";
  fs.files["ART/MAIN.ANS"] = screen;
  std::vector<Finding> found;
  for (const Finding& f : CheckAll(fs, kChristmasEve, std::nullopt, utf8).findings) {
    if (f.file == "ART/MAIN.ANS") found.push_back(f);
  }
  return found;
}

void ExpectFindings(const std::vector<Finding>& found, const std::vector<Expected>& expected,
                    const std::string& label) {
  std::string all;
  for (const Finding& f : found) all += "\n  " + std::to_string(f.line) + ": " + f.text;
  ASSERT_EQ(found.size(), expected.size()) << label << all;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(found[i].line, expected[i].line) << label << " #" << i << ": " << found[i].text;
    EXPECT_EQ(found[i].severity, expected[i].severity) << label << " #" << i << ": " << found[i].text;
    EXPECT_NE(found[i].text.find(expected[i].text), std::string::npos) << label << " #" << i << ": " << found[i].text;
  }
}

SauceFields Plain() {
  SauceFields r;
  r.flags = 0;
  return r;
}

TEST(ScreenCreditTest, TheCheckGivesTheCreditAndWarnsOfWhatCallersWillNotSee) {
  struct Row {
    std::string label;
    std::string screen;
    std::vector<Expected> findings;
  };
  SauceFields wide = Plain(), ice = Plain(), amiga = Plain(), other_page = Plain(), ega = Plain(), cut = Plain(),
              grown = Plain(), blank, no_size = Plain(), everything;
  wide.type_info[0] = 160;
  ice.flags = 0x01;
  amiga.font = "Amiga Topaz 1+";
  other_page.font = "IBM VGA 850";
  ega.font = "IBM EGA43";
  cut.file_size = 5000;
  grown.file_size = 10;
  blank = SauceFields{"", "", "", "", 0, 1, 1, {0, 0, 0, 0}, -1, 0, "", {}, ' ', "SAUCE00"};
  no_size.file_size = 0;
  everything.type_info[0] = 132;
  everything.font = "C64 PETSCII shifted";
  everything.file_size = 9999;
  const std::string record = SauceBytes(Plain(), kArt.size());
  const Row rows[] = {
      // The credit.
      {"credit", SauceFile(kArt, Plain()), {{0, Severity::kNote, kCredit}}},
      {"credit with iCE colours", SauceFile(kArt, ice), {{0, Severity::kNote, kCredit + ", iCE colours"}}},
      {"blank record", SauceFile(kArt, blank), {}},
      {"file size not given", SauceFile(kArt, no_size), {{0, Severity::kNote, kCredit}}},
      {"an IBM font", SauceFile(kArt, ega), {{0, Severity::kNote, kCredit}}},
      // What callers will not see as drawn.
      {"wider than 80",
       SauceFile(kArt, wide),
       {{0, Severity::kNote, "160 columns"}, {0, Severity::kWarning, "SAUCE gives the art 160 columns"}}},
      {"iCE colours where the art blinks",
       SauceFile(kBlinkingArt, ice),
       {{0, Severity::kNote, "iCE colours"}, {2, Severity::kWarning, "SAUCE says the art uses iCE colours"}}},
      {"blinking without iCE colours", SauceFile(kBlinkingArt, Plain()), {{0, Severity::kNote, kCredit}}},
      {"iCE colours, and a 5 that is a colour's number",
       SauceFile("\x1B[38;5;5;48;2;5;5;5m Winter \x1B[0m\r\n", ice),
       {{0, Severity::kNote, "iCE colours"}}},
      {"Amiga font",
       SauceFile(kArt, amiga),
       {{0, Severity::kNote, kCredit}, {0, Severity::kWarning, "the font 'Amiga Topaz 1+'"}}},
      {"another code page",
       SauceFile(kArt, other_page),
       {{0, Severity::kNote, kCredit}, {0, Severity::kWarning, "the font 'IBM VGA 850'"}}},
      {"cut short",
       SauceFile(kArt, cut),
       {{0, Severity::kNote, kCredit},
        {0, Severity::kWarning, "5000 bytes, but 25 stand before the record: the file was cut short"}}},
      {"grown",
       SauceFile(kArt, grown),
       {{0, Severity::kNote, kCredit},
        {0, Severity::kWarning, "10 bytes, but 25 stand before the record: the art was changed"}}},
      {"no Ctrl-Z before the record",
       kArt + record,
       {{0, Severity::kNote, kCredit}, {0, Severity::kWarning, "no Ctrl-Z (0x1A) stands before the SAUCE record"}}},
      {"a Ctrl-Z inside the art",
       std::string("\x1B[0m\x1A") + kArt.substr(5) + "\x1A" + record,
       {{0, Severity::kNote, kCredit}, {0, Severity::kWarning, "Ctrl-Z (0x1A) at byte 5 of 25"}}},
      {"everything at once",
       SauceFile(kBlinkingArt, everything),
       {{0, Severity::kNote, "132 columns, iCE colours"},
        {0, Severity::kWarning, "132 columns"},
        {0, Severity::kWarning, "C64 PETSCII shifted"},
        {0, Severity::kWarning, "9999 bytes"},
        {2, Severity::kWarning, "iCE colours"}}},
      {"wide as drawn",
       SauceFile("\r\n" + std::string(160, '#') + "\r\n", wide),
       {{0, Severity::kNote, "160 columns"}, {0, Severity::kWarning, "SAUCE gives the art 160 columns"}}},
  };
  for (const Row& row : rows) ExpectFindings(ScreenFindings(row.screen), row.findings, row.label);
}

// Art is judged as a caller's 80-column terminal draws it: rows that fill the 80 columns
// need no line end, and art is too wide where its record says so, or where a cursor move
// goes past the edge.
TEST(ScreenCreditTest, WidthIsWhatTheRecordDeclaresOrWhereAMoveGoesPastTheEdge) {
  struct Row {
    std::string label;
    std::string screen;
    std::vector<Expected> findings;
  };
  SauceFields wide = Plain();
  wide.type_info[0] = 132;
  const std::string kWideCredit = "\"Winter Night\" by Author of Group, 1996-12-01, 132 columns";
  std::string wide_with_moves;
  for (int row = 0; row < 4; ++row) wide_with_moves += ArtRow(60, row) + "\x1b[40C" + ArtRow(32, row) + "\r\n";
  const Row rows[] = {
      // Art within 80 columns, saved both ways.
      {"full rows without line ends", SauceFile(ArtOfFullRows(25), Plain()), {{0, Severity::kNote, kCredit}}},
      {"79 columns with CR LF", SauceFile(ArtWithCrLf(24, 79), Plain()), {{0, Severity::kNote, kCredit}}},
      // Art whose record declares it wider.
      {"132 columns with CR LF",
       SauceFile(ArtWithCrLf(10, 132), wide),
       {{0, Severity::kNote, kWideCredit},
        {0, Severity::kWarning,
         "SAUCE gives the art 132 columns: on a caller's 80-column terminal the rest of each "
         "line wraps onto the next one; choose art within 80 columns"}}},
      {"132 columns whose blanks are cursor moves past the edge",
       SauceFile(wide_with_moves, wide),
       {{0, Severity::kNote, kWideCredit}, {1, Severity::kWarning, "4 cursor moves go past the right edge"}}},
  };
  for (const Row& row : rows) ExpectFindings(ScreenFindings(row.screen), row.findings, row.label);
}

// A date in the record that is no date is left out of the credit, and said.
TEST(ScreenCreditTest, ADateThatIsNoDateIsAFinding) {
  struct Row {
    const char* label;
    std::string date;
    std::vector<Expected> findings;
  };
  const std::string kUndated = "\"Winter Night\" by Author of Group, 80 columns";
  // clang-format off
  const Row rows[] = {
      // Dates, and no date at all.
      {"a date", "19961201", {{0, Severity::kNote, kCredit}}},
      {"a leap day", "20240229", {{0, Severity::kNote, "2024-02-29"}}},
      {"blank", "", {{0, Severity::kNote, kUndated}}},
      // Dates that are not dates.
      {"month 13", "20011301",
       {{0, Severity::kNote, kUndated},
        {0, Severity::kNote, "the SAUCE record's date '20011301' is not a valid date"}}},
      {"no such day", "19990229",
       {{0, Severity::kNote, kUndated}, {0, Severity::kNote, "date '19990229' is not a valid date"}}},
      {"month 0", "19960001",
       {{0, Severity::kNote, kUndated}, {0, Severity::kNote, "date '19960001' is not a valid date"}}},
      {"a letter", "1996120x",
       {{0, Severity::kNote, kUndated}, {0, Severity::kNote, "date '1996120x' is not a valid date"}}},
      {"cut short", "1996",
       {{0, Severity::kNote, kUndated}, {0, Severity::kNote, "date '1996' is not a valid date"}}},
      {"control bytes are made visible", "\x1b[2J1996",
       {{0, Severity::kNote, kUndated}, {0, Severity::kNote, "date '^[[2J1996' is not a valid date"}}},
  };
  // clang-format on
  for (const Row& row : rows) {
    SauceFields r = Plain();
    r.date = row.date;
    ExpectFindings(ScreenFindings(SauceFile(kArt, r)), row.findings, row.label);
  }
}

// Bytes at the end of a screen that are no record give no credit, and no finding at all.
TEST(ScreenCreditTest, WhatIsNoRecordIsNoCredit) {
  SauceFields wrong_id, past, absurd_type, absurd_kind;
  wrong_id.id = "SAUCE99";
  past.comment_count = 200;
  absurd_type.data_type = 200;
  absurd_kind.file_type = 77;
  const std::string record = SauceBytes(SauceFields{}, kArt.size());
  const struct {
    const char* label;
    std::string screen;
  } rows[] = {
      {"no record", kArt + "\x1A"},
      {"short file", kArt.substr(0, 20) + "\x1A"
                                          "SAUCE00"},
      {"record cut short", kArt + "\x1A" + record.substr(0, 127)},
      {"wrong id", SauceFile(kArt, wrong_id)},
      {"comment count past the file", SauceFile(kArt, past)},
      {"absurd data type", SauceFile(kArt, absurd_type)},
      {"absurd file type", SauceFile(kArt, absurd_kind)},
  };
  for (const auto& row : rows) ExpectFindings(ScreenFindings(row.screen), {}, row.label);
}

// The credit is text from a file: shown in UTF-8 where the terminal takes it, and never
// able to move the cursor or retitle the window.
TEST(ScreenCreditTest, TheCreditIsCp437AndItsControlBytesAreMadeVisible) {
  SauceFields r = Plain();
  r.title = "Caf\x82 \x1B]0;owned\x07";
  r.author = "\xDB\xB2";
  const std::string screen = SauceFile(kArt, r);
  ExpectFindings(ScreenFindings(screen, true),
                 {{0, Severity::kNote, "\"Caf\xC3\xA9 ^[]0;owned^G\" by \xE2\x96\x88\xE2\x96\x93 of Group"}}, "UTF-8");
  const std::vector<Finding> cp437 = ScreenFindings(screen, false);
  ASSERT_EQ(cp437.size(), 1u);
  EXPECT_EQ(cp437[0].text.find('\x1B'), std::string::npos) << cp437[0].text;
  EXPECT_NE(cp437[0].text.find("^[]0;owned^G"), std::string::npos) << cp437[0].text;
}

// Runs never read past the first Ctrl-Z: a failure there costs the credit, and is no
// error, while one before it is the error runs meet.
TEST(ScreenCreditTest, AFailedReadPastTheCtrlZIsNoError) {
  // Four pieces of 64 KiB as the check reads them: the Ctrl-Z in the first, the record at
  // the end of the last.
  const std::string art = kArt + "\x1A" + std::string(4 * 65536 - kArt.size() - 130, 'x');
  FakeFileSystem clean;
  clean.files["SCREENS.LST"] = kMarkerText + "A.ANS\r\n";
  clean.files["A.ANS"] = SauceFile(art, Plain());
  CheckAll(clean, kChristmasEve, std::nullopt);
  // For each operation of the check that fails: whether the screen is an error, and
  // whether it has its credit.
  std::vector<std::pair<bool, bool>> outcomes;
  for (int fail_at = 1; fail_at <= clean.operations; ++fail_at) {
    FakeFileSystem fs;
    fs.files = clean.files;
    fs.fail_at = fail_at;
    fs.fail_code = DosCode::kDiskReadError;
    bool error = false, credit = false;
    for (const Finding& f : CheckAll(fs, kChristmasEve, std::nullopt).findings) {
      error = error || (f.file == "SCREENS.LST" && f.text.find("'A.ANS' cannot be read") != std::string::npos);
      credit = credit || (f.file == "A.ANS" && f.severity == Severity::kNote);
    }
    outcomes.emplace_back(error, credit);
  }
  // The scan of the screen: its open and first read are errors; the three reads past
  // the Ctrl-Z and the one that finds the end only lose the credit; the close, nothing.
  std::size_t open = 0;
  while (open < outcomes.size() && !outcomes[open].first) ++open;
  ASSERT_LT(open + 6, outcomes.size());
  EXPECT_TRUE(outcomes[open].first && outcomes[open + 1].first);
  for (std::size_t i = open + 2; i < open + 6; ++i) {
    EXPECT_EQ(outcomes[i], std::make_pair(false, false)) << "operation " << i + 1;
  }
  EXPECT_EQ(outcomes[open + 6], std::make_pair(false, true)) << "the close";
}

// The preview's header reads the credit of the screen as the run finds it.
TEST(ScreenCreditTest, ReadSauceFindsTheScreenAsRunsDo) {
  FakeFileSystem fs;
  fs.files["ART/MAIN.ANS"] = SauceFile(kArt, Plain());
  fs.files["PLAIN.ANS"] = kArt;
  const std::optional<SauceRecord> found = ReadSauce(fs, "ART/MAIN.ANS");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(ShownCredit(*found, true), kCredit);
  EXPECT_FALSE(ReadSauce(fs, "PLAIN.ANS").has_value());
  EXPECT_FALSE(ReadSauce(fs, "GONE.ANS").has_value());
  EXPECT_EQ(fs.OpenHandles(), 0u);
}

}  // namespace
