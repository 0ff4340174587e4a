// What only the Windows build has, run under Wine: its console bytes with CR LF, names
// from the command line and from lists, the read-only attribute, runs of several nodes
// taking turns by a named mutex, and a welcome screen that a BBS node holds open.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/built_program.h"
#include "tests/expected_output.h"
#include "tests/started_program.h"
#include "tests/wine_console_text.h"

namespace {

const std::string kExe = KESTRAVO_WINDOWS_BUILD "/kestravo.exe";
const std::string kHolder = KESTRAVO_WINDOWS_BUILD "/kestravo_test_holder.exe";

// kestravo.exe under Wine with its output as it wrote it, CR LF and all.
RunResult RawKestravo(const ScratchDir& dir, const std::vector<std::string>& args, RunOptions options = {}) {
  std::vector<std::string> wine_args = {kExe};
  wine_args.insert(wine_args.end(), args.begin(), args.end());
  options.environment.push_back("WINEDEBUG=-all");
  return RunProgram(KESTRAVO_WINE_PROGRAM, wine_args, dir.path(), options);
}

// `text` with each LF that does not follow a CR made CR LF: the Linux build's console
// text as the Windows build writes it.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_ino;
}

// Starts the holder and waits until it holds.
StartedProgram Hold(const std::string& what, const std::string& path, int ms) {
  StartedProgram holder(KESTRAVO_WINE_PROGRAM, {kHolder, what, path, std::to_string(ms)}, "/");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(path + ".HELD") && std::chrono::steady_clock::now() < deadline &&
         !holder.Finished()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::filesystem::remove(path + ".HELD");
  return holder;
}

TEST(WineEndToEndTest, TheExampleRotatesAsTheLinuxBuildDoesWithCrLfLineEnds) {
  ScratchDir posix, windows;
  for (const ScratchDir* dir : {&posix, &windows}) {
    std::filesystem::copy(KESTRAVO_SOURCE_DIR "/example", dir->path(), std::filesystem::copy_options::recursive);
  }
  for (int run = 0; run < 4; ++run) {
    const RunResult expected = RunProgram(KESTRAVO_POSIX_BINARY, {posix / "WELCOME.ANS"}, posix.path());
    const RunResult got = RawKestravo(windows, {windows / "WELCOME.ANS"});
    EXPECT_EQ(got.status, expected.status) << "run " << run;
    EXPECT_EQ(got.output, WithCrLf(expected.output)) << "run " << run;
    EXPECT_EQ(got.output.find("\r\r\n"), std::string::npos) << "run " << run;
    EXPECT_EQ(got.errors, expected.errors) << "run " << run;
    for (const std::string& name : posix.Names()) {
      EXPECT_TRUE(windows.Get(name) == posix.Get(name)) << "run " << run << ": " << name;
    }
    EXPECT_EQ(windows.Names(), posix.Names()) << "run " << run;
  }
}

TEST(WineEndToEndTest, EveryLineEndsInCrLfExactlyOnce) {
  ScratchDir dir;
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nGONE.ANS\r\n");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string output;  // exactly
    int status;
  };
  // clang-format off
  const Case cases[] = {
      {"a failure report", {dir / "WELCOME.ANS"},
       "\r\nKESTRAVO  welcome screen rotator\r\nVersion " KESTRAVO_VERSION "\r\n[  Reading             [SCREENS.LST]\r\n"
       "[  Checking integrity  [PASS]\r\n[  Moving marker\r\n[  Moving screen       [GONE.ANS]\r\n"
       "Runtime error 002 at 0002:0010.\r\n",
       2},
      {"the missing parameter", {},
       "\r\nKESTRAVO  welcome screen rotator\r\nVersion " KESTRAVO_VERSION "\r\n\r\nERROR:  No parameter was passed\r\n\r\n"
       "        Format:  KESTRAVO <parameter>\r\n"
       "        <parameter> := FULL PATH and FILENAME of BBS 'welcome screen'\r\n",
       0},
  };
  // clang-format on
  for (const Case& c : cases) {
    const RunResult r = RawKestravo(dir, c.args);
    EXPECT_EQ(r.output, c.output) << c.label;
    EXPECT_EQ(r.status, c.status) << c.label;
  }
  // The help, and a diagnostic on standard error, in Windows' words.
  const RunResult help = RawKestravo(dir, {"--help"});
  EXPECT_EQ(help.output.rfind("Usage: kestravo [OPTION]... WELCOME-SCREEN\r\n", 0), 0u);
  EXPECT_EQ(WithCrLf(help.output), help.output) << "a line of the help ends in LF alone";
  EXPECT_EQ(help.output.find("\r\r\n"), std::string::npos);
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nGONE.ANS\r\n");
  const RunResult failed = RawKestravo(dir, {dir / "WELCOME.ANS"});
  EXPECT_EQ(failed.errors,
            "kestravo: cannot open screen file 'GONE.ANS': File not found (Windows error 2) "
            "(Runtime error 002 at 0002:0010)\r\n");
}

TEST(WineEndToEndTest, SlashQuestionMarkShowsTheHelp) {
  ScratchDir dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"/?"}, {"-q", "/?"}}) {
    const RunResult r = Kestravo(dir, args);
    EXPECT_EQ(r.output.rfind("Usage: kestravo [OPTION]... WELCOME-SCREEN\n", 0), 0u) << args[0];
    EXPECT_EQ(r.status, 0) << args[0];
    // It names the Windows ways: "/?" and the manual as a text file beside the program.
    EXPECT_NE(r.output.find("\n      /?                     the same as --help\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("See kestravo-manual.txt beside kestravo.exe"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("kestravo(1)"), std::string::npos) << r.output;
  }
  // After "--" it is a welcome path like any other.
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("B.ANS", "b");
  const RunResult r = Kestravo(dir, {"--", "/?"});
  EXPECT_EQ(r.output.find("Usage:"), std::string::npos);
  EXPECT_EQ(r.status, 3) << r.output;  // "/?" is no name Windows can create
}

// "/q" or "/help" is how Windows programs take switches; as a welcome path it would be a
// file at the root of the drive, written with a screen while the list moves on.
TEST(WineEndToEndTest, DosSwitchesAreUnknownOptionsAndNeverWelcomePaths) {
  const std::vector<std::string> switches[] = {
      {"/q"}, {"/h"}, {"/H"}, {"/help"}, {"/V"}, {"-q", "/q"}, {"--check", "/q"}, {"/Q", "WELCOME.ANS"},
  };
  for (const std::vector<std::string>& args : switches) {
    ScratchDir dir;
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
    dir.Put("B.ANS", "b");
    std::vector<std::string> with_welcome = args;
    if (with_welcome.back() != "WELCOME.ANS") with_welcome.push_back(dir / "WELCOME.ANS");
    const std::string label = args[0] + " " + args.back();
    const RunResult r = Kestravo(dir, with_welcome);
    const std::string& shown = args[0][0] == '/' ? args[0] : args[1];
    EXPECT_EQ(r.status, 1) << label;
    EXPECT_EQ(r.output, "") << label;
    EXPECT_EQ(r.errors, "kestravo: unknown option '" + shown + "'\nTry 'kestravo --help' or 'kestravo /?'.\n") << label;
    EXPECT_EQ(dir.Get("SCREENS.LST"), kMarkerText + "A.ANS\r\nB.ANS\r\n") << label << ": the list moved on";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("/") / shown.substr(1)))
        << label << ": a screen went to the root";
  }
  // Not switches: a name with a dot or a further separator, and anything after "--".
  const std::vector<std::string> paths[] = {{"/q.ans"}, {"/q/x"}, {"--", "/q"}};
  for (const std::vector<std::string>& args : paths) {
    ScratchDir dir;
    const RunResult r = Kestravo(dir, args);
    EXPECT_EQ(r.status, 0) << args.back();
    EXPECT_EQ(r.output, kBanner + kMissingList) << args.back();
  }
}

// A failure names Windows' own reason in the same words wherever it is met.
TEST(WineEndToEndTest, AMissingListOrDirectoryIsWordedAsWindowsWordsEveryFailure) {
  ScratchDir dir;
  const RunResult missing_list = Kestravo(dir, {dir / "WELCOME.ANS"});
  EXPECT_EQ(missing_list.errors, "kestravo: cannot open screen list 'SCREENS.LST': File not found (Windows error 2)\n");
  const RunResult missing_directory = Kestravo(dir, {"-C", "NODIR", dir / "WELCOME.ANS"});
  EXPECT_EQ(missing_directory.status, 3);
  EXPECT_EQ(missing_directory.errors,
            "kestravo: cannot change to directory 'NODIR': File not found (Windows error 2)\n");
  const RunResult missing_parent = Kestravo(dir, {"-C", "NODIR/SUB", dir / "WELCOME.ANS"});
  EXPECT_EQ(missing_parent.status, 3);
  EXPECT_EQ(missing_parent.errors,
            "kestravo: cannot change to directory 'NODIR/SUB': Path not found (Windows error 3)\n");
}

// The command line reaches the program in UTF-16 and the file system in UTF-16; a list
// entry is UTF-8 when it is valid UTF-8, else code page 437 (Wine's OEM code page here),
// and a UTF-8 name that finds no file is tried in its code page 437 reading.
TEST(WineEndToEndTest, ListNamesAreUtf8OrCodePage437) {
  struct Case {
    const char* label;
    std::string entry;      // the bytes in the list
    std::string unix_name;  // the file's name as Wine keeps it, in UTF-8
  };
  const Case cases[] = {
      {"UTF-8", "\xC3\x84RGER.ANS", "\xC3\x84RGER.ANS"},
      {"code page 437", "\xC9\xCD\xBB.ANS", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97.ANS"},
      {"code page 437 letters", "M\x81SLI.ANS", "M\xC3\xBCSLI.ANS"},
      // Valid UTF-8 (\u00E9), and no file of that name: its code page 437 reading is the file.
      {"code page 437 bytes that are UTF-8 too", "\xC3\xA9.ANS", "\u251C\u2310.ANS"},
      {"a name like an option", "-rf.ANS", "-rf.ANS"},
      {"a name in a directory, with a backslash", "ART\\ONE.ANS", "ART/ONE.ANS"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "ART");
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\n" + c.entry + "\r\n");
    dir.Put(c.unix_name, "screen " + std::string(c.label));
    RunOptions utf8;
    utf8.environment = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
    const std::string welcome = "W\xC3\x89LCOME.ANS";  // from the command line
    const RunResult r = Kestravo(dir, {dir / welcome}, utf8);
    EXPECT_EQ(r.status, 0) << c.label << ": " << r.output;
    EXPECT_NE(r.output.find("[  Moving screen       [" + c.entry + "]\n"), std::string::npos) << c.label;
    EXPECT_EQ(dir.Get(welcome), "screen " + std::string(c.label)) << c.label;
  }
}

TEST(WineEndToEndTest, ReadOnlyListEndsWith005AndStaysAsItWas) {
  ScratchDir dir;
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("B.ANS", "b");
  // Wine shows a file without write permission as one with the read-only attribute.
  ASSERT_EQ(chmod((dir / "SCREENS.LST").c_str(), 0444), 0);
  const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"});
  EXPECT_EQ(r.output, kBanner +
                          "[  Reading             [SCREENS.LST]\n[  Checking integrity  [PASS]\n"
                          "[  Moving marker\nRuntime error 005 at 0001:0030.\r\n");
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(dir.Get("SCREENS.LST"), kMarkerText + "A.ANS\r\nB.ANS\r\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"B.ANS", "SCREENS.LST"}));
}

// Runs of several nodes take turns by a named mutex made from the list's full path: a run
// waits while another holds it, and takes it at once when its holder is killed.
TEST(WineEndToEndTest, ARunWaitsWhileAnotherHoldsTheListsMutexAndNotForAKilledOne) {
  ScratchDir dir;
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("B.ANS", "b");
  // The holder names the list in other letters: the mutex comes from the path case-folded.
  StartedProgram holder = Hold("lock", dir / "screens.lst", 0);
  ASSERT_FALSE(holder.Finished()) << "the holder did not take the lock";
  StartedProgram run(KESTRAVO_BINARY, {dir / "WELCOME.ANS"}, dir.path());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(run.Finished()) << "the run did not wait for the mutex";
  EXPECT_EQ(dir.Get("SCREENS.LST"), kMarkerText + "A.ANS\r\nB.ANS\r\n") << "the list changed while it was held";
  holder.Kill();  // it never lets go: the mutex is abandoned
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(dir.Get("SCREENS.LST"), "A.ANS\r\n" + kMarkerText + "B.ANS\r\n");
  EXPECT_EQ(dir.Get("WELCOME.ANS"), "b");
}

TEST(WineEndToEndTest, ARunGivesUpAfter30SecondsWith005) {
  ScratchDir dir;
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("B.ANS", "b");
  StartedProgram holder = Hold("lock", dir / "SCREENS.LST", 0);
  const auto start = std::chrono::steady_clock::now();
  // Started by a shell that keeps its output, since the run outlasts RunProgram's limit.
  ScratchDir out;
  StartedProgram run("/bin/sh",
                     {"-c", "exec \"$0\" \"$1\" >\"$2\"", KESTRAVO_BINARY, dir / "WELCOME.ANS", out / "output"},
                     dir.path());
  const int status = run.Wait(90);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(status, 5);
  EXPECT_EQ(AsPosixConsoleText(out.Get("output"), "standard output"), kBanner + "Runtime error 005 at 0001:0036.\r\n");
  EXPECT_GE(waited, std::chrono::seconds(29));
  EXPECT_EQ(dir.Get("SCREENS.LST"), kMarkerText + "A.ANS\r\nB.ANS\r\n");
}

// A BBS node showing the welcome screen holds it open without delete sharing.
TEST(WineEndToEndTest, AWelcomeScreenHeldOpenIsReplacedOnceClosedOrRewrittenInPlace) {
  struct Case {
    const char* label;
    int held_ms;
    bool in_place;
  };
  const Case cases[] = {
      {"let go within the wait", 300, false},
      {"held for longer than the wait", 8000, true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
    dir.Put("B.ANS", "the new screen");
    dir.Put("WELCOME.ANS", "the old welcome screen, longer than the new one");
    const ino_t before = InodeOf(dir / "WELCOME.ANS");
    StartedProgram holder = Hold("open", dir / "WELCOME.ANS", c.held_ms);
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"});
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 0) << c.label << ": " << r.output;
    EXPECT_EQ(dir.Get("WELCOME.ANS"), "the new screen") << c.label;
    EXPECT_EQ(InodeOf(dir / "WELCOME.ANS") == before, c.in_place) << c.label << ": the same file";
    EXPECT_EQ(r.errors.find("rewritten in place") != std::string::npos, c.in_place) << c.label << ": " << r.errors;
    if (c.in_place) {
      EXPECT_GE(waited, std::chrono::milliseconds(900)) << c.label << ": gave up before the bound";
      EXPECT_FALSE(holder.Finished()) << c.label << ": the node still holds it";
    }
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"B.ANS", "SCREENS.LST", "WELCOME.ANS"})) << c.label;
  }
}

// A welcome screen rewritten in place is told of in one line after the run's own, where
// standard error joins standard output, and named as the command line gave it: as a name
// in the current directory, or as a path too long for Windows' classic limit, which the
// program itself opens as \\?\Z:\....
TEST(WineEndToEndTest, AWelcomeScreenRewrittenInPlaceIsToldAfterTheRunAsItWasGiven) {
  struct Case {
    const char* label;
    std::string directory;  // the welcome screen's, under the board's
    bool relative;          // the welcome screen named from the current directory
  };
  const Case cases[] = {
      {"a name in the current directory", "", true},
      {"a path longer than 260 characters", std::string(150, 'd') + "/" + std::string(150, 'e'), false},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
    dir.Put("B.ANS", "the new screen");
    std::filesystem::create_directories(dir / c.directory);
    const std::string inside = c.directory.empty() ? "WELCOME.ANS" : c.directory + "/WELCOME.ANS";
    dir.Put(inside, "the old welcome screen");
    StartedProgram holder = Hold("open", dir / inside, 8000);
    const std::string given = c.relative ? inside : dir / inside;
    RunOptions joined;
    joined.errors_to_output = true;
    const RunResult r = Kestravo(dir, {given}, joined);
    EXPECT_EQ(r.status, 0) << c.label;
    EXPECT_EQ(r.output, kBanner +
                            "[  Reading             [SCREENS.LST]\n"
                            "[  Checking integrity  [PASS]\n"
                            "[  Moving marker\n"
                            "[  Moving screen       [B.ANS]\n"
                            "kestravo: '" +
                            given +
                            "' is held open by another program and cannot be replaced; "
                            "it was rewritten in place\n")
        << c.label;
    EXPECT_EQ(dir.Get(inside), "the new screen") << c.label;
    EXPECT_FALSE(holder.Finished()) << c.label << ": the node still holds it";
    holder.Kill();
  }
}

// What a run does with a welcome screen that a node keeps open for longer than the
// run's second of waiting, for each way of opening it. Wine renames over no file that is
// open, whatever its sharing. A hold that shares writing lets the file be rewritten in
// place. One that shares neither writing nor deletion keeps both ways out: the run ends
// with 005 before its list moves on. One that shares deletion but not writing leaves a
// rename open to try, which Wine refuses in the end: the run ends with 005, and the list
// stays as it was, since its marker moves only with its screen.
TEST(WineEndToEndTest, AWelcomeScreenHeldOpenEndsTheRunAsItsSharingAllows) {
  enum class Outcome { kRewrittenInPlace, kRefusedBeforeTheListMoves, kFailedAtTheRename };
  struct Case {
    const char* access;   // the holder's: "r" reading, "rw" reading and writing
    const char* sharing;  // what it shares: "r" reading, "w" writing, "d" deletion
    Outcome outcome;
  };
  const Case cases[] = {
      // Sharing writing.
      {"r", "rw", Outcome::kRewrittenInPlace},
      {"rw", "w", Outcome::kRewrittenInPlace},
      {"r", "rwd", Outcome::kRewrittenInPlace},
      // Sharing neither writing nor deletion.
      {"r", "-", Outcome::kRefusedBeforeTheListMoves},
      {"r", "r", Outcome::kRefusedBeforeTheListMoves},
      {"rw", "-", Outcome::kRefusedBeforeTheListMoves},
      {"rw", "r", Outcome::kRefusedBeforeTheListMoves},
      // Sharing deletion, not writing.
      {"r", "rd", Outcome::kFailedAtTheRename},
      {"rw", "d", Outcome::kFailedAtTheRename},
  };
  const std::string list = kMarkerText + "A.ANS\r\nB.ANS\r\n";
  for (const Case& c : cases) {
    const std::string label = std::string(c.access) + " shared " + c.sharing;
    ScratchDir dir;
    dir.Put("SCREENS.LST", list);
    dir.Put("A.ANS", "the screen before");
    dir.Put("B.ANS", "the new screen");
    dir.Put("WELCOME.ANS", "the old welcome screen");
    StartedProgram holder(KESTRAVO_WINE_PROGRAM, {kHolder, "open", dir / "WELCOME.ANS", "0", c.access, c.sharing}, "/");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(dir / "WELCOME.ANS.HELD") && std::chrono::steady_clock::now() < deadline &&
           !holder.Finished()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::remove(dir / "WELCOME.ANS.HELD")) << label << ": the holder could not open it";
    const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"});
    switch (c.outcome) {
      case Outcome::kRewrittenInPlace:
        EXPECT_EQ(r.status, 0) << label << ": " << r.output;
        EXPECT_EQ(dir.Get("WELCOME.ANS"), "the new screen") << label;
        EXPECT_NE(r.errors.find("rewritten in place"), std::string::npos) << label << ": " << r.errors;
        break;
      case Outcome::kRefusedBeforeTheListMoves:
        EXPECT_EQ(r.status, 5) << label;
        EXPECT_EQ(r.output, kBanner + "[  Reading             [SCREENS.LST]\nRuntime error 005 at 0003:0020.\r\n")
            << label;
        EXPECT_EQ(r.errors, "kestravo: cannot create welcome screen '" + (dir / "WELCOME.ANS") +
                                "': Sharing violation (Windows error 32) (Runtime error 005 at 0003:0020)\n")
            << label;
        EXPECT_EQ(dir.Get("SCREENS.LST"), list) << label << ": the list moved on";
        EXPECT_EQ(dir.Get("WELCOME.ANS"), "the old welcome screen") << label;
        break;
      case Outcome::kFailedAtTheRename:
        EXPECT_EQ(r.status, 5) << label;
        EXPECT_EQ(dir.Get("SCREENS.LST"), list) << label << ": the list moved on without its screen";
        EXPECT_EQ(dir.Get("WELCOME.ANS"), "the old welcome screen") << label;
        break;
    }
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"A.ANS", "B.ANS", "SCREENS.LST", "WELCOME.ANS"})) << label;
    // The check says so while the hold lasts: the same test as the run's.
    const RunResult check = Kestravo(dir, {"--check", dir / "WELCOME.ANS"});
    const bool refused = c.outcome == Outcome::kRefusedBeforeTheListMoves;
    EXPECT_EQ(check.status, refused ? 1 : 0) << label << ": " << check.output;
    EXPECT_EQ(check.output.find("another program holds the welcome screen open") != std::string::npos, refused)
        << label << ": " << check.output;
    holder.Kill();
  }
}

TEST(WineEndToEndTest, PreviewWritesTheScreenBytesAsTheyAre) {
  ScratchDir dir;
  const std::string art = "\x1b[1;36m\xC9\xCD\xBB\r\n\xC8\xCD\xBC\x1b[0m\r\n";
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("B.ANS", art);
  const RunResult r = RawKestravo(dir, {"--preview"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find(art), std::string::npos) << testing::PrintToString(r.output);
}

}  // namespace

// A list or a screen that is no file is refused before it is read, by the run, --check and
// --preview alike. Wine shows a Unix FIFO to a Windows program as a pipe and /dev/zero as
// a device, so in one board's directory the Linux build's answers are the Windows build's.
TEST(WineEndToEndTest, PipesAndDevicesAreRefusedAsTheLinuxBuildRefusesThem) {
  struct Case {
    const char* label;
    void (*make)(const ScratchDir&);
    bool list_is_a_file;  // then its bytes after the run are compared too
  };
  // clang-format off
  const Case cases[] = {
      {"a screen that is a pipe", [](const ScratchDir& d) {
         d.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nPIPE.ANS\r\n");
         ASSERT_EQ(mkfifo((d / "PIPE.ANS").c_str(), 0644), 0);
       }, true},
      {"a screen that is a device", [](const ScratchDir& d) {
         d.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nZERO.ANS\r\n");
         ASSERT_EQ(symlink("/dev/zero", (d / "ZERO.ANS").c_str()), 0);
       }, true},
      {"a list that is a pipe", [](const ScratchDir& d) { ASSERT_EQ(mkfifo((d / "SCREENS.LST").c_str(), 0644), 0); },
       false},
  };
  // clang-format on
  const std::vector<std::string> runs[] = {{"--check", "WELCOME.ANS"}, {"--preview"}, {"WELCOME.ANS"}};
  for (const Case& c : cases) {
    ScratchDir posix, windows;
    for (const ScratchDir* dir : {&posix, &windows}) {
      dir->Put("A.ANS", "a\r\n");
      c.make(*dir);
    }
    for (const std::vector<std::string>& args : runs) {
      const RunResult expected = RunProgram(KESTRAVO_POSIX_BINARY, args, posix.path());
      const RunResult got = Kestravo(windows, args);
      EXPECT_NE(expected.status, 0) << c.label << ": " << args[0];
      EXPECT_EQ(got.status, expected.status) << c.label << ": " << args[0];
      EXPECT_EQ(got.output, expected.output) << c.label << ": " << args[0];
      EXPECT_EQ(got.errors, expected.errors) << c.label << ": " << args[0];
    }
    EXPECT_EQ(windows.Names(), posix.Names()) << c.label;
    if (c.list_is_a_file) {
      EXPECT_EQ(windows.Get("SCREENS.LST"), posix.Get("SCREENS.LST")) << c.label;
    }
  }
}

// A list saved with LF line ends is one entry of all its lines: the same board ends with
// the same code as on Linux, 002 for the screen that name cannot be.
TEST(WineEndToEndTest, AListWithLfLineEndsEndsAsOnLinux) {
  ScratchDir posix, windows;
  for (const ScratchDir* dir : {&posix, &windows}) {
    dir->Put("SCREENS.LST", kMarkerText + "A.ANS\nB.ANS\n");
    dir->Put("A.ANS", "a\r\n");
  }
  const RunResult expected = RunProgram(KESTRAVO_POSIX_BINARY, {posix / "WELCOME.ANS"}, posix.path());
  const RunResult got = Kestravo(windows, {windows / "WELCOME.ANS"});
  EXPECT_EQ(expected.status, 2);
  EXPECT_EQ(got.status, expected.status);
  EXPECT_NE(got.output.find("Runtime error 002 at 0002:0010"), std::string::npos) << got.output;
  EXPECT_EQ(windows.Get("SCREENS.LST"), posix.Get("SCREENS.LST"));
}

// Windows keeps its device names in every directory: NUL, CON, COM1 and LPT1 are devices
// whatever the directory holds, all refused alike, and a port is never opened to find
// out, so neither a run nor --check can wait on a modem's line or take the port from the
// BBS.
TEST(WineEndToEndTest, WindowsDeviceNamesAreNoScreens) {
  for (const std::string device : {"NUL", "nul.ans", "COM1", "CON", "LPT1"}) {
    ScratchDir dir;
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\n" + device + "\r\n");
    dir.Put("A.ANS", "a\r\n");
    const RunResult check = Kestravo(dir, {"--check", "WELCOME.ANS"});
    EXPECT_EQ(check.status, 1) << device;
    EXPECT_NE(check.output.find("SCREENS.LST:2: error: entry 2 names '" + device +
                                "', a device, not a file: the run that reaches it ends with Runtime error 005 at "
                                "0002:0010"),
              std::string::npos)
        << device << ": " << check.output;
    const RunResult preview = Kestravo(dir, {"--preview"});
    EXPECT_EQ(preview.status, 1) << device;
    const RunResult run = Kestravo(dir, {"WELCOME.ANS"});
    EXPECT_EQ(run.status, 5) << device;
    EXPECT_EQ(run.errors, "kestravo: cannot open screen file '" + device +
                              "': it is a device, not a file (Runtime error 005 at 0002:0010)\n")
        << device;
    EXPECT_FALSE(dir.Has("WELCOME.ANS")) << device;
  }
}

// --check names each file as the sysop reaches it from where the run started: a name of
// the list after the -C directory with Windows' "\" between them, and a name that is
// already a full path (a drive's, or from the root) as it is.
TEST(WineEndToEndTest, CheckNamesFilesFromTheStartingDirectoryTheWindowsWay) {
  ScratchDir start, board;
  std::string windows_board = "Z:" + board.path();
  std::replace(windows_board.begin(), windows_board.end(), '/', '\\');
  board.Put("SCREENS.LST", kMarkerText + "A.ANS\r\n" + windows_board + "\\LF.ANS\r\nGONE.ANS\r\n");
  board.Put("A.ANS", "a\r\n");
  board.Put("LF.ANS", "one\ntwo\r\n");
  const RunResult check = Kestravo(start, {"-C", windows_board, "--check", windows_board + "\\WELCOME.ANS"});
  EXPECT_EQ(check.status, 1) << check.output;
  for (const std::string& where : {windows_board + "\\SCREENS.LST:3: error: entry 3 names 'GONE.ANS'",
                                   windows_board + "\\LF.ANS:1: warning: 1 line ends with LF alone"}) {
    EXPECT_NE(("\n" + check.output).find("\n" + where), std::string::npos) << where << "\n" << check.output;
  }
  EXPECT_EQ(check.output.find(windows_board + "/"), std::string::npos) << check.output;
  EXPECT_EQ(check.output.find(windows_board + "\\" + windows_board), std::string::npos) << check.output;
  // A numbered screen beside a welcome screen named the Windows way is found, and named so.
  board.Put("WELCOME1.ANS", "w1\r\n");
  const RunResult beside = Kestravo(start, {"--check", windows_board + "\\WELCOME.ANS"});
  EXPECT_NE(("\n" + beside.output)
                .find("\n" + windows_board +
                      "\\WELCOME1.ANS:1: warning: a numbered screen beside the welcome "
                      "screen"),
            std::string::npos)
      << beside.output;
  // -C given twice: the second goes on from the first, with "\" between them.
  const std::string parent = windows_board.substr(0, windows_board.rfind('\\'));
  const std::string leaf = windows_board.substr(windows_board.rfind('\\') + 1);
  const RunResult twice = Kestravo(start, {"-C", parent, "-C", leaf, "--check", windows_board + "\\WELCOME.ANS"});
  EXPECT_EQ(twice.output.rfind(windows_board + "\\SCREENS.LST:3: error:", 0), 0u) << twice.output;
}
