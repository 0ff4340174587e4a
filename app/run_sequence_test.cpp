#include "app/run_sequence.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/expected_output.h"
#include "tests/fake_clock.h"
#include "tests/fake_file_system.h"

namespace {

#ifdef _WIN32
const std::string kTryHelp = "Try 'kestravo --help' or 'kestravo /?'.\n";  // Windows' own way too
#else
const std::string kTryHelp = "Try 'kestravo --help'.\n";
#endif

struct RunOutcome {
  std::string console;
  int status;
  std::string errors;
  std::chrono::milliseconds waited;  // on the run's clock
};

RunOutcome RunWith(FakeFileSystem& fs, std::vector<const char*> args, bool terminal = false) {
  args.insert(args.begin(), "kestravo");
  args.push_back(nullptr);
  Console console(-1, terminal ? Display::kColour : Display::kExact);
  Console errors(-1, Display::kExact);
  FakeClock clock;
  const int status = RunKestravo(
      static_cast<int>(args.size()) - 1, args.data(), RunConsoles{console, errors}, fs,
      [] {
        return Date{1994, 12, 24};
      },
      clock);
  return RunOutcome{console.Pending(), status, errors.Pending(), clock.paused};
}

RunOutcome RunOn(FakeFileSystem& fs, bool terminal) { return RunWith(fs, {"/bbs/WELCOME.ANS"}, terminal); }

// On 12-24 the range 12-20 to 12-31 applies, so XMAS.LST is rotated instead of SCREENS.LST. Its
// marker stands at SANTA1.SCR, which makes SANTA2.SCR the next screen, and that is the only screen
// file present: a run that picked another would fail.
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
            "Version " KESTRAVO_VERSION
            "\n"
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
  // Code 31 is red and 91 light red, so this pins the exact spot where the colour changes: after
  // the bracket, before the date.
  EXPECT_NE(out.find("\x1b[31m] to [\x1b[91m12-31-1994]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[91mXMAS.LST\x1b[31m]\n"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 4), "\x1b[0m") << "the terminal is left in its normal colours";
}

TEST(RunSequenceTest, FailureReportRestoresColoursFirst) {
  FakeFileSystem fs;
  // With a single entry the round comes back to the marked one, so the run tries GONE.SCR, which
  // does not exist. Status 2 is the DOS code for a file not found, printed as 002.
  fs.files["SCREENS.LST"] = kMarkerText + "GONE.SCR\r\n";
  const RunOutcome run = RunOn(fs, true);
  EXPECT_EQ(run.status, 2);
  const std::string report = "\x1b[0mRuntime error 002 at 0002:0010.\r\n";
  // The subtraction below is unsigned and would wrap if the output were shorter than the report,
  // so the test stops here in that case.
  ASSERT_GE(run.console.size(), report.size());
  EXPECT_EQ(run.console.substr(run.console.size() - report.size()), report);
}

TEST(RunSequenceTest, ARunThatWaitsTooLongForTheListsLockChangesNothing) {
  FakeFileSystem fs;
  fs.files["SCREENS.LST"] = kMarkerText + "A.ANS\r\nB.ANS\r\n";
  fs.files["B.ANS"] = "screen B";
  fs.LockElsewhere("SCREENS.LST");
  // Real time is measured beside the fake clock's, to show that the wait passes on the fake one
  // alone.
  const auto start = std::chrono::steady_clock::now();
  const RunOutcome run = RunOn(fs, false);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.status, 5);
  // The 30 seconds' wait is the run's clock's: no wait of the run reads the real one.
  EXPECT_GE(run.waited, std::chrono::seconds(30));
  EXPECT_LT(run.waited, std::chrono::seconds(31));
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(run.console,
            "\nKESTRAVO  welcome screen rotator\nVersion " KESTRAVO_VERSION "\nRuntime error 005 at 0001:0036.\r\n");
  EXPECT_EQ(fs.files["SCREENS.LST"], kMarkerText + "A.ANS\r\nB.ANS\r\n");
  // Looked up with count, because operator[] would create the missing entry.
  EXPECT_EQ(fs.files.count("/bbs/WELCOME.ANS"), 0u);
  EXPECT_EQ(fs.OpenHandles(), 0u);
}

// Fails each file operation of a whole run in turn. A failure of a checked operation ends
// the run with the report of that operation's location, and leaves the list as it was
// unless the screen could not be opened; the existence tests, the closing
// of files that were only read and the lock are not checked, so a failure there changes
// nothing (a lock that cannot be had is done without).
TEST(RunSequenceTest, EachCheckedStepOfARunReportsItsOwnLocation) {
  const char* const kCompletes = "";
  const char* const kSteps[] = {
      kCompletes,                             // SCREENS.PCK exists? open
      kCompletes,                             //   close
      "0004:0010", "0004:0011", "0004:0011",  // the schedule: open, read, read to its end
      kCompletes,                             //   released unchecked
      kCompletes,  kCompletes,                // SCREENS.LST exists? open, close
      kCompletes,                             // its lock: open, lock, see the name still leads to it
      kCompletes,  kCompletes,                // the file the welcome path leads to, and its directory
      "0001:0011", "0001:0011",               // the list, read through the lock's handle
      "0001:0030",                            // its rewrite: create the new version,
      kCompletes,                             //   lock it,
      "0001:0031", "0001:0032",               //   write, sync,
      "0001:0033",                            //   close: whole, but not yet in the list's place
      "0002:0010",                            // the screen: open
      "0003:0020",                            // the welcome screen: create its new version
      "0002:0011", "0003:0021", "0002:0011",  // read, write, read to the end
      "0003:0023",                            //   sync the new version,
      "0003:0022", "0003:0024",               //   close, rename
      "0001:0034", "0001:0035",               // the list's new version: rename, sync the directory
      kCompletes,                             // the screen released unchecked
      kCompletes,  kCompletes,                // both locks released
      kCompletes,                             // no further step
  };
  const std::string list = kMarkerText + "A.ANS\r\nB.ANS\r\n";
  int step = 0;
  for (const char* location : kSteps) {
    ++step;
    FakeFileSystem fs;
    fs.files["SCREENS.PCK"] = "1-1 NONE.LST 1-0\r\n";  // read through, never matches
    fs.files["SCREENS.LST"] = list;
    fs.files["B.ANS"] = "screen B";
    fs.fail_at = step;
    fs.fail_code = DosCode::kDiskReadError;
    const RunOutcome run = RunOn(fs, false);
    const std::string where = "failing step " + std::to_string(step);
    if (location == kCompletes) {
      EXPECT_EQ(run.status, 0) << where << ": " << run.console;
      EXPECT_EQ(fs.files["/bbs/WELCOME.ANS"], "screen B") << where;
    } else {
      EXPECT_EQ(run.status, 100) << where;
      std::string report = "Runtime error 100 at ";
      report += location;
      report += ".\r\n";
      EXPECT_EQ(run.console.substr(run.console.size() - std::min(run.console.size(), report.size())), report) << where;
      // The marker moves only with its screen, or past a screen that cannot be opened.
      const std::string_view at(location);
      const bool moved = at == "0002:0010" || at == "0001:0035";
      EXPECT_EQ(fs.files["SCREENS.LST"], moved ? "A.ANS\r\n" + kMarkerText + "B.ANS\r\n" : list) << where;
    }
    EXPECT_EQ(fs.OpenHandles(), 0u) << where;
  }
  EXPECT_EQ(step, 32);
}

TEST(RunSequenceTest, HelpVersionAndUsageErrorsTouchNoFile) {
  struct Case {
    std::vector<const char*> args;
    std::string output_starts;
    std::string errors;
    int status;
  };
  const Case cases[] = {
      {{"--help"}, "Usage: kestravo [OPTION]... WELCOME-SCREEN\n", "", 0},
      {{"-h", "/bbs/WELCOME.ANS"}, "Usage: kestravo [OPTION]... WELCOME-SCREEN\n", "", 0},
      {{"-q", "--help"}, "Usage: kestravo [OPTION]... WELCOME-SCREEN\n", "", 0},
      {{"--version"}, "kestravo " KESTRAVO_VERSION "\n", "", 0},
      {{"-V"}, "kestravo " KESTRAVO_VERSION "\n", "", 0},
      {{"-x", "/bbs/WELCOME.ANS"}, "", "kestravo: unknown option '-x'\n" + kTryHelp, 1},
      {{"-C"}, "", "kestravo: option '-C' requires a directory\n" + kTryHelp, 1},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    PutChristmasDirectory(fs);
    const auto before = fs.files;
    const RunOutcome run = RunWith(fs, c.args);
    const std::string label = c.args[0];
    EXPECT_EQ(run.console.substr(0, c.output_starts.size()), c.output_starts) << label;
    EXPECT_EQ(run.console.empty(), c.output_starts.empty()) << label;
    EXPECT_EQ(run.errors, c.errors) << label;
    EXPECT_EQ(run.status, c.status) << label;
    EXPECT_EQ(fs.operations, 0) << label << ": no file is read or written";
    EXPECT_EQ(fs.files, before) << label;
  }
}

TEST(RunSequenceTest, VersionAndBannerShowTheSameVersion) {
  FakeFileSystem fs;
  const std::string version = RunWith(fs, {"--version"}).console;
  const std::string banner = RunWith(fs, {"/bbs/WELCOME.ANS"}).console;
  // The word "kestravo" and its space take 9 characters, so the number starts at index 9 and ends
  // before the line break: a break at index 14 gives 5 characters.
  const std::string number = version.substr(9, version.find('\n') - 9);
  EXPECT_EQ(number, KESTRAVO_VERSION);
  EXPECT_NE(banner.find("\nVersion " + number + "\n"), std::string::npos) << banner;
}

TEST(RunSequenceTest, QuietRunRotatesAndWritesNothingButItsDiagnostic) {
  FakeFileSystem fs;
  PutChristmasDirectory(fs);
  RunOutcome run = RunWith(fs, {"-q", "/bbs/WELCOME.ANS"});
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(fs.files["/bbs/WELCOME.ANS"], "Ho ho ho\r\n");

  fs.files.erase("SANTA3.SCR");
  // The first run left the marker at SANTA2.SCR, so this one goes on to SANTA3.SCR, which is
  // absent. Quiet drops the console report, but the diagnostic still carries its code and
  // location.
  run = RunWith(fs, {"--quiet", "/bbs/WELCOME.ANS"});
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(run.errors,
            "kestravo: cannot open screen file 'SANTA3.SCR': No such file or directory "
            "(Runtime error 002 at 0002:0010)\n");
  EXPECT_EQ(run.status, 2);
}

TEST(RunSequenceTest, DirectoriesAreEnteredInTurnBeforeAnyFile) {
  FakeFileSystem fs;
  PutChristmasDirectory(fs);
  // Both spellings of the option are used, and the order of entry matters because the second name
  // is relative to the first.
  fs.directories = {"/bbs", "screens"};
  RunOutcome run = RunWith(fs, {"-C", "/bbs", "--directory=screens", "/bbs/WELCOME.ANS"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(fs.entered, (std::vector<std::string>{"/bbs", "screens"}));
  EXPECT_EQ(fs.files["/bbs/WELCOME.ANS"], "Ho ho ho\r\n");

  FakeFileSystem unreachable;
  PutChristmasDirectory(unreachable);
  run = RunWith(unreachable, {"-C", "/nowhere", "/bbs/WELCOME.ANS"});
  // 3 is the DOS code for a path not found, returned before the banner is shown.
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.console, "") << "nothing is shown before the directory is entered";
  EXPECT_EQ(run.errors, "kestravo: cannot change to directory '/nowhere': No such file or directory\n");
  // The one operation counted is the failed change of directory itself.
  EXPECT_EQ(unreachable.operations, 1) << "no file is touched";
}

}  // namespace
