/*
 * Tests that build a screen file in memory, pass its bytes to ParseSauce and compare the record's
 * fields, its derived answers and its credit text with what was stored. A test sets fields on a
 * Record and has File turn them into bytes; where the bytes before the record matter, it cuts the
 * record off and joins it to its own. Each result is asserted to exist before it is dereferenced,
 * since a refused file gives an empty optional. The last test feeds one file to SauceTail in
 * pieces of several sizes and expects what ParseSauce gives for the whole.
 */
#include "inspect/sauce.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/sauce_record.h"

namespace {

using Record = SauceFields;

// Setting `comments` stores both the block and its count, while setting `comment_count` alone
// changes the number in the record and adds no block. Tests use the second form to make a count
// that disagrees with the file.
std::string File(const std::string& art, const Record& r) { return SauceFile(art, r); }

const std::string kArt = "\x1B[0;1;44m  Winter  \x1B[0m\r\n";

TEST(SauceTest, ARecordGivesEveryField) {
  Record r;
  r.comments = {"Drawn for the", "winter of 1996"};
  // The two bytes of each value differ, so a swapped order would show, as 0x3412 here. Both bytes
  // of 0xABCD have their top bit set, which would also expose a sign-extended char.
  r.type_info[2] = 0x1234;
  r.type_info[3] = 0xABCD;
  const std::optional<SauceRecord> got = ParseSauce(File(kArt, r));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->title, "Winter Night");
  EXPECT_EQ(got->author, "Author");
  EXPECT_EQ(got->group, "Group");
  EXPECT_EQ(got->date, "19961201");
  EXPECT_EQ(got->file_size, kArt.size());
  EXPECT_EQ(got->art_size, kArt.size());
  EXPECT_EQ(got->data_type, 1);
  EXPECT_EQ(got->file_type, 1);
  EXPECT_EQ(got->type_info[0], 80);
  EXPECT_EQ(got->type_info[1], 25);
  EXPECT_EQ(got->type_info[2], 0x1234);
  EXPECT_EQ(got->type_info[3], 0xABCD);
  EXPECT_EQ(got->flags, 0x01);
  EXPECT_EQ(got->font, "IBM VGA");
  EXPECT_EQ(got->comments, (std::vector<std::string>{"Drawn for the", "winter of 1996"}));
  EXPECT_EQ(got->Columns(), 80);
  EXPECT_TRUE(got->IceColours());
  EXPECT_TRUE(got->PcFont());
  EXPECT_TRUE(got->SizeAgrees());
  EXPECT_EQ(CreditText(*got), "\"Winter Night\" by Author of Group, 1996-12-01, 80 columns, iCE colours");
}

TEST(SauceTest, FieldsLoseTheirPaddingOfSpacesOrNuls) {
  for (const char pad : {' ', '\0'}) {
    Record r;
    r.pad = pad;
    // Blanks in front and inside belong to the text and must survive; only those at the end count
    // as padding.
    r.title = "  Two  words";
    r.comments = {"a comment  "};
    const std::optional<SauceRecord> got = ParseSauce(File(kArt, r));
    // The pad is printed as a number because a NUL or a blank would be invisible in the failure
    // message.
    ASSERT_TRUE(got.has_value()) << int(pad);
    EXPECT_EQ(got->title, "  Two  words") << int(pad);
    EXPECT_EQ(got->author, "Author") << int(pad);
    EXPECT_EQ(got->comments, std::vector<std::string>{"a comment"}) << int(pad);
  }
  Record r;
  // The length is given because a plain literal would end at the NUL. All 10 bytes are stored, and
  // the expected "Night" shows that a field ends at its first NUL, whatever follows it.
  r.title = std::string("Night\0junk", 10);
  r.font = std::string("IBM VGA\0\xFF\xFF", 10);
  const std::optional<SauceRecord> got = ParseSauce(File(kArt, r));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->title, "Night");
  EXPECT_EQ(got->font, "IBM VGA");
}

TEST(SauceTest, CreditLeavesOutWhatIsBlank) {
  struct Row {
    const char* label;
    std::string title, author, group, date;
    std::uint8_t data_type, file_type;
    std::uint16_t columns;
    std::uint8_t flags;
    std::string credit;
  };
  const Row rows[] = {
      {"all", "T", "A", "G", "19961201", 1, 1, 80, 1, "\"T\" by A of G, 1996-12-01, 80 columns, iCE colours"},
      {"no title", "", "A", "G", "19961201", 1, 1, 80, 0, "by A of G, 1996-12-01, 80 columns"},
      {"group only", "T", "", "G", "", 1, 1, 0, 0, "\"T\" by G"},
      {"author only", "", "A", "", "", 1, 1, 0, 0, "by A"},
      {"date only", "", "", "", "20240229", 1, 1, 0, 0, "2024-02-29"},
      {"one column", "", "", "", "", 1, 0, 1, 0, "1 column"},
      {"nothing", "", "", "", "", 1, 1, 0, 0, ""},
      // Dates that are not dates are left out.
      {"spaces", "T", "", "", "        ", 1, 1, 0, 0, "\"T\""},
      {"no such day", "T", "", "", "19990229", 1, 1, 0, 0, "\"T\""},
      {"month 13", "T", "", "", "19991301", 1, 1, 0, 0, "\"T\""},
      {"letters", "T", "", "", "1996120x", 1, 1, 0, 0, "\"T\""},
      {"zeros", "T", "", "", "00000000", 1, 1, 0, 0, "\"T\""},
      // Width and flags where the kind of art has them, and not where it has none.
      {"binary text", "", "", "", "", 5, 80, 0, 1, "160 columns, iCE colours"},
      {"xbin", "", "", "", "", 6, 0, 132, 1, "132 columns"},
      {"rip", "", "", "", "", 1, 3, 640, 1, ""},
      {"bitmap", "", "", "", "", 2, 0, 640, 1, ""},
  };
  for (const Row& row : rows) {
    Record r;
    // Every field the credit draws on is set, even when blank, because a default left in place
    // would appear in the credit.
    r.title = row.title;
    r.author = row.author;
    r.group = row.group;
    r.date = row.date;
    r.data_type = row.data_type;
    r.file_type = row.file_type;
    // The binary text row stores 0 here and still expects 160 columns: for that kind the width is
    // twice the file type, 80. The 640 of the rip and bitmap rows is no column count, so it must
    // not show.
    r.type_info[0] = row.columns;
    r.flags = row.flags;
    const std::optional<SauceRecord> got = ParseSauce(File(kArt, r));
    ASSERT_TRUE(got.has_value()) << row.label;
    EXPECT_EQ(CreditText(*got), row.credit) << row.label;
  }
}

// The date field as stored is kept beside the date, so that one that is no date can be said.
TEST(SauceTest, ADateThatIsNoDateIsKeptAsStored) {
  struct Row {
    const char* label;
    std::string stored;  // the field's 8 bytes
    std::string date, stored_date;
    bool invalid;
  };
  // Padding is removed before the two fields are compared: "1996" with four blanks leaves a stored
  // date but no valid one, so it is invalid, while eight blanks or NULs leave both empty and count
  // as no date. Zeros are digits, not padding, so they stay.
  const Row rows[] = {
      // Dates, and no date.
      {"a date", "19961201", "19961201", "19961201", false},
      {"spaces", "        ", "", "", false},
      {"NULs", std::string(8, '\0'), "", "", false},
      // Not dates.
      {"month 13", "20011301", "", "20011301", true},
      {"February 29 of a common year", "19990229", "", "19990229", true},
      {"zeros", "00000000", "", "00000000", true},
      {"cut short, padded with spaces", "1996    ", "", "1996", true},
      {"cut short by a NUL", std::string("199612\0\0", 8), "", "199612", true},
  };
  for (const Row& row : rows) {
    Record r;
    r.date = row.stored;
    const std::optional<SauceRecord> got = ParseSauce(File(kArt, r));
    ASSERT_TRUE(got.has_value()) << row.label;
    EXPECT_EQ(got->date, row.date) << row.label;
    EXPECT_EQ(got->stored_date, row.stored_date) << row.label;
    EXPECT_EQ(got->DateIsInvalid(), row.invalid) << row.label;
  }
}

TEST(SauceTest, FlagsGiveLetterSpacingAndFontsOtherThanThePcsAreTold) {
  struct Row {
    std::uint8_t flags;
    std::string font;
    int letter_spacing;
    bool pc_font;
  };
  // Bit 0x02 asks for 8 pixels and 0x04 for 9. In 0x05 the iCE bit 0x01 is set as well and must
  // not disturb the 9.
  const Row rows[] = {
      {0x00, "", 0, true},
      {0x02, "IBM VGA", 8, true},
      {0x04, "IBM EGA43", 9, true},
      {0x06, "IBM VGA 437", 0, true},  // both bits: no meaning
      {0x05, "IBM VGA50 437", 9, true},
      {0x00, "IBM VGA 850", 0, false},
      {0x00, "Amiga Topaz 1+", 0, false},
      {0x00, "C64 PETSCII shifted", 0, false},
  };
  for (const Row& row : rows) {
    Record r;
    r.flags = row.flags;
    r.font = row.font;
    const std::optional<SauceRecord> got = ParseSauce(File(kArt, r));
    ASSERT_TRUE(got.has_value()) << row.font;
    EXPECT_EQ(got->LetterSpacing(), row.letter_spacing) << row.font;
    EXPECT_EQ(got->PcFont(), row.pc_font) << row.font;
  }
}

TEST(SauceTest, FileSizeIsComparedWithTheBytesBeforeTheRecord) {
  struct Row {
    const char* label;
    std::string before;  // the bytes the record follows
    std::uint32_t file_size;
    std::size_t comments;
    bool agrees;
  };
  // The art is 1000 bytes, so the sizes found are easy to follow: 600 when cut short, 1004 when
  // grown. In the row with comments the literal is split after \x1A because the C of COMNT is a
  // hex digit and would be read into the escape. Its block is 5 + 2 * 64 = 133 bytes.
  const std::string art(1000, 'x');
  // clang-format off
  const Row rows[] = {
      {"as saved", art + "\x1A", 1000, 0, true},
      {"ctrl-z counted", art + "\x1A", 1001, 0, true},
      {"no ctrl-z", art, 1000, 0, true},
      {"not given", art + "\x1A", 0, 0, true},
      {"with comments", art + "\x1A" "COMNT" + std::string(128, ' '), 1000, 2, true},
      {"cut short", art.substr(0, 600) + "\x1A", 1000, 0, false},
      {"grown", art + "more\x1A", 1000, 0, false},
  };
  // clang-format on
  for (const Row& row : rows) {
    Record r;
    r.file_size = row.file_size;  // 0: not given
    // Only the count goes into the record; the block it refers to, if any, is already in `before`.
    r.comment_count = static_cast<int>(row.comments);
    std::string file = File("", r);
    // Keeps just the 128-byte record and puts the row's own bytes in front, so the row alone
    // decides whether a Ctrl-Z or a comment block comes before it.
    file = row.before + file.substr(file.size() - 128);
    const std::optional<SauceRecord> got = ParseSauce(file);
    ASSERT_TRUE(got.has_value()) << row.label;
    EXPECT_EQ(got->SizeAgrees(), row.agrees) << row.label << " art_size " << got->art_size;
  }
}

TEST(SauceTest, WhatIsNotARecordIsNoCredit) {
  struct Row {
    const char* label;
    std::string file;
  };
  // Each of these differs from a good record in one field, so a refusal can come only from that
  // field.
  Record wrong_id, old_version, unknown_data, unknown_char, comments_past;
  wrong_id.id = "SAUCY00";
  old_version.id = "SAUCE01";
  unknown_data.data_type = 9;
  unknown_char.file_type = 9;
  // 255 lines need 5 + 255 * 64 = 16325 bytes before the record, far more than kArt has.
  comments_past.comment_count = 255;
  // With no art the file is one Ctrl-Z and the record, so dropping a byte leaves exactly 128. The
  // rows then take one byte away, or add two so that the last 128 bytes start inside the record.
  const std::string good = File("", Record{}).substr(1);  // the record alone
  const Row rows[] = {
      {"empty", ""},
      {"short", good.substr(0, 127)},
      {"screen without record", std::string(500, 'x')},
      {"id not at the end", good + "\r\n"},
      {"wrong id", File(kArt, wrong_id)},
      {"unknown version", File(kArt, old_version)},
      {"unknown data type", File(kArt, unknown_data)},
      {"unknown character type", File(kArt, unknown_char)},
      {"comments past the file", File(kArt, comments_past)},
  };
  for (const Row& row : rows) EXPECT_FALSE(ParseSauce(row.file).has_value()) << row.label;
}

TEST(SauceTest, ACommentCountWithoutItsBlockGivesNoComments) {
  Record r;
  r.comment_count = 2;
  // 400 bytes leave room for the 133 that two comment lines would take, so the count is possible
  // and the record stands. No block is found there, so nothing may be taken off the art size.
  const std::optional<SauceRecord> got = ParseSauce(File(std::string(400, 'x'), r));
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->comments.empty());
  EXPECT_EQ(got->art_size, 400u);
  EXPECT_TRUE(got->SizeAgrees());
}

// A screen read in pieces keeps only its end: the record found there is the one the
// whole file gives, for any size of piece, with the longest comment block there is.
TEST(SauceTest, TheEndOfAFileReadInPiecesGivesTheSameRecord) {
  Record r;
  // 255 is the highest count one byte holds, which makes the block, the record and the Ctrl-Z fill
  // kSauceReach exactly. The text in the first line shows that the far end of the block is still
  // in the tail.
  r.comments.assign(255, "");
  r.comments.front() = "first";
  r.comments.back() = "last";
  std::string art;
  // The art is several times kSauceReach, so the tail has to drop bytes, and the running number
  // keeps its lines from repeating.
  for (int i = 0; art.size() < 100000; ++i)
    art += "\x1B[1;3" + std::to_string(i % 8) + "m" + std::to_string(i) + "\r\n";
  const std::string file = File(art, r);
  const std::optional<SauceRecord> whole = ParseSauce(file);
  ASSERT_TRUE(whole.has_value());
  ASSERT_EQ(whole->comments.size(), 255u);
  // Small pieces split the record and its block at many places, kSauceReach is a piece as long as
  // the limit, and 65536 is longer than all that need be kept.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, kSauceReach, std::size_t{65536}}) {
    SauceTail tail;
    // substr stops at the end of the file, so the last piece may be shorter.
    for (std::size_t at = 0; at < file.size(); at += piece) tail.Add(std::string_view(file).substr(at, piece));
    const std::optional<SauceRecord> got = tail.Record();
    ASSERT_TRUE(got.has_value()) << piece;
    EXPECT_EQ(tail.Size(), file.size()) << piece;
    // The art size must count the bytes already dropped too, so it cannot come from the kept end
    // alone.
    EXPECT_EQ(got->art_size, art.size()) << piece;
    EXPECT_EQ(got->comments, whole->comments) << piece;
    EXPECT_EQ(CreditText(*got), CreditText(*whole)) << piece;
  }
  // A count that reaches past the start of the file is none, read in pieces or not.
  Record past;
  past.comment_count = 255;
  // The whole file is shorter than kSauceReach, so the start of what the tail holds is the real
  // start of the file and the count must be refused.
  const std::string short_file = File(std::string(100, 'x'), past);
  SauceTail tail;
  // Each view points at the loop variable, which is gone after its turn, so this also relies on
  // the tail keeping its own copy of the bytes.
  for (const char c : short_file) tail.Add(std::string_view(&c, 1));
  EXPECT_FALSE(tail.Record().has_value());
}

}  // namespace
