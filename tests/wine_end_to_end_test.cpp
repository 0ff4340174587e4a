// What only the Windows build has, run under Wine: runs of several nodes taking turns by
// a named mutex, and a welcome screen that a BBS node holds open.
#include <gtest/gtest.h>

#include "tests/expected_output.h"

namespace {

TEST(WineEndToEndTest, SlashQuestionMarkShowsTheHelp) {
  ScratchDir dir;
  const RunResult r = Kestravo(dir, {"/?"});
  EXPECT_EQ(r.output.rfind("Usage: kestravo [OPTION]... WELCOME-SCREEN\n", 0), 0u) << r.output;
  EXPECT_EQ(r.status, 0);
}

}  // namespace
