// End-to-end tests of what the programs that run kestravo meet first: the options in
// front of the welcome path, the one-line diagnostics on standard error, and what a
// terminal is sent. Each runs the built program in scratch directories.
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/built_program.h"
#include "tests/expected_output.h"
#include "tests/test_date.h"
#include "tests/under_wine.h"

namespace {

const std::string kUsage = "Usage: kestravo [OPTION]... WELCOME-SCREEN\n";
const std::string kVersion = "kestravo " KESTRAVO_VERSION
                             "\n"
                             "Copyright (C) 2026 the kestravo developers.\n"
                             "License MIT: <https://opensource.org/license/mit>.\n"
                             "This is free software: you are free to change and redistribute it.\n"
                             "There is NO WARRANTY, to the extent permitted by law.\n";
#ifdef KESTRAVO_UNDER_WINE
const std::string kTryHelp = "Try 'kestravo --help' or 'kestravo /?'.\n";  // Windows' own way too
#else
const std::string kTryHelp = "Try 'kestravo --help'.\n";
#endif
// Where the help says the manual is: the text file beside kestravo.exe on Windows.
#ifdef KESTRAVO_UNDER_WINE
const std::string kManual = "kestravo-manual.txt";
#else
const std::string kManual = "kestravo(1)";
#endif
const std::string kNoParameter =
    "kestravo: no parameter was passed: give the full path and file name of the BBS welcome screen\n";

std::string Rotated(const std::string& screen) { return ::Rotated("SCREENS.LST", screen); }

// Every file in the directory with its bytes; a directory as "<dir>".
std::map<std::string, std::string> Snapshot(const ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.Names()) {
    struct stat st;
    const bool is_dir = lstat((dir / name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    files[name] = is_dir ? "<dir>" : dir.Get(name);
  }
  return files;
}

// A BBS directory whose next rotation installs B.ANS.
void PutScreens(const ScratchDir& dir) {
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("A.ANS", "a");
  dir.Put("B.ANS", "b");
}

TEST(CommandLineTest, EachOptionDoesItsOwnJob) {
  struct Case {
    const char* label;
    std::vector<std::string> args;  // "W" stands for the welcome screen's full path
    std::string output;             // exactly, or its start when `output_is_start`
    bool output_is_start;
    std::string errors;
    int status;
    std::string rotated_to;  // the welcome screen written, "" when nothing may change
  };
  // clang-format off
  const Case cases[] = {
      // Help and version: output only, whatever follows.
      {"--help", {"--help"}, kUsage, true, "", 0, ""},
      {"-h before the path", {"-h", "W"}, kUsage, true, "", 0, ""},
      {"--version", {"--version"}, kVersion, false, "", 0, ""},
      {"-V before the path", {"-V", "W"}, kVersion, false, "", 0, ""},
      // Usage errors: two lines on standard error, status 1, nothing read or written.
      {"unknown short option", {"-x", "W"}, "", false, "kestravo: unknown option '-x'\n" + kTryHelp, 1, ""},
      {"unknown long option", {"--frobnicate", "W"}, "", false,
       "kestravo: unknown option '--frobnicate'\n" + kTryHelp, 1, ""},
      {"-C without its directory", {"-C"}, "", false,
       "kestravo: option '-C' requires a directory\n" + kTryHelp, 1, ""},
      {"--quiet with a value", {"--quiet=yes", "W"}, "", false,
       "kestravo: option '--quiet' takes no value\n" + kTryHelp, 1, ""},
      // Rotations.
      {"--quiet", {"--quiet", "W"}, "", false, "", 0, "W.ANS"},
      {"-q", {"-q", "W"}, "", false, "", 0, "W.ANS"},
      {"no option", {"W"}, kBanner + Rotated("B.ANS"), false, "", 0, "W.ANS"},
      {"-- and a relative path that starts with -", {"--", "-WELCOME.ANS"}, kBanner + Rotated("B.ANS"), false,
       "", 0, "-WELCOME.ANS"},
      {"an option after the path is left alone, and named", {"W", "--help"}, kBanner + Rotated("B.ANS"), false,
       "kestravo: an argument is not used: '--help' (options go before the welcome path)\n", 0, "W.ANS"},
      // "--" with nothing after it: the missing parameter, as without an argument.
      {"-- alone", {"--"}, kBanner + kMissingParameter, false, kNoParameter, 0, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    ScratchDir dir;
    PutScreens(dir);
    const auto before = Snapshot(dir);
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
      if (arg == "W") arg = dir / "W.ANS";
    }
    const RunResult r = Kestravo(dir, args);
    if (c.output_is_start) {
      EXPECT_EQ(r.output.substr(0, c.output.size()), c.output) << c.label;
      EXPECT_NE(r.output.find(kManual), std::string::npos) << c.label;
    } else {
      EXPECT_EQ(r.output, c.output) << c.label;
    }
    EXPECT_EQ(r.errors, c.errors) << c.label;
    EXPECT_EQ(r.status, c.status) << c.label;
    if (c.rotated_to.empty()) {
      EXPECT_EQ(Snapshot(dir), before) << c.label << ": the directory is unchanged";
    } else {
      EXPECT_EQ(dir.Get(c.rotated_to), "b") << c.label;
      EXPECT_EQ(dir.Get("SCREENS.LST"), "A.ANS\r\n" + kMarkerText + "B.ANS\r\n") << c.label;
      EXPECT_EQ(dir.Names().size(), before.size() + 1) << c.label << ": only the welcome screen is new";
    }
  }
}

TEST(CommandLineTest, DirectoryOptionRotatesThere) {
  ScratchDir elsewhere, bbs;
  ASSERT_EQ(mkdir((bbs / "screens").c_str(), 0755), 0);
  const ScratchDir& dir = bbs;
  dir.Put("screens/SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("screens/B.ANS", "b");
  dir.Put("NOT-A-DIR", "");

  // Each relative -C is entered from the one before, as make -C and git -C do.
  RunResult r = Kestravo(elsewhere, {"-C", bbs.path(), "--directory=screens", bbs / "WELCOME.ANS"});
  EXPECT_EQ(r.output, kBanner + Rotated("B.ANS"));
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(bbs.Get("WELCOME.ANS"), "b");
  EXPECT_EQ(bbs.Get("screens/SCREENS.LST"), "A.ANS\r\n" + kMarkerText + "B.ANS\r\n");
  EXPECT_TRUE(elsewhere.Names().empty());

  struct Case {
    std::string directory;
    std::string reason;
  };
  const Case cases[] = {
#ifdef KESTRAVO_UNDER_WINE
      // Windows' own words, as for every other failure.
      {bbs / "missing", "File not found (Windows error 2)"},
      {bbs / "NOT-A-DIR", "Directory name invalid (Windows error 267)"},
      {"", "Path not found (Windows error 3)"},
#else
      {bbs / "missing", "No such file or directory"},
      {bbs / "NOT-A-DIR", "Not a directory"},
      {"", "No such file or directory"},
#endif
  };
  for (const Case& c : cases) {
    const auto before = Snapshot(bbs);
    r = Kestravo(bbs, {"-C", c.directory, bbs / "WELCOME.ANS"});
    EXPECT_EQ(r.output, "") << c.directory;
    EXPECT_EQ(r.errors, "kestravo: cannot change to directory '" + c.directory + "': " + c.reason + "\n")
        << c.directory;
    EXPECT_EQ(r.status, 3) << c.directory;
    EXPECT_EQ(Snapshot(bbs), before) << c.directory;
  }
}

// An option written after the welcome path is left alone, as every argument after it is:
// the run says so on standard error, and its output, files and status are a run's without
// them. The modes take one argument at most, from "=VALUE" or the first after the options.
TEST(StandardErrorTest, ArgumentsARunDoesNotUseAreNamed) {
  ScratchDir dir;
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("B.ANS", "b");
  struct Case {
    std::vector<std::string> args;  // "@" stands for the welcome path in the scratch directory
    std::string errors;
  };
  const std::string kWhere = " (options go before the welcome path)\n";
  const Case cases[] = {
      {{"@"}, ""},
      {{"@", "-C", "/board"}, "kestravo: arguments are not used: '-C' '/board'" + kWhere},
      {{"-q", "@", "@"}, "kestravo: an argument is not used: '@'" + kWhere},
      {{"--", "-C", "@"}, "kestravo: an argument is not used: '@'" + kWhere},
      {{"--calendar=2027", "2028"}, "kestravo: an argument is not used: '2028'" + kWhere},
      {{"--calendar", "2027", "2028"}, "kestravo: an argument is not used: '2028'" + kWhere},
      {{"--preview", "1"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    std::string label, errors = c.errors;
    for (const std::string& arg : c.args) {
      args.push_back(arg == "@" ? dir / "WELCOME.ANS" : arg);
      label += arg + " ";
    }
    for (std::size_t at; (at = errors.find('@')) != std::string::npos;) errors.replace(at, 1, dir / "WELCOME.ANS");
    const std::string list_before = dir.Get("SCREENS.LST");
    const RunResult r = Kestravo(dir, args);
    EXPECT_EQ(r.errors, errors) << label;
    EXPECT_EQ(r.status, 0) << label;
    dir.Put("SCREENS.LST", list_before);
#ifndef KESTRAVO_UNDER_WINE
    // On a terminal too, the line comes last, whole.
    const RunResult shown = Kestravo(dir, args, RunOptions{.on_terminal = true, .environment = {"TERM=xterm"}});
    EXPECT_EQ(shown.output.substr(shown.output.size() - std::min(shown.output.size(), errors.size())), errors)
        << label << " on a terminal";
    dir.Put("SCREENS.LST", list_before);
#endif
  }
  // The run itself is the run of the welcome path alone.
  const RunResult alone = Kestravo(dir, {dir / "WELCOME.ANS"});
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  const RunResult with_more = Kestravo(dir, {dir / "WELCOME.ANS", "-C", "/board"});
  EXPECT_EQ(with_more.output, alone.output);
  EXPECT_EQ(dir.Get("WELCOME.ANS"), "b");
}

// Files saved by a Unix editor, with LF line ends: the run reads each as DOS text, one
// line, as it always did, and says on standard error what that made of it and how to mend
// it. Its standard output and status are those of any run on such files.
TEST(StandardErrorTest, FilesWithLfLineEndsAreNamedWithTheirFix) {
  SKIP_UNDER_WINE("a name with line feeds, which Windows cannot hold");
  const TestDay today = LocalToday();
  const std::string other_day = today.MonthDay() == "6-15" ? "6-16" : "6-15";
  const std::string kFix = "give it CR LF line ends: sed -i -e 's/\\r$//' -e '/^$/d' -e 's/$/\\r/' ";
  struct Case {
    const char* label;
    std::string schedule;  // "" for none
    std::string list;
    std::string errors;
    int status;
  };
  const Case cases[] = {
      {"a schedule whose second line is today's",
       other_day + " OTHER.LST " + other_day + "\n" + today.MonthDay() + " HOLIDAY.LST " + today.MonthDay() + "\n",
       kMarkerText + "A.ANS\r\nB.ANS\r\n",
       "kestravo: date schedule 'SCREENS.PCK': its lines end with LF alone (saved by a Unix editor), so the run read "
       "it as one line and only the first line's dates could choose a list; " +
           kFix + "SCREENS.PCK\n",
       0},
      {"a list", "", kMarkerText + "A.ANS\nB.ANS\n",
       "kestravo: cannot open screen file 'A.ANS^JB.ANS^J': No such file or directory; the entry holds line "
       "feeds: the lines of list 'SCREENS.LST' end with LF alone (saved by a Unix editor), so the run read them as one "
       "entry; " +
           kFix + "SCREENS.LST (Runtime error 002 at 0002:0010)\n",
       2},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    if (!c.schedule.empty()) dir.Put("SCREENS.PCK", c.schedule);
    dir.Put("SCREENS.LST", c.list);
    dir.Put("B.ANS", "b");
    dir.Put("HOLIDAY.LST", "H.ANS\r\n");
    const std::string list = dir.Get("SCREENS.LST");
    const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"});
    dir.Put("SCREENS.LST", list);
    // On a terminal the same line comes last, after the run's own lines.
    const RunResult shown = Kestravo(dir, {dir / "WELCOME.ANS"}, RunOptions{.on_terminal = true});
    if (LocalToday() != today) GTEST_SKIP() << "the date changed during the run";
    EXPECT_EQ(r.errors, c.errors) << c.label;
    EXPECT_EQ(r.status, c.status) << c.label;
    EXPECT_EQ(shown.output.substr(shown.output.size() - std::min(shown.output.size(), c.errors.size())), c.errors)
        << c.label << " on a terminal: " << testing::PrintToString(shown.output);
  }
}

TEST(StandardErrorTest, EveryFailureSaysWhatFailedAndWhy) {
  SKIP_UNDER_WINE(
      "the reason is Windows' own message and number, not the C library's words, and a Windows program has no descriptor limit; WineEndToEndTest.EveryLineEndsInCrLfExactlyOnce");
  struct Case {
    const char* label;
    std::string list;
    std::string welcome;  // relative names are made absolute in the scratch directory
    int file_limit;
    std::string errors;  // "@" stands for the scratch directory
    int status;
  };
  // clang-format off
  const Case cases[] = {
      {"screen file missing", kMarkerText + "A.ANS\r\nGONE.ANS\r\n", "WELCOME.ANS", 0,
       "kestravo: cannot open screen file 'GONE.ANS': No such file or directory (Runtime error 002 at 0002:0010)\n", 2},
      {"blank entry reached", kMarkerText + "A.ANS\r\n\r\n", "WELCOME.ANS", 0,
       "kestravo: cannot open screen file '': No such file or directory; entry 2 of list 'SCREENS.LST' is empty: "
       "delete the empty line (Runtime error 002 at 0002:0010)\n", 2},
      {"entry ending in blanks", kMarkerText + "A.ANS\r\nB.ANS  \r\n", "WELCOME.ANS", 0,
       "kestravo: cannot open screen file 'B.ANS  ': No such file or directory; the name ends in 2 blanks, and "
       "'B.ANS' is there: delete the blanks (Runtime error 002 at 0002:0010)\n", 2},
      {"entry ending in a tab, of no file", kMarkerText + "A.ANS\r\nGONE.ANS\t\r\n", "WELCOME.ANS", 0,
       "kestravo: cannot open screen file 'GONE.ANS^I': No such file or directory; the name ends in 1 blank "
       "(Runtime error 002 at 0002:0010)\n", 2},
      {"screen is a directory", kMarkerText + "A.ANS\r\nDIR\r\n", "WELCOME.ANS", 0,
       "kestravo: cannot open screen file 'DIR': Is a directory (Runtime error 005 at 0002:0010)\n", 5},
      {"welcome directory missing", kMarkerText + "A.ANS\r\nB.ANS\r\n", "NODIR/WELCOME.ANS", 0,
       "kestravo: cannot create welcome screen '@/NODIR/WELCOME.ANS': No such file or directory "
       "(Runtime error 003 at 0003:0020)\n", 3},
      // One descriptor beyond the standard three: the list's one open, for its lock, takes
      // it, and the list is read through it; its new version finds none.
      {"no handle left", kMarkerText + "A.ANS\r\nB.ANS\r\n", "WELCOME.ANS", 4,
       "kestravo: cannot rewrite screen list 'SCREENS.LST': Too many open files (Runtime error 004 at 0001:0030)\n", 4},
      {"welcome disk full", kMarkerText + "A.ANS\r\nB.ANS\r\n", "/dev/full", 0,
       "kestravo: cannot write welcome screen '/dev/full': No space left on device "
       "(Runtime error 101 at 0003:0021)\n", 101},
  };
  // clang-format on
  for (const Case& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime tests memory through a pipe of its own at the program's
    // first virtual call; with one descriptor left that pipe fails and the runtime
    // reports a fault of its own before the list is reached.
    if (c.file_limit != 0) {
      // Not gtest's "[  SKIPPED ]" mark: ctest would count the whole test as skipped.
      std::cout << "row \"" << c.label << "\" left out: the sanitizers need descriptors of their own\n";
      continue;
    }
#endif
    ScratchDir dir;
    dir.Put("SCREENS.LST", c.list);
    dir.Put("A.ANS", "a");
    dir.Put("B.ANS", "b");
    mkdir((dir / "DIR").c_str(), 0755);
    RunOptions options;
    options.file_limit = c.file_limit;
    const RunResult r = Kestravo(dir, {c.welcome[0] == '/' ? c.welcome : dir / c.welcome}, options);
    std::string errors = c.errors;
    if (const auto at = errors.find('@'); at != std::string::npos) errors.replace(at, 1, dir.path());
    EXPECT_EQ(r.errors, errors) << c.label;
    EXPECT_EQ(r.status, c.status) << c.label;
    EXPECT_EQ(r.output.find("kestravo:"), std::string::npos) << c.label << ": standard output is as it was";
    if (c.file_limit != 0 || c.welcome[0] == '/') continue;
    // On a terminal, where both streams meet, the same line comes last.
    dir.Put("SCREENS.LST", c.list);
    options.on_terminal = true;
    const RunResult shown = Kestravo(dir, {dir / c.welcome}, options);
    EXPECT_EQ(shown.output.substr(shown.output.size() - std::min(shown.output.size(), errors.size())), errors)
        << c.label << " on a terminal: " << testing::PrintToString(shown.output);
  }
}

TEST(StandardErrorTest, AListThatCannotBeReadSaysWhy) {
  SKIP_UNDER_WINE("symbolic links and Unix permissions");
  struct Case {
    const char* label;
    void (*make)(const ScratchDir&);
    std::string errors;
  };
  const Case cases[] = {
      {"no list", [](const ScratchDir&) {},
       "kestravo: cannot open screen list 'SCREENS.LST': No such file or directory\n"},
      {"a dangling link", [](const ScratchDir& d) { ASSERT_EQ(symlink("GONE.LST", (d / "SCREENS.LST").c_str()), 0); },
       "kestravo: cannot open screen list 'SCREENS.LST': No such file or directory\n"},
      {"a link loop", [](const ScratchDir& d) { ASSERT_EQ(symlink("SCREENS.LST", (d / "SCREENS.LST").c_str()), 0); },
       "kestravo: cannot open screen list 'SCREENS.LST': Too many levels of symbolic links\n"},
      {"a directory", [](const ScratchDir& d) { ASSERT_EQ(mkdir((d / "SCREENS.LST").c_str(), 0755), 0); },
       "kestravo: cannot open screen list 'SCREENS.LST': Is a directory\n"},
      {"a list the schedule chose", [](const ScratchDir& d) { d.Put("SCREENS.PCK", "1-1 HOLIDAY.LST 12-31\r\n"); },
       "kestravo: cannot open screen list 'HOLIDAY.LST': No such file or directory\n"},
      {"a schedule line with no list name", [](const ScratchDir& d) { d.Put("SCREENS.PCK", "1-1  12-31\r\n"); },
       "kestravo: the date schedule chose a screen list with no name\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    c.make(dir);
    const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"});
    EXPECT_EQ(r.errors, c.errors) << c.label;
    EXPECT_EQ(r.status, 0) << c.label;
    EXPECT_EQ(r.output.substr(r.output.size() - std::min(r.output.size(), kMissingList.size())), kMissingList)
        << c.label << ": standard output is as it was";
    EXPECT_FALSE(dir.Has("WELCOME.ANS")) << c.label;
  }
}

TEST(StandardErrorTest, PermissionsRefusedToAnUnprivilegedUserSayWhy) {
  SKIP_UNDER_WINE("other users: the run as user nobody cannot start Wine, whose prefix is root's");
  std::string why_not;
  const std::string program = ProgramForUnprivileged(KESTRAVO_BINARY, &why_not);
  if (program.empty()) GTEST_SKIP() << why_not;
  RunOptions unprivileged;
  unprivileged.as_unprivileged = true;
  struct Case {
    const char* label;
    mode_t list_mode;
    std::string errors;
    int status;
  };
  const Case cases[] = {
      {"a list that may not be read", 0000, "kestravo: cannot open screen list 'SCREENS.LST': Permission denied\n", 0},
      {"a list that may not be written", 0444,
       "kestravo: cannot rewrite screen list 'SCREENS.LST': Permission denied (Runtime error 005 at 0001:0030)\n", 5},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    PutScreens(dir);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir / "SCREENS.LST").c_str(), c.list_mode), 0);
    const RunResult r = RunProgram(program, {dir / "WELCOME.ANS"}, dir.path(), unprivileged);
    EXPECT_EQ(r.errors, c.errors) << c.label;
    EXPECT_EQ(r.status, c.status) << c.label;
    ASSERT_EQ(chmod((dir / "SCREENS.LST").c_str(), 0644), 0);
    EXPECT_EQ(dir.Get("SCREENS.LST"), kMarkerText + "A.ANS\r\nB.ANS\r\n") << c.label;
  }
}

// With ">log 2>&1" or a terminal, both streams land in one place: a diagnostic is written
// there only when it adds the host's reason to what standard output already shows.
TEST(StandardErrorTest, SharedWithStandardOutputOnlyTheReasonIsAdded) {
  SKIP_UNDER_WINE(
      "one pipe for both streams: a Windows program cannot tell that two pipe handles are one pipe, so it adds its diagnostic in full");
  struct Case {
    const char* label;
    std::vector<std::string> args;  // "W" stands for the welcome screen's full path
    bool list;
    std::string screen;  // the entry the rotation reaches
    std::string output;
  };
  const std::string missing_screen =
      "kestravo: cannot open screen file 'GONE.ANS': No such file or directory (Runtime error 002 at 0002:0010)\n";
  // clang-format off
  const Case cases[] = {
      {"a failure with a reason", {"W"}, true, "GONE.ANS",
       kBanner + Rotated("GONE.ANS") + "Runtime error 002 at 0002:0010.\r\n" + missing_screen},
      {"missing parameter: nothing to add", {}, true, "B.ANS", kBanner + kMissingParameter},
      {"missing list: the host's reason", {"W"}, false, "B.ANS",
       kBanner + kMissingList + "kestravo: cannot open screen list 'SCREENS.LST': No such file or directory\n"},
      {"quiet: standard output shows nothing, so the line is written", {"-q"}, true, "B.ANS", kNoParameter},
      {"quiet failure", {"-q", "W"}, true, "GONE.ANS", missing_screen},
  };
  // clang-format on
  for (const Case& c : cases) {
    ScratchDir dir;
    if (c.list) dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\n" + c.screen + "\r\n");
    dir.Put("B.ANS", "b");
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
      if (arg == "W") arg = dir / "WELCOME.ANS";
    }
    RunOptions joined;
    joined.errors_to_output = true;
    const RunResult r = Kestravo(dir, args, joined);
    EXPECT_EQ(r.output, c.output) << c.label;
  }
}

std::string Escaped(const std::string& text) { return testing::PrintToString(text); }

TEST(TerminalTest, ColourOnlyWhenTheTerminalAsksForIt) {
  SKIP_UNDER_WINE("pseudo-terminals: Wine gives a Windows program no console on a Unix terminal");
  struct Case {
    const char* label;
    std::vector<std::string> environment;
    bool colour;
  };
  const Case cases[] = {
      {"xterm", {"TERM=xterm", "NO_COLOR"}, true},
      {"NO_COLOR=1", {"TERM=xterm", "NO_COLOR=1"}, false},
      {"NO_COLOR empty", {"TERM=xterm", "NO_COLOR="}, false},
      {"TERM=dumb", {"TERM=dumb", "NO_COLOR"}, false},
      {"TERM unset", {"TERM", "NO_COLOR"}, false},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    PutScreens(dir);
    RunOptions terminal;
    terminal.on_terminal = true;
    terminal.environment = c.environment;
    const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"}, terminal);
    EXPECT_EQ(r.status, 0) << c.label;
    EXPECT_EQ(dir.Get("WELCOME.ANS"), "b") << c.label;
    if (c.colour) {
      const std::string cleared = "\x1b[36m\x1b[40m\x1b[2J\x1b[H";  // cyan on black, cleared
      EXPECT_EQ(r.output.substr(0, cleared.size()), cleared) << c.label;
      EXPECT_EQ(r.output.substr(r.output.size() - 4), "\x1b[0m") << c.label;
    } else {
      EXPECT_EQ(r.output, kBanner + Rotated("B.ANS")) << c.label << ": " << Escaped(r.output);
    }
  }
}

TEST(TerminalTest, ControlBytesInANameAreShownOnATerminalAndKeptOffIt) {
  SKIP_UNDER_WINE("pseudo-terminals: Wine gives a Windows program no console on a Unix terminal");
  const std::string name = "\x1b]0;owned\x07.ANS";  // would set the terminal's title
  const std::string shown = "^[]0;owned^G.ANS";
  struct Case {
    const char* label;
    bool on_terminal;
    std::vector<std::string> environment;
    std::string line;
  };
  const Case cases[] = {
      {"terminal without colour", true, {"TERM=dumb"}, "[  Moving screen       [" + shown + "]\n"},
      {"terminal with colour", true, {"TERM=xterm", "NO_COLOR"}, "\x1b[91m" + shown + "\x1b[31m]\n"},
      {"pipe", false, {"TERM=xterm", "NO_COLOR"}, "[  Moving screen       [" + name + "]\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\n" + name + "\r\n");
    dir.Put(name, "screen");
    RunOptions options;
    options.on_terminal = c.on_terminal;
    options.environment = c.environment;
    const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"}, options);
    EXPECT_EQ(r.status, 0) << c.label;
    EXPECT_NE(r.output.find(c.line), std::string::npos) << c.label << ": " << Escaped(r.output);
    if (c.on_terminal) {
      EXPECT_EQ(r.output.find("\x1b]"), std::string::npos) << c.label << ": the raw sequence reached the terminal";
      EXPECT_EQ(r.output.find('\x07'), std::string::npos) << c.label;
    }
    EXPECT_EQ(dir.Get("WELCOME.ANS"), "screen") << c.label;
  }
}

// A name written on DOS is code page 437, where 0x80 to 0x9F are letters as much as 0xA0
// and up: on a terminal all of them show as the letters they are, in UTF-8; a pipe or a
// file gets the name's own bytes.
TEST(TerminalTest, CodePage437LettersInANameShowAsLettersOnATerminal) {
  SKIP_UNDER_WINE("pseudo-terminals: Wine gives a Windows program no console on a Unix terminal");
  const std::string name = "\x90\x99\x80\x8E\xA5.ANS";
  const std::string shown = "\u00C9\u00D6\u00C7\u00C4\u00D1.ANS";
  struct Case {
    const char* label;
    bool on_terminal;
    std::string line;
  };
  const Case cases[] = {
      {"terminal", true, "[  Moving screen       [" + shown + "]\n"},
      {"pipe", false, "[  Moving screen       [" + name + "]\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\n" + name + "\r\n");
    dir.Put(name, "screen");
    RunOptions options;
    options.on_terminal = c.on_terminal;
    options.environment = {"TERM=dumb", "LANG=C.UTF-8"};
    const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"}, options);
    EXPECT_EQ(r.status, 0) << c.label;
    EXPECT_NE(r.output.find(c.line), std::string::npos) << c.label << ": " << Escaped(r.output);
    EXPECT_EQ(r.output.find("M-^"), std::string::npos) << c.label << ": " << Escaped(r.output);
    EXPECT_EQ(dir.Get("WELCOME.ANS"), "screen") << c.label;
  }
}

TEST(TerminalTest, ADiagnosticIsOneLineWhateverTheNameHolds) {
  SKIP_UNDER_WINE("pseudo-terminals, and names Windows cannot hold (control bytes)");
  // A list edited on Unix is one entry with LF bytes in it; a name may hold an ESC.
  const std::string name = "MAIN.ANS\nNIGHT.ANS\n\x1b]0;owned\x07";
  // The reason then says what made the entry so, and how to mend the list.
  const std::string line =
      "kestravo: cannot open screen file 'MAIN.ANS^JNIGHT.ANS^J^[]0;owned^G': "
      "No such file or directory; the entry holds line feeds: the lines of list 'SCREENS.LST' "
      "end with LF alone (saved by a Unix editor), so the run read them as one entry; give it "
      "CR LF line ends: sed -i -e 's/\\r$//' -e '/^$/d' -e 's/$/\\r/' SCREENS.LST "
      "(Runtime error 002 at 0002:0010)\n";
  for (const bool on_terminal : {true, false}) {
    ScratchDir dir;
    dir.Put("SCREENS.LST", kMarkerText + name + "\r\n");
    RunOptions options;
    options.on_terminal = on_terminal;
    options.environment = {"TERM=xterm", "NO_COLOR"};
    const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"}, options);
    EXPECT_EQ(r.status, 2) << on_terminal;
    // On the terminal both streams arrive together; the diagnostic comes last.
    const std::string& errors = on_terminal ? r.output : r.errors;
    ASSERT_GE(errors.size(), line.size()) << on_terminal;
    EXPECT_EQ(errors.substr(errors.size() - line.size()), line) << on_terminal << ": " << Escaped(errors);
  }
}

// A preview leaves the terminal as it found it: a screen with a lone SO (the music note
// of code page 437, shown byte for byte outside UTF-8) would leave an 8-bit terminal in
// its line-drawing set. Asked for more runs than the list has entries, the preview says
// that the next one starts the round again.
// Screens that clear the terminal and end by setting it back: each header still begins a
// line, so `grep '^==>'` finds every one in a pipe; on a terminal the sysop sees one screen
// at a time, going on with Enter and stopping with q, as in a pager. Nothing waits unless
// both standard input and standard output are the terminal.
TEST(TerminalTest, PreviewHeadersBeginALineAndATerminalShowsOneScreenAtATime) {
  SKIP_UNDER_WINE("pseudo-terminals");
  ScratchDir dir;
  dir.Put("SCREENS.LST", "A.ANS\r\nB.ANS\r\n" + kMarkerText + "C.ANS\r\n");
  for (const char* name : {"A.ANS", "B.ANS", "C.ANS"}) {
    dir.Put(name, "\x1b[2J\x1b[1;31m" + std::string(name) + " art\r\n");
  }
  const std::string kPrompt = "-- Enter: run ";
  struct Case {
    const char* label;
    bool on_terminal;
    std::string typed;  // "" leaves standard input off the terminal
    std::size_t headers, prompts;
  };
  const Case cases[] = {
      {"a pipe", false, "", 3, 0},
      {"a terminal, input from elsewhere", true, "", 3, 0},
      {"a terminal, Enter twice", true, "\n\n", 3, 2},
      {"a terminal, q at the first prompt", true, "q\n", 1, 1},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.on_terminal = c.on_terminal;
    options.typed = c.typed;
    options.environment = {"LC_ALL=C", "TERM=xterm"};
    const RunResult r = Kestravo(dir, {"--preview", "3"}, options);
    EXPECT_EQ(r.status, 0) << c.label;
    // The prompts are counted and taken out (the typed lines were echoed as they were
    // typed, ahead of them), and so are the colours of the headers on a terminal: then
    // every header must stand at the start of a line.
    std::string shown = r.output;
    std::size_t headers = 0, prompts = 0;
    for (std::size_t at; (at = shown.find(kPrompt)) != std::string::npos; ++prompts) {
      shown.erase(at, shown.find(" --", at) + 3 - at);
    }
    for (std::size_t at; (at = shown.find("\x1b[96m")) != std::string::npos;) shown.erase(at, 5);
    for (std::size_t at = 0; at < shown.size();) {
      std::size_t end = shown.find('\n', at);
      if (end == std::string::npos) end = shown.size();
      headers += shown.compare(at, 4, "==> ") == 0;
      at = end + 1;
    }
    EXPECT_EQ(headers, c.headers) << c.label << ": " << Escaped(r.output);
    EXPECT_EQ(prompts, c.prompts) << c.label << ": " << Escaped(r.output);
  }
  EXPECT_EQ(dir.Get("SCREENS.LST"), "A.ANS\r\nB.ANS\r\n" + kMarkerText + "C.ANS\r\n") << "only read";
}

TEST(CommandLineTest, PreviewSetsBackTheCharacterSetAndSaysWhereTheRoundStartsAgain) {
  SKIP_UNDER_WINE(
      "a screen's own CR LF cannot be told from the console's line ends; WineEndToEndTest.PreviewWritesTheScreenBytesAsTheyAre");
  ScratchDir dir;
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("A.ANS", "tune \x0e\r\n");
  dir.Put("B.ANS", "b\r\n");
  const RunResult r = Kestravo(dir, {"--preview", "3"}, RunOptions{.environment = {"LC_ALL=C"}});
  EXPECT_EQ(r.output,
            "==> SCREENS.LST entry 2: B.ANS (run 1 of 2) <==\n"
            "b\r\n"
            "==> SCREENS.LST entry 1: A.ANS (run 2 of 2) <==\n"
            "tune \x0e\r\n\x1b[0m\x0f\x1b(B\n"
            "(run 3 would repeat run 1: SCREENS.LST has 2 entries)\n");
  EXPECT_EQ(r.status, 0);
  // As many runs as entries: nothing to add.
  EXPECT_EQ(Kestravo(dir, {"--preview", "2"}, RunOptions{.environment = {"LC_ALL=C"}}).output.find("would repeat"),
            std::string::npos);
}

// What the read-only modes say is text for the sysop and for editors: control bytes in
// names show visibly wherever it goes, a pipe included. Only the screens a preview shows
// keep their bytes, as callers get them.
TEST(CommandLineTest, ReadOnlyModesShowControlBytesInNamesVisiblyInAPipe) {
  SKIP_UNDER_WINE("names Windows cannot hold (control bytes)");
  ScratchDir dir;
  const std::string kName = "B\x1b]0;owned\x07.ANS";
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\n" + kName + "\r\n");
  dir.Put(kName, "\x1b[1;33mart\r\n");
  // A window of one day, never today.
  const std::string day = LocalToday().MonthDay() == "6-15" ? "6-16" : "6-15";
  dir.Put("SCREENS.PCK", day +
                             " X\x9b"
                             "2J.LST " +
                             day + "\r\n");
  const RunResult preview = Kestravo(dir, {"--preview"}, RunOptions{.environment = {"LC_ALL=C"}});
  EXPECT_EQ(preview.output,
            "==> SCREENS.LST entry 2: B^[]0;owned^G.ANS (run 1 of 1) <==\n"
            "\x1b[1;33mart\r\n\x1b[0m\x0f\x1b(B");
  const RunResult calendar = Kestravo(dir, {"--calendar", "2027"});
  // A name that is not UTF-8 is code page 437, where 0x9B is the cent sign: it is shown as
  // that, in UTF-8, never as the raw byte that an 8-bit terminal takes for CSI.
  EXPECT_NE(calendar.output.find("  a  X\u00A2"
                                 "2J.LST"),
            std::string::npos)
      << calendar.output;
  EXPECT_NE(calendar.output.find("line 1: " + day +
                                 " X\u00A2"
                                 "2J.LST " +
                                 day + "\n"),
            std::string::npos)
      << calendar.output;
  EXPECT_EQ(calendar.output.find('\x1b'), std::string::npos) << calendar.output;
  EXPECT_EQ(calendar.output.find('\x9b'), std::string::npos) << calendar.output;
  // A rotation's own lines keep a name's bytes off a terminal, as they always did.
  const RunResult run = Kestravo(dir, {dir / "W.ANS"});
  EXPECT_NE(run.output.find("[" + kName + "]"), std::string::npos) << run.output;
}

}  // namespace
