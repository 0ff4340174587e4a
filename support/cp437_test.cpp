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
