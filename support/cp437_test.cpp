#include "support/cp437.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(KESTRAVO_SOURCE_DIR) + "/tests/fixtures/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fixture holds box drawing, shading, accented letters, Greek and symbols, control
// glyphs and an ANSI colour sequence; the expected UTF-8 was made with iconv's IBM437
// table (which leaves control bytes alone) and the glyphs of the four control bytes.
TEST(Cp437Test, SampleScreenComesOutByteForByte) {
  EXPECT_EQ(Cp437ToUtf8(Fixture("cp437_sample.ans")), Fixture("cp437_sample.utf8"));
}

// Every byte from 0x80 to 0xFF, against iconv's IBM437 table.
TEST(Cp437Test, HighHalfMatchesTheCodePage) {
  EXPECT_EQ(Cp437ToUtf8(Fixture("cp437_high_half.bin")), Fixture("cp437_high_half.utf8"));
}

TEST(Cp437Test, BytesATerminalActsOnPassThrough) {
  const std::string controls("\x00\x07\x08\x09\x0A\x0C\x0D\x1B[1;31mA~", 15);
  EXPECT_EQ(Cp437ToUtf8(controls), controls);
  EXPECT_EQ(Cp437ToUtf8("\x01\x1F"), "\u263A\u25BC");
  EXPECT_EQ(Cp437ToUtf8("\xFF"), "\u00A0");
}

// A name takes the same letters as a screen from 0x80 up; below, every byte is its own,
// control bytes included, since a name has no glyphs for them.
TEST(Cp437Test, NamesTakeTheHighHalfOnly) {
  EXPECT_EQ(Cp437NameInUtf8(Fixture("cp437_high_half.bin")), Fixture("cp437_high_half.utf8"));
  const std::string low("\x01\x10\x1B\x7FMAIN.ANS", 12);
  EXPECT_EQ(Cp437NameInUtf8(low), low);
  EXPECT_EQ(Cp437NameInUtf8("\xC3\xA9.ANS"), "\u251C\u2310.ANS");
}

}  // namespace

// One rule for names and for screens read a piece at a time: each row is judged whole by
// IsUtf8 and byte by byte by Utf8Scan, which must agree.
TEST(Cp437Test, Utf8IsWellFormedOnlyWithinItsLimits) {
  struct Case {
    const char* label;
    std::string text;
    bool well_formed;
    bool multibyte;
  };
  // clang-format off
  const Case cases[] = {
      // Well formed.
      {"empty", "", true, false},
      {"ASCII", "MAIN.ANS\r\n", true, false},
      {"two bytes", "caf\xC3\xA9", true, true},
      {"three bytes, box drawing", "\xE2\x95\x94", true, true},
      {"four bytes", "\xF0\x9F\x98\x80", true, true},
      {"lowest three-byte form", "\xE0\xA0\x80", true, true},
      {"last before the surrogates", "\xED\x9F\xBF", true, true},
      {"lowest four-byte form", "\xF0\x90\x80\x80", true, true},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", true, true},
      // Not UTF-8.
      {"code page 437 box drawing", "\xC9\xCD\xBB", false, false},
      {"overlong two bytes", "\xC0\xAF", false, false},
      {"overlong two bytes, C1", "\xC1\xBF", false, false},
      {"overlong three bytes", "\xE0\x9F\xBF", false, false},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", false, false},
      {"surrogate", "\xED\xA0\x80", false, false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, false},
      {"lead byte F5", "\xF5\x80\x80\x80", false, false},
      {"continuation without a lead", "A\x80", false, false},
      {"cut short", "\xE2\x95", false, false},
      {"ASCII where a continuation is due", "\xC3" "A", false, false},
      {"a whole character, then a stray byte", "\xC3\xA9\xFF", false, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(IsUtf8(c.text), c.well_formed) << c.label;
    Utf8Scan scan;
    for (const char byte : c.text) scan.Add(std::string_view(&byte, 1));
    EXPECT_EQ(scan.WellFormed(), c.well_formed) << c.label;
    EXPECT_EQ(scan.Multibyte(), c.multibyte) << c.label;
  }
}
