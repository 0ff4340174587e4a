// End-to-end tests of the rehearsals against real runs: a welcome path or a schedule
// line that would make a run destroy one of the sysop's other files is refused before
// anything is written, and --check says so as the error the run ends with; --check's
// findings are read by editors; -q --check still shows what is wrong.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/built_program.h"
#include "tests/expected_output.h"
#include "tests/test_date.h"

namespace {

// A schedule line whose window is today alone, and one that never holds today.
std::string TodayOnly(const std::string& list_name) {
  const std::string date = LocalToday().MonthDay();
  return date + " " + list_name + " " + date + "\r\n";
}
std::string NeverToday(const std::string& list_name) { return "2-30 " + list_name + " 2-31\r\n"; }

// Every file below `dir` with its bytes; a link, as what it points to.
std::map<std::string, std::string> Files(const ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    const std::string name = std::filesystem::relative(entry.path(), dir.path()).string();
    files[name] = entry.is_symlink()        ? "-> " + std::filesystem::read_symlink(entry.path()).string()
                  : entry.is_regular_file() ? dir.Get(name)
                                            : "directory";
  }
  return files;
}

TEST(WelcomePathTest, ARunRefusesToWriteOverTheSysopsOtherFiles) {
  const std::string kList = "MAIN.ANS\r\n" + kMarkerText + "NIGHT.ANS\r\nNEXT.ANS\r\n";
  struct Case {
    const char* label;
    std::string schedule;                                    // SCREENS.PCK, if any
    std::string welcome;                                     // relative to the directory
    std::string report;                                      // "": the run installs NEXT.ANS
    std::string reason;                                      // what standard error says why
    std::function<void(const ScratchDir&)> setup = nullptr;  // changes to the common files
  };
  const auto rename_file = [](const char* from, const char* to) {
    return [=](const ScratchDir& dir) { ASSERT_EQ(rename((dir / from).c_str(), (dir / to).c_str()), 0); };
  };
  const auto link_to = [](const char* target, const char* name) {
    return [=](const ScratchDir& dir) { ASSERT_EQ(symlink(target, (dir / name).c_str()), 0); };
  };
  const Case cases[] = {
      // Welcome paths that are the list or the schedule, by any name or link.
      {"the list", "", "SCREENS.LST", "Runtime error 005 at 0003:0020", "it is the screen list SCREENS.LST"},
      {"a link to the list", "", "sub/list", "Runtime error 005 at 0003:0020", "it is the screen list SCREENS.LST",
       link_to("../SCREENS.LST", "sub/list")},
      {"a hard link to the list", "", "WELCOME.ANS", "Runtime error 005 at 0003:0020",
       "it is the screen list SCREENS.LST",
       [](const ScratchDir& dir) { ASSERT_EQ(link((dir / "SCREENS.LST").c_str(), (dir / "WELCOME.ANS").c_str()), 0); }},
      {"the file the list is a link to", "", "real.lst", "Runtime error 005 at 0003:0020",
       "it is the screen list SCREENS.LST",
       [](const ScratchDir& dir) {
         ASSERT_EQ(rename((dir / "SCREENS.LST").c_str(), (dir / "real.lst").c_str()), 0);
         ASSERT_EQ(symlink("real.lst", (dir / "SCREENS.LST").c_str()), 0);
       }},
      {"the list the schedule chose", TodayOnly("XMAS.LST"), "XMAS.LST", "Runtime error 005 at 0003:0020",
       "it is the screen list XMAS.LST"},
      {"SCREENS.LST, while the schedule chose another list", TodayOnly("XMAS.LST"), "SCREENS.LST",
       "Runtime error 005 at 0003:0020", "it is the screen list SCREENS.LST"},
      {"the schedule", NeverToday("XMAS.LST"), "SCREENS.PCK", "Runtime error 005 at 0003:0020",
       "it is the date schedule SCREENS.PCK"},
      {"a link to the schedule", NeverToday("XMAS.LST"), "sub/schedule", "Runtime error 005 at 0003:0020",
       "it is the date schedule SCREENS.PCK", link_to("../SCREENS.PCK", "sub/schedule")},
      // Welcome paths that are another of the run's files.
      {"a list the schedule names, on another date", NeverToday("XMAS.LST"), "XMAS.LST",
       "Runtime error 005 at 0003:0020", "it is the screen list XMAS.LST, which the date schedule names"},
      {"a screen of the list", "", "MAIN.ANS", "Runtime error 005 at 0003:0020",
       "it is the screen that entry 1 of SCREENS.LST names"},
      {"the next screen", "", "NEXT.ANS", "Runtime error 005 at 0003:0020",
       "it is the screen that entry 3 of SCREENS.LST names"},
      {"a screen through a link of another case", "", "sub/night.ans", "Runtime error 005 at 0003:0020",
       "it is the screen that entry 2 of SCREENS.LST names"},
      // Schedule lines that choose a file that is no list.
      {"the schedule chooses a screen", TodayOnly("NIGHT.ANS"), "WELCOME.ANS", "Runtime error 005 at 0001:0010",
       "the date schedule chose a screen as the screen list: entry 2 of SCREENS.LST names it"},
      {"the schedule chooses itself", TodayOnly("SCREENS.PCK"), "WELCOME.ANS", "Runtime error 005 at 0001:0010",
       "the date schedule chose SCREENS.PCK itself as the screen list"},
      // Former mistakes to avoid: a name alone is no reason to refuse.
      {"a welcome screen that bears a screen's name elsewhere", "", "sub/MAIN.ANS", "", ""},
      // Former faults: the file a name reaches, as the copy reaches it, decides, never the
      // name as it is written.
      {"a link of another name to a screen", "", "text/WELCOME.ANS", "Runtime error 005 at 0003:0020",
       "it is the screen that entry 1 of SCREENS.LST names",
       [](const ScratchDir& dir) {
         ASSERT_EQ(mkdir((dir / "text").c_str(), 0755), 0);
         ASSERT_EQ(symlink("../MAIN.ANS", (dir / "text/WELCOME.ANS").c_str()), 0);
       }},
      {"a screen the list names in another case", "", "main.ans", "Runtime error 005 at 0003:0020",
       "it is the screen that entry 1 of SCREENS.LST names", rename_file("MAIN.ANS", "main.ans")},
      {"a screen the list names with backslashes", "", "art/a.scr", "Runtime error 005 at 0003:0020",
       "it is the screen that entry 1 of SCREENS.LST names",
       [](const ScratchDir& dir) {
         dir.Put("SCREENS.LST", "ART\\A.SCR\r\n" + kMarkerText + "NIGHT.ANS\r\nNEXT.ANS\r\n");
         ASSERT_EQ(mkdir((dir / "art").c_str(), 0755), 0);
         dir.Put("art/a.scr",
                 "art of a.scr\r\n\x1A"
                 "SAUCE");
       }},
      {"a screen of another list the schedule names", NeverToday("XMAS.LST"), "SANTA.ANS",
       "Runtime error 005 at 0003:0020", "it is the screen that entry 1 of XMAS.LST names"},
      {"a hard link to a screen", "", "WELCOME.ANS", "Runtime error 005 at 0003:0020",
       "it is the screen that entry 3 of SCREENS.LST names",
       [](const ScratchDir& dir) { ASSERT_EQ(link((dir / "NEXT.ANS").c_str(), (dir / "WELCOME.ANS").c_str()), 0); }},
      {"the schedule chooses a link to a screen", TodayOnly("LINK.LST"), "WELCOME.ANS",
       "Runtime error 005 at 0001:0010",
       "the date schedule chose a screen as the screen list: entry 2 of SCREENS.LST names it",
       [](const ScratchDir& dir) { ASSERT_EQ(symlink("NIGHT.ANS", (dir / "LINK.LST").c_str()), 0); }},
      {"the schedule chooses a hard link to a screen", TodayOnly("HARD.LST"), "WELCOME.ANS",
       "Runtime error 005 at 0001:0010",
       "the date schedule chose a screen as the screen list: entry 2 of SCREENS.LST names it",
       [](const ScratchDir& dir) { ASSERT_EQ(link((dir / "NIGHT.ANS").c_str(), (dir / "HARD.LST").c_str()), 0); }},
      {"the schedule chooses a screen in another case", TodayOnly("night.ans"), "WELCOME.ANS",
       "Runtime error 005 at 0001:0010",
       "the date schedule chose a screen as the screen list: entry 2 of SCREENS.LST names it"},
      {"a welcome screen still to be made where runs look for a screen", "", "main.ans",
       "Runtime error 005 at 0003:0020",
       "runs look for the screen that entry 1 of SCREENS.LST names under this name first",
       [](const ScratchDir& dir) { ASSERT_EQ(unlink((dir / "MAIN.ANS").c_str()), 0); }},
      {"a welcome screen still to be made where runs look for the list first", "", "SCREENS.LST",
       "Runtime error 005 at 0003:0020", "runs look for the screen list SCREENS.LST under this name first",
       rename_file("SCREENS.LST", "screens.lst")},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Put("SCREENS.LST", kList);
    dir.Put("XMAS.LST", kMarkerText + "SANTA.ANS\r\n");
    for (const char* screen : {"MAIN.ANS", "NIGHT.ANS", "NEXT.ANS", "SANTA.ANS"}) {
      dir.Put(screen, std::string("art of ") + screen +
                          "\r\n\x1A"
                          "SAUCE");
    }
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("../NIGHT.ANS", (dir / "sub/night.ans").c_str()), 0);
    if (!c.schedule.empty()) dir.Put("SCREENS.PCK", c.schedule);
    if (c.setup) c.setup(dir);
    const auto before = Files(dir);

    const RunResult check = Kestravo(dir, {"--check", dir / c.welcome});
    const RunResult preview = Kestravo(dir, {"--preview"});
    const RunResult run = Kestravo(dir, {dir / c.welcome});
    if (c.report.empty()) {
      EXPECT_EQ(run.status, 0) << c.label << ": " << run.output << run.errors;
      EXPECT_EQ(dir.Get("sub/MAIN.ANS"), "art of NEXT.ANS\r\n") << c.label;
      EXPECT_EQ(check.status, 0) << c.label << ": " << check.output;
      continue;
    }
    EXPECT_EQ(run.status, 5) << c.label << ": " << run.output;
    EXPECT_NE(run.output.find(c.report + ".\r\n"), std::string::npos) << c.label << ": " << run.output;
    EXPECT_EQ(run.output.find("Moving marker"), std::string::npos) << c.label << ": " << run.output;
    EXPECT_NE(run.errors.find(": " + c.reason + " (" + c.report + ")\n"), std::string::npos)
        << c.label << ": " << run.errors;
    EXPECT_EQ(Files(dir), before) << c.label << ": every file as it was";
    // The check foretells it as an error, and as the next run's end.
    EXPECT_EQ(check.status, 1) << c.label << ": " << check.output;
    EXPECT_NE(check.output.find("error: "), std::string::npos) << c.label << ": " << check.output;
    EXPECT_NE(check.output.find("the run ends with " + c.report + " and installs nothing"), std::string::npos)
        << c.label << ": " << check.output;
    // The preview, which rehearses with a welcome screen of its own, foretells the
    // refusals of a list.
    if (c.report.ends_with("0001:0010")) {
      EXPECT_EQ(preview.status, 1) << c.label << ": " << preview.output;
      EXPECT_NE(preview.output.find("the run ends with " + c.report + " and installs nothing"), std::string::npos)
          << c.label << ": " << preview.output;
    }
  }
}

// A SCREENS.PCK that the run may not read is no schedule to it, but it is the sysop's
// schedule all the same: a welcome path that leads to it is refused, though the run
// could rename a new version over it, and every file stays as it was.
TEST(WelcomePathTest, AScheduleTheRunMayNotReadIsStillNoWelcomeScreen) {
  std::string why_not;
  const std::string program = ProgramForUnprivileged(KESTRAVO_BINARY, &why_not);
  if (program.empty()) GTEST_SKIP() << why_not;
  for (const char* welcome : {"SCREENS.PCK", "sub/schedule"}) {
    ScratchDir dir;
    const std::string list = kMarkerText + "A.ANS\r\nB.ANS\r\n";
    dir.Put("SCREENS.LST", list);
    dir.Put("B.ANS", "b\r\n");
    dir.Put("SCREENS.PCK", NeverToday("XMAS.LST"));
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0777), 0);
    ASSERT_EQ(symlink("../SCREENS.PCK", (dir / "sub/schedule").c_str()), 0);
    // Every other file may be written by the run, so that only the refusal keeps them.
    ASSERT_EQ(chmod((dir / "SCREENS.PCK").c_str(), 0), 0);
    ASSERT_EQ(chmod((dir / "SCREENS.LST").c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    RunOptions unprivileged;
    unprivileged.as_unprivileged = true;
    const RunResult run = RunProgram(program, {dir / welcome}, dir.path(), unprivileged);
    EXPECT_EQ(run.status, 5) << welcome << ": " << run.output << run.errors;
    EXPECT_NE(run.output.find("Runtime error 005 at 0003:0020.\r\n"), std::string::npos)
        << welcome << ": " << run.output;
    EXPECT_NE(run.errors.find(": it is the date schedule SCREENS.PCK (Runtime error 005 at 0003:0020)\n"),
              std::string::npos)
        << welcome << ": " << run.errors;
    chmod(dir.path().c_str(), 0700);
    chmod((dir / "SCREENS.PCK").c_str(), 0644);
    EXPECT_EQ(dir.Get("SCREENS.PCK"), NeverToday("XMAS.LST")) << welcome;
    EXPECT_EQ(dir.Get("SCREENS.LST"), list) << welcome;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"B.ANS", "SCREENS.LST", "SCREENS.PCK", "sub"})) << welcome;
  }
}

// An entry with two marker bytes is one marked entry to a run: --check, --preview and the
// runs themselves agree on what is installed.
TEST(WelcomePathTest, CheckPreviewAndRunsAgreeOnADoubledMarker) {
  ScratchDir dir;
  dir.Put("SCREENS.LST", "A.ANS\r\n" + kMarkerText + kMarkerText + "B.ANS\r\nC.ANS\r\n");
  for (const char* screen : {"A.ANS", "B.ANS", "C.ANS"}) dir.Put(screen, std::string("screen ") + screen + "\r\n");
  const RunResult check = Kestravo(dir, {"--check", dir / "WELCOME.ANS"});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output, "no problems found\nnext run: SCREENS.LST entry 3 -> C.ANS\n");
  const RunResult preview = Kestravo(dir, {"--preview", "3"});
  EXPECT_EQ(preview.status, 0) << preview.output;
  std::size_t at = 0;
  for (const char* screen : {"C.ANS", "A.ANS", "B.ANS"}) {
    at = preview.output.find(std::string(": ") + screen + " (run", at);
    EXPECT_NE(at, std::string::npos) << screen << ": " << preview.output;
    const RunResult run = Kestravo(dir, {dir / "WELCOME.ANS"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(dir.Get("WELCOME.ANS"), std::string("screen ") + screen + "\r\n");
  }
}

// Every finding is FILE:LINE: MESSAGE, which vim's default 'errorformat' entry %f:%l:%m
// reads, with FILE as reached from where the program was started.
TEST(WelcomePathTest, EveryFindingIsAnEntryOfAnEditorsErrorList) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "bbs").c_str(), 0755), 0);
  dir.Put("bbs/SCREENS.PCK",
          "11-20 FALL.LST 12-05\r\n\x1A"
          "1-1 OLD.LST 1-31\r\n");
  dir.Put("bbs/SCREENS.LST",
          "A.ANS\r\nWIDE.ANS\r\n\x1A"
          "tail");
  dir.Put("bbs/A.ANS", "");
  dir.Put("bbs/WIDE.ANS", "\x1b[90C=\r\n");  // a cursor move past the right edge
  const RunResult check = Kestravo(dir, {"-C", "bbs", "--check"}, RunOptions{.environment = {"LC_ALL=C"}});
  EXPECT_EQ(check.status, 1) << check.output;
  // %f:%l:%m as vim matches it: a file name without ':', a line number, the rest.
  const std::regex vim_entry("^([^:]+):([0-9]+):(.*)$");
  std::istringstream lines(check.output);
  std::vector<std::string> files;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" error: ") == std::string::npos && line.find(" warning: ") == std::string::npos &&
        line.find(" note: ") == std::string::npos) {
      continue;
    }
    std::smatch entry;
    ASSERT_TRUE(std::regex_match(line, entry, vim_entry)) << line;
    EXPECT_TRUE(dir.Has(entry[1].str())) << "the editor opens " << entry[1].str();
    EXPECT_GE(std::stoi(entry[2].str()), 1) << line;
    files.push_back(entry[1].str());
  }
  EXPECT_EQ(files, (std::vector<std::string>{"bbs/SCREENS.PCK", "bbs/SCREENS.PCK", "bbs/SCREENS.LST", "bbs/SCREENS.LST",
                                             "bbs/A.ANS", "bbs/WIDE.ANS"}))
      << check.output;
  EXPECT_NE(check.output.find("bbs/SCREENS.PCK:2: warning: 18 bytes after a Ctrl-Z"), std::string::npos)
      << check.output;
}

// -q leaves a check's warnings and errors, so that cron mails exactly when something
// is to be mended, and a preview's failing runs.
TEST(WelcomePathTest, QuietCheckAndPreviewShowOnlyWhatIsWrong) {
  ScratchDir dir;
  dir.Put("SCREENS.LST", "A.ANS\r\nGONE.ANS\r\n");
  dir.Put("A.ANS", "a\r\n");
  RunResult r = Kestravo(dir, {"-q", "--check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output,
            "SCREENS.LST:2: error: entry 2 names 'GONE.ANS', which cannot be opened (No such file or directory): the "
            "run that reaches it moves the marker, then ends with Runtime error 002 at 0002:0010 and leaves the "
            "welcome screen as it was; correct the name or add the file\n");
  r = Kestravo(dir, {"-q", "--preview", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output,
            "==> SCREENS.LST entry 2: GONE.ANS (run 1 of 2) <==\n"
            "(the screen cannot be opened: the run ends with Runtime error 002 at 0002:0010 and the welcome screen "
            "stays as it was)\n");
  dir.Put("SCREENS.LST", "A.ANS\r\n");
  r = Kestravo(dir, {"-q", "--check"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.errors, "");
}

// Runs as root refuse a list or a directory that others may change, sticky or not, and
// --check says so as the error the run ends with.
TEST(WelcomePathTest, CheckSaysARunAsRootRefusesAListOrDirectoryOthersMayWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "the files must belong to root";
  struct Case {
    const char* label;
    mode_t list_mode, directory_mode;
    std::string warning;  // "": none
  };
  const Case cases[] = {
      {"only root writes", 0644, 0755, ""},
      {"everyone writes the list", 0666, 0755,
       "SCREENS.LST:1: error: runs end with Runtime error 005 at 0001:0013 and change nothing: every user may write "
       "it (mode 0666)"},
      {"its group writes the list", 0664, 0755,
       "SCREENS.LST:1: error: runs end with Runtime error 005 at 0001:0013 and change nothing: its group may write "
       "it (mode 0664)"},
      // "@": the board's directory, named by its full path.
      {"everyone writes the directory", 0644, 0777,
       "@:1: error: runs end with Runtime error 005 at 0005:0013 and change nothing: every user may write the "
       "current directory (mode 0777)"},
      {"a sticky directory too", 0644, 01777,
       "@:1: error: runs end with Runtime error 005 at 0005:0013 and change nothing: every user may write the "
       "current directory (mode 1777)"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\n");
    dir.Put("A.ANS", "a\r\n");
    chmod((dir / "SCREENS.LST").c_str(), c.list_mode);
    chmod(dir.path().c_str(), c.directory_mode);
    const RunResult check = Kestravo(dir, {"--check"});
    std::string warning = c.warning;
    if (warning[0] == '@') warning.replace(0, 1, dir.path());
    if (c.warning.empty()) {
      EXPECT_EQ(check.output.find("error"), std::string::npos) << c.label << ": " << check.output;
    } else {
      EXPECT_NE(check.output.find(warning), std::string::npos) << c.label << ": " << check.output;
    }
    if (c.directory_mode != 0755) {
      // A run sent there by -C names it so too.
      ScratchDir elsewhere;
      const RunResult run = Kestravo(elsewhere, {"-C", dir.path(), dir / "WELCOME.ANS"});
      EXPECT_EQ(run.errors.rfind("kestravo: will not run as root on board directory '" + dir.path() + "': ", 0), 0u)
          << c.label << ": " << run.errors;
    }
    chmod(dir.path().c_str(), 0700);
  }
}

// The read-only modes read a screen in pieces, as a run copies it, and read no device or
// pipe: a run refuses them before reading, and says so.
TEST(WelcomePathTest, ReadOnlyModesReadScreensInPiecesAndNoDeviceOrPipe) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kLimit = 0;  // AddressSanitizer needs more address space than any limit here
#else
  constexpr long kLimit = 96L << 20;  // address space: well under the big screen's size
#endif
  struct Case {
    const char* label;
    std::string screen;   // the next screen's name
    std::string finding;  // a part of --check's output
    std::string preview;  // a part of --preview's output; "": not asked
    int status;           // of both
  };
  const Case cases[] = {
      {"a big screen", "BIG.ANS", "no problems found", "==> SCREENS.LST entry 2: BIG.ANS (run 1 of 1) <==", 0},
      {"a device", "ZERO.ANS",
       "SCREENS.LST:2: error: entry 2 names 'ZERO.ANS', a device, not a file: the run that reaches it ends with "
       "Runtime error 005 at 0002:0010",
       "(the screen cannot be opened: the run ends with Runtime error 005 at 0002:0010", 1},
      {"a pipe", "PIPE.ANS",
       "SCREENS.LST:2: error: entry 2 names 'PIPE.ANS', a named pipe (FIFO), not a file: the run that reaches it "
       "ends with Runtime error 005 at 0002:0010",
       "(the screen cannot be opened: the run ends with Runtime error 005 at 0002:0010", 1},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\n" + c.screen + "\r\n");
    dir.Put("A.ANS", "a\r\n");
    dir.Put("BIG.ANS", "");
    ASSERT_EQ(truncate((dir / "BIG.ANS").c_str(), 256L << 20), 0);  // sparse: quick to make and to read
    ASSERT_EQ(symlink("/dev/zero", (dir / "ZERO.ANS").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "PIPE.ANS").c_str(), 0644), 0);
    RunOptions limited;
    limited.memory_limit = kLimit;
    const RunResult check = Kestravo(dir, {"--check", dir / "WELCOME.ANS"}, limited);
    EXPECT_EQ(check.status, c.status) << c.label << ": " << check.output << check.errors;
    EXPECT_NE(check.output.find(c.finding), std::string::npos) << c.label << ": " << check.output;
    if (c.preview.empty()) continue;
    const RunResult preview = Kestravo(dir, {"--preview"}, limited);
    EXPECT_EQ(preview.status, c.status) << c.label << ": " << preview.errors;
    EXPECT_NE(preview.output.substr(0, 400).find(c.preview), std::string::npos)
        << c.label << ": " << preview.output.substr(0, 400);
  }
}

// A schedule or a list that is a pipe or a device is no file of the board: a run refuses
// it at its open, before a byte of it is read, and the read-only modes say so and read
// none of it. A pipe that a writer holds open would otherwise hang whoever reads it.
TEST(WelcomePathTest, NoRunOrModeReadsAScheduleOrListThatIsAPipeOrADevice) {
  struct Case {
    const char* label;
    const char* file;      // the board's file that is no file
    bool device;           // a link to /dev/zero; else a FIFO
    bool held;             // the FIFO is held open by a writer, with a line waiting in it
    const char* location;  // of the run's Runtime error 005
  };
  const Case cases[] = {
      // The schedule.
      {"a schedule that is a pipe nobody writes", "SCREENS.PCK", false, false, "0004:0010"},
      {"a schedule that is a pipe a writer holds open", "SCREENS.PCK", false, true, "0004:0010"},
      {"a schedule that is a device without end", "SCREENS.PCK", true, false, "0004:0010"},
      // The list.
      {"a list that is a pipe a writer holds open", "SCREENS.LST", false, true, "0001:0010"},
      {"a list that is a device without end", "SCREENS.LST", true, false, "0001:0010"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
    dir.Put("A.ANS", "a\r\n");
    dir.Put("B.ANS", "b\r\n");
    std::filesystem::remove(dir / c.file);
    int writer = -1;
    if (c.device) {
      ASSERT_EQ(symlink("/dev/zero", (dir / c.file).c_str()), 0) << c.label;
    } else {
      ASSERT_EQ(mkfifo((dir / c.file).c_str(), 0644), 0) << c.label;
      if (c.held) {
        writer = open((dir / c.file).c_str(), O_RDWR | O_NONBLOCK);  // Linux opens a FIFO so without a reader
        ASSERT_GE(writer, 0) << c.label;
        const std::string line = std::string(c.file) == "SCREENS.PCK" ? "1-1 SCREENS.LST 12-31\r\n" : "B.ANS\r\n";
        ASSERT_EQ(write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size())) << c.label;
      }
    }
    const std::string report = std::string("Runtime error 005 at ") + c.location;
    const RunResult run = Kestravo(dir, {dir / "WELCOME.ANS"});
    EXPECT_EQ(run.status, 5) << c.label << ": " << run.output << run.errors;
    EXPECT_NE(run.output.find(report + ".\r\n"), std::string::npos) << c.label << ": " << run.output;
    EXPECT_FALSE(dir.Has("WELCOME.ANS")) << c.label;
    if (std::string(c.file) == "SCREENS.PCK") {
      EXPECT_EQ(dir.Get("SCREENS.LST"), kMarkerText + "A.ANS\r\nB.ANS\r\n") << c.label << ": the list as it was";
    }
    const RunResult check = Kestravo(dir, {"--check", dir / "WELCOME.ANS"});
    EXPECT_EQ(check.status, 1) << c.label << ": " << check.output;
    EXPECT_NE(check.output.find(std::string(c.file) + ":1: error: "), std::string::npos)
        << c.label << ": " << check.output;
    EXPECT_NE(check.output.find("the run ends with " + report + " and installs nothing"), std::string::npos)
        << c.label << ": " << check.output;
    const RunResult preview = Kestravo(dir, {"--preview"});
    EXPECT_EQ(preview.status, 1) << c.label << ": " << preview.output;
    EXPECT_NE(preview.output.find("the run ends with " + report + " and installs nothing"), std::string::npos)
        << c.label << ": " << preview.output;
    if (std::string(c.file) == "SCREENS.PCK") {
      const RunResult calendar = Kestravo(dir, {"--calendar"});
      EXPECT_EQ(calendar.status, 5) << c.label << ": " << calendar.output;
      EXPECT_EQ(calendar.output, "SCREENS.PCK: the schedule cannot be read: runs end with " + report + "\n") << c.label;
    }
    if (writer >= 0) {
      // What the writer put in is still there: nobody read it.
      char bytes[64];
      EXPECT_GT(read(writer, bytes, sizeof bytes), 0) << c.label << ": the pipe was read";
      close(writer);
    }
  }
}

// A welcome screen that is a pipe nobody reads: the check says the run ends with 005,
// and it does.
TEST(WelcomePathTest, CheckForetellsTheFailureOfAWelcomeScreenThatIsAPipe) {
  ScratchDir dir;
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("B.ANS", "b\r\n");
  ASSERT_EQ(mkfifo((dir / "WELCOME.ANS").c_str(), 0644), 0);
  const RunResult check = Kestravo(dir, {"--check", dir / "WELCOME.ANS"});
  EXPECT_EQ(check.status, 1) << check.output;
  EXPECT_NE(check.output.find(":1: error: the welcome screen is a named pipe (FIFO): runs end with Runtime error 005 "
                              "at 0003:0020 and leave the list's marker where it is"),
            std::string::npos)
      << check.output;
  const RunResult run = Kestravo(dir, {dir / "WELCOME.ANS"});
  EXPECT_EQ(run.status, 5);
  EXPECT_NE(run.output.find("Runtime error 005 at 0003:0020.\r\n"), std::string::npos) << run.output;
}

// A welcome path whose directory is missing fails with 003, "path not found", whether the
// path names the directory itself or leads there through a link.
TEST(WelcomePathTest, AMissingDirectoryIsPathNotFoundAlsoThroughALink) {
  for (const bool through_link : {false, true}) {
    ScratchDir dir;
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
    dir.Put("B.ANS", "b\r\n");
    std::string welcome = dir / "NODIR/WELCOME.ANS";
    if (through_link) {
      ASSERT_EQ(symlink("NODIR/WELCOME.ANS", (dir / "WELCOME.ANS").c_str()), 0);
      welcome = dir / "WELCOME.ANS";
    }
    const char* label = through_link ? "through a link" : "directly";
    const RunResult check = Kestravo(dir, {"--check", welcome});
    EXPECT_NE(check.output.find("the welcome screen's directory does not exist: runs end with Runtime error 003 at "
                                "0003:0020 without installing a screen, and leave the list's marker where it is"),
              std::string::npos)
        << label << ": " << check.output;
    const RunResult run = Kestravo(dir, {welcome});
    EXPECT_EQ(run.status, 3) << label;
    EXPECT_NE(run.output.find("Runtime error 003 at 0003:0020.\r\n"), std::string::npos) << label << ": " << run.output;
  }
}

}  // namespace
