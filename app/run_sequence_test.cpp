#include "app/run_sequence.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/fake_file_system.h"

namespace {

const std::string kMarkerText(1, '\x10');

struct RunOutcome {
  std::string console;
  int status;
};

RunOutcome RunOn(FakeFileSystem& fs, bool terminal) {
  const char* argv[] = {"kestravo", "/bbs/WELCOME.ANS", nullptr};
  Console console(-1, terminal);
  const int status = RunKestravo(2, argv, console, fs, [] { return Date{1994, 12, 24}; });
  return RunOutcome{console.Pending(), status};
}

void PutChristmasDirectory(FakeFileSystem& fs) {
  fs.files["SCREENS.PCK"] = "12-20 XMAS.LST 12-31\r\n";
  fs.files["SCREENS.LST"] = kMarkerText + "NORMAL.SCR\r\n";
  fs.files["XMAS.LST"] = kMarkerText + "SANTA1.SCR\r\nSANTA2.SCR\r\nSANTA3.SCR\r\n";
  fs.files["SANTA2.SCR"] = "Ho ho ho\r\n\x1A";
}

TEST(RunSequenceTest, ChristmasRunComesOutLineForLine) {
  FakeFileSystem fs;
  PutChristmasDirectory(fs);
  const RunOutcome run = RunOn(fs, false);
  EXPECT_EQ(run.console,
            "\n"
            "KESTRAVO  welcome screen rotator\n"
            "Version 2.00\n"
            "\n"
            "[  Scanning            [SCREENS.PCK] [12-24-1994]\n"
            "[  Specified file      [XMAS.LST]\n"
            "[  Accessed from       [12-20-1994] to [12-31-1994]\n"
            "[  Reading             [XMAS.LST]\n"
            "[  Checking integrity  [PASS]\n"
            "[  Moving marker\n"
            "[  Moving screen       [SANTA2.SCR]\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(fs.files["XMAS.LST"], "SANTA1.SCR\r\n" + kMarkerText + "SANTA2.SCR\r\nSANTA3.SCR\r\n");
  EXPECT_EQ(fs.files["SCREENS.LST"], kMarkerText + "NORMAL.SCR\r\n");
  EXPECT_EQ(fs.files["/bbs/WELCOME.ANS"], "Ho ho ho\r\n");
}

TEST(RunSequenceTest, OnATerminalTheAccessedFromBracketIsLightRed) {
  FakeFileSystem fs;
  PutChristmasDirectory(fs);
  const std::string out = RunOn(fs, true).console;
  EXPECT_NE(out.find("\x1b[31m] to [\x1b[91m12-31-1994]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[91mXMAS.LST\x1b[31m]\n"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 4), "\x1b[0m") << "the terminal is left in its normal colours";
}

TEST(RunSequenceTest, FailureReportRestoresColoursFirst) {
  FakeFileSystem fs;
  fs.files["SCREENS.LST"] = kMarkerText + "GONE.SCR\r\n";
  const RunOutcome run = RunOn(fs, true);
  EXPECT_EQ(run.status, 2);
  const std::string report = "\x1b[0mRuntime error 002 at 0002:0010.\r\n";
  ASSERT_GE(run.console.size(), report.size());
  EXPECT_EQ(run.console.substr(run.console.size() - report.size()), report);
}

}  // namespace
