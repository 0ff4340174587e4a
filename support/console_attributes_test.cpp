#include "support/console_attributes.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/console.h"

namespace {

// The steps as text: "t:..." for text, "a:XX" for an attribute in hex, "clear".
std::string Describe(const std::vector<ConsoleStep>& steps) {
  std::string out;
  for (const ConsoleStep& step : steps) {
    if (!out.empty()) out += ' ';
    switch (step.kind) {
      case ConsoleStep::Kind::kText: out += "t:" + std::string(step.text); break;
      case ConsoleStep::Kind::kAttribute: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "a:%02X", step.attribute);
        out += hex;
        break;
      }
      case ConsoleStep::Kind::kClear: out += "clear"; break;
    }
  }
  return out;
}

TEST(ConsoleAttributesTest, EachPaletteColourTheConsoleSetsIsItsOwnAttribute) {
  // The console's own sequences for every colour come back as that palette number.
  for (int n = 0; n < 16; ++n) {
    Console console(-1, Display::kColour);
    console.SetTextColour(static_cast<Colour>(n));
    console.SetBackground(static_cast<Colour>(15 - n));
    console.Write("x");
    std::uint8_t attribute = 0x07;
    const auto steps = SplitForConsoleAttributes(console.Pending(), &attribute, 0x07);
    EXPECT_EQ(attribute, (15 - n) << 4 | n) << "colour " << n;
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(Describe({steps.back()}), "t:x") << "colour " << n;
  }
}

TEST(ConsoleAttributesTest, SequencesBecomeStepsAndTheTextStaysWhole) {
  struct Case {
    const char* label;
    std::string text;
    std::string steps;
    std::uint8_t after;
  };
  // clang-format off
  const Case cases[] = {
      {"plain text", "abc\r\n", "t:abc\r\n", 0x07},
      {"the run's start", "\x1b[36m\x1b[40m\x1b[2J\x1b[H\x1b[96m\r\n", "a:03 a:03 clear a:0B t:\r\n", 0x0B},
      {"reset goes back to the console's own", "\x1b[91mred\x1b[0m.", "a:0C t:red a:07 t:.", 0x07},
      {"empty parameters reset", "\x1b[1;31mA\x1b[mB", "a:0C t:A a:07 t:B", 0x07},
      {"bold and blink are bright, as on a PC", "\x1b[5;1;34;41mX", "a:C9 t:X", 0xC9},
      {"default colours", "\x1b[33;44m\x1b[39;49m", "a:16 a:07", 0x07},
      // A screen's art may carry what the console cannot show: dropped, text kept.
      {"cursor moves dropped", "a\x1b[10;5Hb\x1b[Kc", "t:a t:b t:c", 0x07},
      {"lone escape dropped", "a\x1b" "b", "t:a t:b", 0x07},
      {"cut-off sequence at the end", "a\x1b[3", "t:a", 0x07},
      // What the preview writes after a screen: the colours and the character set set back.
      {"character set reset", "art\x1b[0m\x0f\x1b(B.", "t:art a:07 t:.", 0x07},
      {"line-drawing set chosen", "\x1b)0\x0eqqq\x0f", "t:qqq", 0x07},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::uint8_t attribute = 0x07;
    EXPECT_EQ(Describe(SplitForConsoleAttributes(c.text, &attribute, 0x07)), c.steps) << c.label;
    EXPECT_EQ(attribute, c.after) << c.label;
  }
}

}  // namespace
