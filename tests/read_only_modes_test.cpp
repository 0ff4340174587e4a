// End-to-end tests of --check, --calendar and --preview: the built program in scratch
// directories. None of the three may change anything on disk, and what they say a run
// will do must be what a run then does.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/art_rows.h"
#include "tests/built_program.h"
#include "tests/expected_output.h"
#include "tests/sauce_record.h"
#include "tests/test_date.h"
#include "tests/under_wine.h"

namespace {

#ifdef KESTRAVO_UNDER_WINE
const std::string kTryHelp = "Try 'kestravo --help' or 'kestravo /?'.\n";  // Windows' own way too
#else
const std::string kTryHelp = "Try 'kestravo --help'.\n";
#endif

// The bytes are read in binary, since the fixtures hold code page 437 art and its UTF-8 form and
// must compare byte for byte. A missing fixture fails the test by name but does not stop it: the
// caller then gets an empty string.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(KESTRAVO_SOURCE_DIR) + "/tests/fixtures/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A schedule line whose window is today alone.
std::string TodayOnly(const std::string& list_name) {
  // The same date stands on both sides of the list's name, so the window opens and closes on one
  // day, and the tests that use it need not know the date they run on.
  const std::string date = LocalToday().MonthDay();
  return date + " " + list_name + " " + date + "\r\n";
}

// Everything about each entry of a directory tree that a write, a create, a rename or a
// touch would change: kind, permission bits, inode, size, modification time and bytes.
// The directories themselves are in it too ("." for the top), so that a file made and
// removed again shows up in their modification time.
std::map<std::string, std::string> Snapshot(const std::string& top) {
  // Keys are paths relative to the top and values are one line of text per entry, so two snapshots
  // compare with == and a failure prints which entry differs and how.
  std::map<std::string, std::string> entries;
  const auto describe = [](const std::filesystem::path& path) {
    struct stat st;
    // lstat describes a symbolic link itself, not what it points to, so a link swapped for a copy
    // of its target would show. An entry that vanishes before it is described becomes "<gone>" and
    // does not end the walk.
    if (lstat(path.c_str(), &st) != 0) return std::string("<gone>");
    std::ostringstream out;
    // The mode is written in octal because it holds both the kind of file and the permission bits.
    // The access time is left out on purpose: the modes under test read these files, and reading
    // alone may change it.
    out << std::oct << st.st_mode << std::dec << " ino " << st.st_ino << " size " << st.st_size << " mtime "
        << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(path, std::ios::binary);
      out << " bytes " << std::string(std::istreambuf_iterator<char>(in), {});
    } else if (S_ISLNK(st.st_mode)) {
      out << " -> " << std::filesystem::read_symlink(path).string();
    }
    return out.str();
  };
  entries["."] = describe(top);
  // The iterator does not follow links to directories by default, so the walk stays within the
  // tree, and such a link is described by its target's name alone.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
    entries[std::filesystem::relative(entry.path(), top).string()] = describe(entry.path());
  }
  return entries;
}

// What the modes are asked in each directory below; "W" stands for the welcome screen.
const std::vector<std::vector<std::string>> kModes = {
    {"--check"}, {"--check", "W"}, {"--calendar"}, {"--calendar", "2024"}, {"--preview"}, {"--preview", "9"},
};

// One starting state for the read-only tests: the label goes into failure messages, and the map
// gives file names and their exact bytes. A file a list names but the map lacks is a missing
// screen.
struct Directory {
  const char* label;
  std::map<std::string, std::string> files;
};

std::vector<Directory> Directories() {
  return {
      {"marked list",
       {{"SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n"},
        {"A.ANS", "a"},
        {"B.ANS",
         "b\x1A"
         "SAUCE"}}},
      {"no marker", {{"SCREENS.LST", "A.ANS\r\nB.ANS\r\nC.ANS\r\n"}, {"A.ANS", "a"}, {"B.ANS", "b"}}},
      {"empty list", {{"SCREENS.LST", ""}}},
      {"two markers side by side",
       {{"SCREENS.LST", kMarkerText + "A.ANS\r\n" + kMarkerText + "B.ANS\r\nC.ANS\r\n"}, {"C.ANS", "c"}}},
      {"LF-only list", {{"SCREENS.LST", "A.ANS\nB.ANS\n"}, {"A.ANS", "a"}}},
      {"schedule with its list",
       {{"SCREENS.PCK", TodayOnly("TODAY.LST") + "11-20 FALL.LST 12-05\r\n"},
        {"SCREENS.LST", kMarkerText + "A.ANS\r\n"},
        {"TODAY.LST", "T1.ANS\r\nT2.ANS\r\n"},
        {"T1.ANS", "t1"},
        {"T2.ANS", "t2"},
        {"WELCOME.ANS", "old"},
        {"WELCOME1.ANS", "sibling"}}},
      {"no list at all", {}},
  };
}

void Put(const ScratchDir& dir, const Directory& setup) {
  for (const auto& [name, bytes] : setup.files) dir.Put(name, bytes);
}

// The arguments are taken by value, so the shared kModes table keeps its "W" for the next
// directory. Only an argument that is exactly "W" is replaced, by the path of WELCOME.ANS inside
// this scratch directory.
std::vector<std::string> WithWelcome(std::vector<std::string> args, const ScratchDir& dir) {
  for (std::string& arg : args) {
    if (arg == "W") arg = dir / "WELCOME.ANS";
  }
  return args;
}

// Seven directories times six mode command lines make 42 runs. Each gets a scratch directory of
// its own, so a change made by one mode cannot hide in the "before" snapshot of another.
TEST(ReadOnlyModesTest, NoModeChangesAnythingOnDisk) {
  for (const Directory& setup : Directories()) {
    for (const auto& mode : kModes) {
      ScratchDir dir;
      Put(dir, setup);
      const auto before = Snapshot(dir.path());
      const RunResult r = Kestravo(dir, WithWelcome(mode, dir));
      // Both values are right here, since --check ends with 1 when it finds errors, as in a list
      // that names a missing screen. Anything else, such as death by a signal, would make the
      // unchanged snapshot below prove little.
      EXPECT_TRUE(r.status == 0 || r.status == 1) << setup.label << " " << mode[0] << ": status " << r.status;
      EXPECT_EQ(Snapshot(dir.path()), before) << setup.label << " " << mode[0];
    }
  }
}

// strace shows every call that could change a file or take a lock; none of the modes may
// make one. Opening for reading and reading are all they do with files.
TEST(ReadOnlyModesTest, NoModeOpensAFileForWritingOrLocksOne) {
  SKIP_UNDER_WINE("strace sees Wine's own system calls, not the program's file calls");
  // A trial run on the command "true" tells whether strace is installed and allowed to trace,
  // which containers often forbid. Without it the test would fail for reasons that have nothing to
  // do with the program.
  if (std::system("/usr/bin/strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot run here";
  // Only these calls reach the trace, and the loop below sorts them into three groups: opens,
  // whose flags are checked; fcntl, checked for locks; and everything else, which fails the test
  // by merely appearing. A call added here is therefore forbidden unless the loop gets a branch
  // for it.
  const std::string kCalls =
      "open,openat,openat2,creat,truncate,ftruncate,rename,renameat,renameat2,link,linkat,symlink,symlinkat,"
      "unlink,unlinkat,mkdir,mkdirat,rmdir,chmod,fchmod,fchmodat,chown,fchown,fchownat,lchown,utimensat,"
      "futimesat,utimes,fcntl,flock,mknod,mknodat";
  for (const Directory& setup : Directories()) {
    for (const auto& mode : kModes) {
      // The trace is written to a second scratch directory, so that strace's own output file never
      // becomes part of the directory the program looks at.
      ScratchDir dir, trace;
      Put(dir, setup);
      // In a cross build the emulator's own calls are traced too: it opens its files read-only.
      std::vector<std::string> args = {"-qq", "-e", "trace=" + kCalls, "-o", trace / "calls"};
      // StartCommand may give more than one word, as when an emulator has to start the program.
      // All of them must come before the mode's arguments, because strace takes the first word
      // after its options as the command.
      for (const std::string& word : StartCommand(KESTRAVO_BINARY)) args.push_back(word);
      for (const std::string& arg : WithWelcome(mode, dir)) args.push_back(arg);
      // strace ends with the exit status of the command it traced, so the status checked below is
      // the program's own.
      const RunResult r = RunProgram("/usr/bin/strace", args, dir.path());
      ASSERT_TRUE(r.status == 0 || r.status == 1) << setup.label << " " << mode[0] << ": " << r.errors;
      std::istringstream calls(trace.Get("calls"));
      int opens = 0;
      for (std::string call; std::getline(calls, call);) {
        // A trace line begins with the call's name and an opening bracket: "openat(AT_FDCWD, ..."
        // gives "openat". The -qq option matters here, since it keeps strace's lines about the
        // process ending out of the file; they would land in the failing branch.
        const std::string name = call.substr(0, call.find('('));
        if (name == "open" || name == "openat" || name == "openat2") {
          ++opens;
          // Only the program's own start (its libraries) opens files before main, all of
          // them read-only; so must every open of the run.
          EXPECT_EQ(call.find("O_WRONLY"), std::string::npos) << setup.label << " " << mode[0] << ": " << call;
          EXPECT_EQ(call.find("O_RDWR"), std::string::npos) << setup.label << " " << mode[0] << ": " << call;
          EXPECT_EQ(call.find("O_CREAT"), std::string::npos) << setup.label << " " << mode[0] << ": " << call;
          EXPECT_EQ(call.find("O_TRUNC"), std::string::npos) << setup.label << " " << mode[0] << ": " << call;
          EXPECT_EQ(call.find("O_TMPFILE"), std::string::npos) << setup.label << " " << mode[0] << ": " << call;
        } else if (name == "fcntl") {
          // Switching a descriptor back to blocking is allowed; no lock of any kind.
          EXPECT_EQ(call.find("LK"), std::string::npos) << setup.label << " " << mode[0] << ": " << call;
        } else {
          ADD_FAILURE() << setup.label << " " << mode[0] << ": " << call;
        }
      }
      // An empty trace would pass each check above without having tested anything. The count of
      // opens proves that strace followed the program itself.
      EXPECT_GT(opens, 0) << setup.label << " " << mode[0] << ": the trace saw the program's opens";
    }
  }
}

TEST(ReadOnlyModesTest, CheckListsFindingsThenTheCountThenTheNextRun) {
  SKIP_UNDER_WINE(
      "a file that cannot be opened is said in Windows' own words; WineEndToEndTest.EveryLineEndsInCrLfExactlyOnce");
  ScratchDir dir;
  dir.Put("SCREENS.PCK", "11-20 FALL.LST 12-05\r\n10-15 WINTER.LST 01-31\r\n");
  dir.Put("SCREENS.LST", kMarkerText + "MAIN.ANS\r\nGONE.ANS\r\n\r\n");
  dir.Put("WINTER.LST", kMarkerText + "SNOW.ANS\r\n");
  dir.Put("MAIN.ANS", "main\r\n");
  dir.Put("SNOW.ANS", "snow\r\n");
  const TestDay t = LocalToday();
  const RunResult r = Kestravo(dir, {"--check"}, RunOptions{.environment = {"LC_ALL=C"}});
  if (LocalToday() != t) GTEST_SKIP() << "the date changed during the run";
  const bool winter = t.month >= 10 && t.day >= 15;
  std::string next = winter ? "WINTER.LST entry 1 -> SNOW.ANS (SCREENS.PCK line 2 chooses the list on "
                            : "SCREENS.LST entry 2 -> GONE.ANS, which cannot be opened: the run ends with Runtime "
                              "error 002 at 0002:0010 (no SCREENS.PCK line matches ";
  next += std::to_string(t.month) + "-" + std::to_string(t.day) + "-" + std::to_string(t.year) + ")";
  EXPECT_EQ(r.output,
            "SCREENS.PCK:1: error: the line matches no date of any year, so it never chooses 'FALL.LST' (the month "
            "and the day are each checked against their own bounds, never as one date: in every month of the window "
            "the day must lie between the start day and the end day); for Nov 20 to Dec 5 write these lines instead: "
            "'11-20 FALL.LST 11-30', '12-1 FALL.LST 12-5'\n"
            "SCREENS.PCK:2: warning: the line reads as Oct 15 to Jan 31 but matches the 15th to the end of Oct, Nov "
            "and Dec only (a window whose end month comes before its start month ends with the year, and every day "
            "in it must still be at least the start day); for Oct 15 to Jan 31 write these lines instead: "
            "'10-15 WINTER.LST 10-31', '11-1 WINTER.LST 12-31', '1-1 WINTER.LST 1-31'\n"
            "SCREENS.LST:2: error: entry 2 names 'GONE.ANS', which cannot be opened (No such file or directory): the "
            "run that reaches it moves the marker, then ends with Runtime error 002 at 0002:0010 and leaves the "
            "welcome screen as it was; correct the name or add the file\n"
            "SCREENS.LST:3: error: entry 3 is empty: the run that reaches it moves the marker onto it, installs "
            "nothing and ends with Runtime error 002 at 0002:0010, once in every round of the list; delete the empty "
            "line\n"
            "3 errors, 1 warning\n"
            "next run: " +
                next + "\n");
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.status, 1);

  // Mended, the same directory has nothing to say but the next run.
  dir.Put("SCREENS.PCK", "10-15 WINTER.LST 10-31\r\n11-1 WINTER.LST 12-31\r\n1-1 WINTER.LST 1-31\r\n");
  dir.Put("SCREENS.LST", kMarkerText + "MAIN.ANS\r\n");
  const RunResult mended = Kestravo(dir, {"--check", dir / "WELCOME.ANS"});
  EXPECT_EQ(mended.output.substr(0, mended.output.find('\n') + 1), "no problems found\n");
  EXPECT_EQ(mended.status, 0);
}

// The command --check gives for a list saved with LF line ends mends it, before a run
// and after one, whatever the list's name.
TEST(ReadOnlyModesTest, CheckGivesACommandThatMendsAnLfList) {
  // The field mended holds the exact bytes the list must have after the command: CR LF line ends,
  // plus the marker on the first entry where a run came before and wrote one.
  struct Case {
    const char* label;
    std::string list_name;
    bool after_a_run;
    std::string mended;
  };
  const Case cases[] = {
      {"before a run", "SCREENS.LST", false, "A.ANS\r\nB.ANS\r\n"},
      {"after a run", "SCREENS.LST", true, kMarkerText + "A.ANS\r\nB.ANS\r\n"},
      {"odd name", "-ODD'S.LST", true, kMarkerText + "A.ANS\r\nB.ANS\r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    // SCREENS.LST is what a run uses without a schedule, so a list by another name needs a
    // schedule line that chooses it today. The odd name starts with a hyphen and holds an
    // apostrophe, so the command works only if it keeps the shell and its tools from misreading
    // both.
    if (c.list_name != "SCREENS.LST") {
      dir.Put("SCREENS.PCK", TodayOnly(c.list_name));
      dir.Put("SCREENS.LST", "A.ANS\r\n");
    }
    dir.Put(c.list_name, "A.ANS\nB.ANS\n");
    dir.Put("A.ANS", "a");
    dir.Put("B.ANS", "b");
    // The run is made for its effect on the list alone: it leaves the marker there, and the
    // command must then mend the line ends without losing it. The expected bytes below show
    // whether it did.
    if (c.after_a_run) Kestravo(dir, {dir / "WELCOME.ANS"});
    const RunResult check = Kestravo(dir, {"--check"});
    const std::string kLead = "drop empty lines: ";
    const std::size_t at = check.output.find(kLead);
    ASSERT_NE(at, std::string::npos) << c.label << ": " << check.output;
    // The command is the rest of the line after the lead, which is 18 characters long. With the
    // lead at 100 and the line end at 200, it starts at 118 and has 200 - 100 - 18 = 82
    // characters.
    const std::string command = check.output.substr(at + kLead.size(), check.output.find('\n', at) - at - kLead.size());
    // The command goes through the shell as a sysop would paste it, from within the scratch
    // directory, so a relative list name finds the right file. The loop then compares bytes and
    // asks --check again, which must no longer complain of line ends.
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + command).c_str()), 0) << c.label << ": " << command;
    EXPECT_EQ(dir.Get(c.list_name), c.mended) << c.label << ": " << command;
    const RunResult again = Kestravo(dir, {"--check"});
    EXPECT_EQ(again.output.find("LF alone"), std::string::npos) << c.label << ": " << again.output;
  }
}

TEST(ReadOnlyModesTest, CheckColoursItsSeverityOnlyOnATerminalThatWantsColour) {
  SKIP_UNDER_WINE("pseudo-terminals: Wine gives a Windows program no console on a Unix terminal");
  ScratchDir dir;
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nGONE.ANS\r\n");
  dir.Put("A.ANS", "a");
  // NO_COLOR is given by name only here, and colour is still expected; a few lines on it has the
  // value 1, and the same run must print no escape byte at all. The terminal stays the same, so
  // the variable alone makes the difference.
  RunOptions terminal{.on_terminal = true, .environment = {"TERM=xterm", "NO_COLOR"}};
  RunResult r = Kestravo(dir, {"--check"}, terminal);
  EXPECT_NE(r.output.find("\x1b[91merror:"), std::string::npos) << r.output;
  EXPECT_EQ(r.status, 1);
  terminal.environment = {"TERM=xterm", "NO_COLOR=1"};
  r = Kestravo(dir, {"--check"}, terminal);
  EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("SCREENS.LST:2: error: entry 2 names 'GONE.ANS'"), std::string::npos) << r.output;
  // Without the options the output goes to no terminal, and then no colour may appear, so that a
  // saved or piped report stays plain text.
  r = Kestravo(dir, {"--check"});
  EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << r.output;
}

// Each row is a directory as a sysop might leave it. --check says what the next run will
// do; then the run is made, and must do exactly that: install the screen named, or end
// with the report named.
TEST(ReadOnlyModesTest, CheckForetellsWhatTheNextRunDoes) {
  struct Case {
    const char* label;
    std::map<std::string, std::string> files;
    // Not 0: both run as nobody, in a directory of this mode owned by root.
    mode_t directory_mode;
    std::vector<std::string> read_only;   // files nobody may write
    std::string welcome = "WELCOME.ANS";  // in the directory
  };
  // clang-format off
  const Case cases[] = {
      {"marked list", {{"SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n"}}, 0, {}},
      {"no marker", {{"SCREENS.LST", "A.ANS\r\nB.ANS\r\nC.ANS\r\n"}}, 0, {}},
      {"one entry", {{"SCREENS.LST", "A.ANS\r\n"}}, 0, {}},
      {"two markers", {{"SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n" + kMarkerText + "C.ANS\r\nD.ANS\r\n"}},
       0, {}},
      {"two markers side by side", {{"SCREENS.LST", kMarkerText + "A.ANS\r\n" + kMarkerText + "B.ANS\r\nC.ANS\r\n"}},
       0, {}},
      {"missing screen", {{"SCREENS.LST", kMarkerText + "A.ANS\r\nGONE.ANS\r\n"}}, 0, {}},
      {"empty entry next", {{"SCREENS.LST", kMarkerText + "A.ANS\r\n\r\nB.ANS\r\n"}}, 0, {}},
      {"screen is a directory", {{"SCREENS.LST", kMarkerText + "A.ANS\r\nDIR\r\n"}}, 0, {}},
      {"LF-only list", {{"SCREENS.LST", "A.ANS\nB.ANS\n"}}, 0, {}},
      {"empty list", {{"SCREENS.LST", ""}}, 0, {}},
      {"no list", {}, 0, {}},
      {"schedule picks today's list", {{"SCREENS.PCK", TodayOnly("TODAY.LST")}, {"SCREENS.LST", "A.ANS\r\n"},
                                       {"TODAY.LST", kMarkerText + "B.ANS\r\nC.ANS\r\n"}}, 0, {}},
      {"schedule picks a missing list", {{"SCREENS.PCK", TodayOnly("NONE.LST")}, {"SCREENS.LST", "A.ANS\r\n"}},
       0, {}},
      {"welcome directory missing", {{"SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n"}}, 0, {}, "NODIR/WELCOME.ANS"},
      {"list nobody may write", {{"SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n"}}, 0755,
       {"SCREENS.LST"}},
      {"writable list in a directory nobody may write", {{"SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n"}},
       0755, {}},
      {"writable list of root's in a sticky directory", {{"SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n"}},
       01777, {}},
      {"new welcome screen in a directory nobody may write", {{"SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n"}},
       0755, {}, "NEW.ANS"},
      {"welcome screen nobody may write", {{"SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n"}}, 0777,
       {"WELCOME.ANS"}},
      // A welcome path that is one of the run's own files is refused.
      {"welcome screen is the list", {{"SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n"}}, 0, {}, "SCREENS.LST"},
      {"welcome screen is the schedule",
       {{"SCREENS.PCK", "2-30 NEVER.LST 2-31\r\n"}, {"SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n"}}, 0, {},
       "SCREENS.PCK"},
  };
  // clang-format on
  std::string why_not;
  const std::string unprivileged_program = ProgramForUnprivileged(KESTRAVO_BINARY, &why_not);
  for (const Case& c : cases) {
    const bool unprivileged = c.directory_mode != 0;
    if (unprivileged && unprivileged_program.empty()) {
      std::cout << "[ SKIPPED  ] " << c.label << ": " << why_not << "\n";
      continue;
    }
    ScratchDir dir;
    for (const char* screen : {"A.ANS", "B.ANS", "C.ANS", "D.ANS"}) dir.Put(screen, std::string("screen ") + screen);
    ASSERT_EQ(mkdir((dir / "DIR").c_str(), 0755), 0);
    for (const auto& [name, bytes] : c.files) dir.Put(name, bytes);
    const std::string welcome = dir / c.welcome;
    RunOptions options;
    std::string program = KESTRAVO_BINARY;
    if (unprivileged) {
      // The directory is root's; its files are nobody's to write too, unless the row says
      // otherwise, and so is the welcome screen, which exists already.
      dir.Put("WELCOME.ANS", "old");
      for (const std::string& name : dir.Names()) chmod((dir / name).c_str(), 0666);
      for (const std::string& name : c.read_only) chmod((dir / name).c_str(), 0444);
      chmod((dir / "DIR").c_str(), 0755);
      ASSERT_EQ(chmod(dir.path().c_str(), c.directory_mode), 0);
      options.as_unprivileged = true;
      program = unprivileged_program;
    }
    const RunResult check = RunProgram(program, {"--check", welcome}, dir.path(), options);
    const std::size_t at = check.output.find("next run: ");
    ASSERT_NE(at, std::string::npos) << c.label << ": " << check.output;
    std::string next = check.output.substr(at + 10);
    next = next.substr(0, next.find('\n'));
    next = next.substr(0, next.find(" (SCREENS.PCK line"));
    next = next.substr(0, next.find(" (no SCREENS.PCK line"));

    // The lists as they are before the run: the run moved the marker where one changed.
    const auto lists = [&] {
      std::string bytes;
      for (const std::string& name : dir.Names()) {
        if (name.size() > 4 && name.substr(name.size() - 4) == ".LST") bytes += name + ":" + dir.Get(name) + "\n";
      }
      return bytes;
    };
    const std::string lists_before = lists();
    const RunResult run = RunProgram(program, {welcome}, dir.path(), options);
    const std::size_t report = run.output.find("Runtime error ");
    const std::string failure =
        report == std::string::npos ? "" : run.output.substr(report, run.output.find('.', report) - report);
    const std::size_t moving = run.output.find("[  Moving screen       [");
    const bool moved = moving != std::string::npos && lists() != lists_before;
    const std::string installed =
        moved ? run.output.substr(moving + 24, run.output.find("]\n", moving) - moving - 24) : "";

    if (run.output.find("ERROR:  SCREENS.LST not in current directory") != std::string::npos) {
      EXPECT_NE(next.find("so the run shows \"SCREENS.LST not in current directory\" and installs nothing"),
                std::string::npos)
          << c.label << ": " << next;
    } else if (!moved) {
      ASSERT_FALSE(failure.empty()) << c.label << ": " << run.output;
      EXPECT_EQ(next.substr(next.find(": ") + 2), "the run ends with " + failure + " and installs nothing") << c.label;
    } else {
      const std::string arrow = " -> ";
      ASSERT_NE(next.find(arrow), std::string::npos) << c.label << ": " << next;
      std::string said = next.substr(next.find(arrow) + arrow.size());
      std::string said_failure;
      for (const char* tail : {", which cannot be opened: the run ends with ", ", then the run ends with "}) {
        if (const std::size_t cut = said.find(tail); cut != std::string::npos) {
          said_failure = said.substr(cut + std::string(tail).size());
          said = said.substr(0, cut);
        }
      }
      // The check shows control bytes as ^J, ^P; the run's own line shows them raw.
      std::string shown;
      for (const char ch : installed) {
        shown +=
            static_cast<unsigned char>(ch) < 0x20 ? std::string{'^', static_cast<char>(ch ^ 0x40)} : std::string(1, ch);
      }
      EXPECT_EQ(said, shown) << c.label;
      EXPECT_EQ(said_failure, failure) << c.label;
      if (failure.empty()) {
        EXPECT_EQ(dir.Get(c.welcome), "screen " + installed) << c.label;
      }
    }
    if (unprivileged) chmod(dir.path().c_str(), 0700);
  }
}

// A schedule that runs cannot open is taken for absent; one they open but cannot read
// ends every run. --check and --calendar say the same of it.
TEST(ReadOnlyModesTest, CheckAndCalendarSayWhatRunsMakeOfAnUnreadableSchedule) {
  // Both rows lead to the same finding by different causes, and the system's own reason in
  // brackets tells them apart. That is why the runs below fix the locale to C.
  struct Case {
    const char* label;
    bool directory;     // SCREENS.PCK is a directory
    bool unprivileged;  // run as nobody, SCREENS.PCK mode 000
    std::string finding;
    std::string calendar;
  };
  const Case cases[] = {
      {"schedule is a directory", true, false,
       "SCREENS.PCK:1: warning: the schedule cannot be opened (Is a directory), so runs take it for absent",
       "SCREENS.PCK cannot be opened (Is a directory)"},
      {"schedule nobody may read", false, true,
       "SCREENS.PCK:1: warning: the schedule cannot be opened (Permission denied), so runs take it for absent",
       "SCREENS.PCK cannot be opened (Permission denied)"},
  };
  std::string why_not;
  const std::string unprivileged_program = ProgramForUnprivileged(KESTRAVO_BINARY, &why_not);
  for (const Case& c : cases) {
    if (c.unprivileged && unprivileged_program.empty()) {
      std::cout << "[ SKIPPED  ] " << c.label << ": " << why_not << "\n";
      continue;
    }
    ScratchDir dir;
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\n");
    dir.Put("A.ANS", "a\r\n");
    RunOptions options{.environment = {"LC_ALL=C"}};
    std::string program = KESTRAVO_BINARY;
    if (c.directory) {
      ASSERT_EQ(mkdir((dir / "SCREENS.PCK").c_str(), 0755), 0);
    } else {
      dir.Put("SCREENS.PCK", "1-1 A.LST 12-31\r\n");
      // Mode 000 would not stop root from reading, so this row is run as nobody. The list and the
      // directory are opened to everyone just below, which leaves the schedule's mode as the only
      // obstacle.
      chmod((dir / "SCREENS.PCK").c_str(), 0);
      chmod((dir / "SCREENS.LST").c_str(), 0666);
      chmod(dir.path().c_str(), 0777);
      options.as_unprivileged = true;
      program = unprivileged_program;
    }
    const RunResult check = RunProgram(program, {"--check"}, dir.path(), options);
    EXPECT_NE(check.output.find(c.finding), std::string::npos) << c.label << ":\n" << check.output;
    EXPECT_EQ(check.output.find("no problems found"), std::string::npos) << c.label << ":\n" << check.output;
    const RunResult calendar = RunProgram(program, {"--calendar"}, dir.path(), options);
    std::string joined;  // the legend wraps its sentence onto lines indented by five blanks
    std::istringstream lines(calendar.output);
    for (std::string line; std::getline(lines, line);) {
      // rfind with position 0 looks at the start of the line only. A wrapped line loses its five
      // blanks and is joined by one, so "cannot be" followed by "     opened" reads "cannot be
      // opened"; any other line starts on a new line.
      const bool wrapped = line.rfind("     ", 0) == 0;
      joined.push_back(wrapped ? ' ' : '\n');
      joined.append(line, wrapped ? 5 : 0);
    }
    EXPECT_NE(joined.find(c.calendar), std::string::npos) << c.label << ":\n" << calendar.output;
    if (c.unprivileged) chmod(dir.path().c_str(), 0700);
  }
}

TEST(ReadOnlyModesTest, CalendarShowsTheYearWithEachDatesList) {
  ScratchDir dir;
  dir.Put("SCREENS.PCK", "12-20 XMAS.LST 12-31\r\n2-29 LEAP.LST 2-29\r\n");
  dir.Put("SCREENS.LST", "A.ANS\r\n");
  RunResult r = Kestravo(dir, {"--calendar", "2024"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.output.substr(0, r.output.find("\n\n") + 2), std::string(28, ' ') + "2024\n\n");
  EXPECT_NE(r.output.find("          November                        December\n"
                          " Su  Mo  Tu  We  Th  Fr  Sa     Su  Mo  Tu  We  Th  Fr  Sa\n"
                          "                      1.  2.      1.  2.  3.  4.  5.  6.  7.\n"
                          "  3.  4.  5.  6.  7.  8.  9.      8.  9. 10. 11. 12. 13. 14.\n"
                          " 10. 11. 12. 13. 14. 15. 16.     15. 16. 17. 18. 19. 20b 21b\n"
                          " 17. 18. 19. 20. 21. 22. 23.     22b 23b 24b 25b 26b 27b 28b\n"
                          " 24. 25. 26. 27. 28. 29. 30.     29b 30b 31b\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("\n"
                          "  .  SCREENS.LST    353 days  dates no schedule line chooses\n"
                          "  a  LEAP.LST         1 day   line 2: 2-29 LEAP.LST 2-29\n"
                          "  b  XMAS.LST        12 days  line 1: 12-20 XMAS.LST 12-31\n"),
            std::string::npos)
      << r.output;
  // February 29 is only there in a leap year.
  r = Kestravo(dir, {"--calendar", "2023"});
  EXPECT_NE(r.output.find(" 26. 27. 28.\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\n"
                          "  .  SCREENS.LST    353 days  dates no schedule line chooses\n"
                          "  a  XMAS.LST        12 days  line 1: 12-20 XMAS.LST 12-31\n"),
            std::string::npos)
      << r.output;

  // This year, with today marked.
  const TestDay t = LocalToday();
  r = Kestravo(dir, {"--calendar"});
  if (LocalToday() != t) GTEST_SKIP() << "the date changed during the run";
  EXPECT_NE(r.output.find(std::string(28, ' ') + std::to_string(t.year) + "\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("  >  today, " + std::to_string(t.month) + "-" + std::to_string(t.day) + "-" +
                          std::to_string(t.year) + ": "),
            std::string::npos)
      << r.output;

  // No schedule: every date uses SCREENS.LST, and the calendar says why.
  ScratchDir plain;
  r = Kestravo(plain, {"--calendar", "2026"});
  EXPECT_NE(r.output.find("  .  SCREENS.LST    365 days  every date\n"
                          "     There is no SCREENS.PCK, so every date uses SCREENS.LST.\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.status, 0);
}

TEST(ReadOnlyModesTest, BadArgumentsAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The years 0 and 10000 lie just outside the range on either side. The value -3 is joined to its
  // option with an equals sign, so that it is read as a value and not as an option of its own.
  const Case cases[] = {
      {{"--calendar", "0"}, "kestravo: '0' is not a year from 1 to 9999 (option '--calendar')\n"},
      {{"--calendar", "10000"}, "kestravo: '10000' is not a year from 1 to 9999 (option '--calendar')\n"},
      {{"--calendar", "MMXXIV"}, "kestravo: 'MMXXIV' is not a year from 1 to 9999 (option '--calendar')\n"},
      {{"--calendar=-3"}, "kestravo: '-3' is not a year from 1 to 9999 (option '--calendar')\n"},
      {{"--preview", "0"}, "kestravo: '0' is not a number of runs, 1 or more (option '--preview')\n"},
      {{"--preview", "two"}, "kestravo: 'two' is not a number of runs, 1 or more (option '--preview')\n"},
      {{"--check", "--preview"}, "kestravo: options '--check' and '--preview' cannot be given together\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\n");
    const auto before = Snapshot(dir.path());
    const RunResult r = Kestravo(dir, c.args);
    // A usage error leaves standard output empty, so nothing that reads it takes a message for a
    // result. The snapshots show that the refusal comes before anything is written.
    EXPECT_EQ(r.output, "") << c.args[0];
    EXPECT_EQ(r.errors, c.error + kTryHelp) << c.args[0];
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(Snapshot(dir.path()), before) << c.args[0];
  }
}

// The screens of a --preview, split at its headers: each header line, then what follows
// it up to the next header.
std::vector<std::pair<std::string, std::string>> PreviewParts(const std::string& output) {
  std::vector<std::pair<std::string, std::string>> parts;
  std::size_t at = 0;
  while (at < output.size()) {
    const std::size_t end = output.find(" <==\n", at);
    if (output.compare(at, 4, "==> ") != 0 || end == std::string::npos) break;
    const std::string header = output.substr(at + 4, end - at - 4);
    at = end + 5;
    std::size_t next = output.find("==> ", at);
    while (next != std::string::npos && next > 0 && output[next - 1] != '\n' &&
           output.compare(next - 8, 8, "\x1b[0m\x0f\x1b(B") != 0) {
      next = output.find("==> ", next + 1);
    }
    if (next == std::string::npos) next = output.size();
    parts.emplace_back(header, output.substr(at, next - at));
    at = next;
  }
  return parts;
}

// The credits of art-scene screens, from the SAUCE record behind their Ctrl-Z: --check
// gives each as a note and warns of what callers will not see as drawn; --preview names
// it in the header of the run that installs the screen.
TEST(ReadOnlyModesTest, CheckAndPreviewGiveEachScreensCredit) {
  ScratchDir dir;
  // The marker stands on the last entry, so the first run of the preview goes round to entry 1,
  // the screen with the record, and the second comes to the plain one. The missing marker on entry
  // 1 is therefore deliberate.
  dir.Put("SCREENS.LST", "ART/MAIN.ANS\r\n" + kMarkerText + "PLAIN.ANS\r\n");
  std::filesystem::create_directory(dir / "ART");
  dir.Put("ART/MAIN.ANS", SauceFile("\x1b[0m\r\n\x1b[5;44m Winter \x1b[0m\r\n"));
  dir.Put("PLAIN.ANS", "plain\r\n");
  const RunResult check = Kestravo(dir, {"--check"}, RunOptions{.environment = {"LC_ALL=C.UTF-8"}});
  EXPECT_NE(check.output.find("ART/MAIN.ANS:1: note: \"Winter Night\" by Author of Group, 1996-12-01, 80 columns, "
                              "iCE colours\n"),
            std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("ART/MAIN.ANS:2: warning: SAUCE says the art uses iCE colours"), std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("0 errors, 1 warning\n"), std::string::npos) << check.output;
  // A warning alone leaves the status at 0; only errors make it 1.
  EXPECT_EQ(check.status, 0);
  // Quiet, the credit is left out with the other notes.
  const RunResult quiet = Kestravo(dir, {"--check", "--quiet"});
  EXPECT_EQ(quiet.output.find("note:"), std::string::npos) << quiet.output;

  const RunResult preview = Kestravo(dir, {"--preview", "2"});
  const auto parts = PreviewParts(preview.output);
  ASSERT_EQ(parts.size(), 2u) << preview.output;
  EXPECT_EQ(parts[0].first,
            "SCREENS.LST entry 1: ART/MAIN.ANS, \"Winter Night\" by Author of Group, 1996-12-01, 80 columns, iCE "
            "colours (run 1 of 2)");
  EXPECT_EQ(parts[1].first, "SCREENS.LST entry 2: PLAIN.ANS (run 2 of 2)");
  EXPECT_EQ(preview.status, 0);
}

// A board's collection of art as editors save it: --check warns of width only where the
// art declares itself wider than a caller's 80 columns, or where a cursor move goes past
// the edge, and names that move's line.
TEST(ReadOnlyModesTest, CheckWarnsOfWidthOnlyWhereCallersSeeTheArtElsewhereThanDrawn) {
  SauceFields wide;
  wide.flags = 0;
  wide.type_info[0] = 132;
  std::string forward, past = ArtWithCrLf(2, 79);
  for (int row = 0; row < 3; ++row) forward += ArtRow(20, row) + "\x1b[50C" + ArtRow(10, row);
  past += ArtRow(70, 2) + "\x1b[15C" + ArtRow(5, 2) + "\r\n";
  ScratchDir dir;
  dir.Put("SCREENS.LST", kMarkerText + "FULL.ANS\r\nCRLF.ANS\r\nWIDE.ANS\r\nFORWARD.ANS\r\nPAST.ANS\r\n");
  dir.Put("FULL.ANS", SauceFile(ArtOfFullRows(25)));  // 80 columns, rows without line ends
  dir.Put("CRLF.ANS", ArtWithCrLf(24, 79));           // 79 columns, rows ended by CR LF
  dir.Put("WIDE.ANS", SauceFile(ArtWithCrLf(25, 132), wide));
  dir.Put("FORWARD.ANS", forward);  // blanks as cursor moves within the edge
  dir.Put("PAST.ANS", past);        // and one past it, on line 3
  const RunResult check = Kestravo(dir, {"--check"}, RunOptions{.environment = {"LC_ALL=C"}});
  EXPECT_EQ(check.output.substr(0, check.output.find("next run: ")),
            "FULL.ANS:1: note: \"Winter Night\" by Author of Group, 1996-12-01, 80 columns, iCE colours\n"
            "PAST.ANS:3: warning: a cursor move here goes to column 86, past the right edge of a caller's 80-column "
            "terminal: the terminal stops it at column 80, so the art after it lands elsewhere than drawn; keep the "
            "art within 80 columns\n"
            "WIDE.ANS:1: note: \"Winter Night\" by Author of Group, 1996-12-01, 132 columns\n"
            "WIDE.ANS:1: warning: SAUCE gives the art 132 columns: on a caller's 80-column terminal the rest of each "
            "line wraps onto the next one; choose art within 80 columns\n"
            "0 errors, 2 warnings\n");
  EXPECT_EQ(check.status, 0);
}

// --preview N shows the welcome screens that N real runs install, in order, converted from
// code page 437 to UTF-8 in a UTF-8 locale and byte for byte in any other.
TEST(ReadOnlyModesTest, PreviewShowsWhatRealRunsInstall) {
  SKIP_UNDER_WINE(
      "a screen's own CR LF cannot be told from the console's line ends, and a Windows program "
      "writes art as UTF-8 only to a console, whatever the locale; WineEndToEndTest.PreviewWritesTheScreenBytesAsTheyAre");
  const std::string kArt = Fixture("cp437_sample.ans");
  const std::map<std::string, std::string> kScreens = {
      {"ART.ANS", kArt + "\x1A"
                         "SAUCE00 tail"},
      {"PLAIN.ANS", "plain text, no line end"},
      {"UNIX.ANS", "\x1b[1;33mLF only\n\x1b[0m"},
      {"EMPTY.ANS", ""},
  };
  const std::map<std::string, std::string> kInUtf8 = {
      {"ART.ANS", Fixture("cp437_sample.utf8")},
      {"PLAIN.ANS", "plain text, no line end"},
      {"UNIX.ANS", "\x1b[1;33mLF only\n\x1b[0m"},
      {"EMPTY.ANS", ""},
  };
  struct Case {
    const char* label;
    std::map<std::string, std::string> files;
    std::size_t asked, shown;
  };
  const Case cases[] = {
      {"schedule's list without a marker",
       {{"SCREENS.PCK", TodayOnly("TODAY.LST")},
        {"SCREENS.LST", "PLAIN.ANS\r\n"},
        {"TODAY.LST", "PLAIN.ANS\r\nART.ANS\r\nUNIX.ANS\r\nEMPTY.ANS\r\n"}},
       6,
       4},
      {"marker on the last entry", {{"SCREENS.LST", "ART.ANS\r\nUNIX.ANS\r\n" + kMarkerText + "PLAIN.ANS\r\n"}}, 3, 3},
      {"two markers",
       {{"SCREENS.LST", kMarkerText + "PLAIN.ANS\r\nART.ANS\r\n" + kMarkerText + "UNIX.ANS\r\nEMPTY.ANS\r\n"}},
       2,
       2},
  };
  for (const Case& c : cases) {
    for (const bool utf8 : {false, true}) {
      const std::string label = std::string(c.label) + (utf8 ? " in UTF-8" : " in C");
      ScratchDir dir, copy;
      for (const auto& [name, bytes] : kScreens) dir.Put(name, bytes);
      for (const auto& [name, bytes] : c.files) dir.Put(name, bytes);
      const RunOptions locale{.environment = {utf8 ? "LC_ALL=C.UTF-8" : "LC_ALL=C"}};
      const RunResult preview = Kestravo(dir, {"--preview", std::to_string(c.asked)}, locale);
      EXPECT_EQ(preview.status, 0) << label;
      const auto parts = PreviewParts(preview.output);
      ASSERT_EQ(parts.size(), c.shown) << label << ":\n" << preview.output;

      for (const std::string& name : dir.Names()) copy.Put(name, dir.Get(name));
      for (std::size_t i = 0; i < c.shown; ++i) {
        const RunResult run = Kestravo(copy, {copy / "WELCOME.ANS"});
        ASSERT_EQ(run.status, 0) << label << " run " << i + 1 << ": " << run.output;
        const std::string installed = copy.Get("WELCOME.ANS");
        std::string screen;  // which screen the run installed
        for (const auto& [name, bytes] : kScreens) {
          if (bytes.substr(0, bytes.find('\x1A')) == installed) screen = name;
        }
        ASSERT_FALSE(screen.empty()) << label << " run " << i + 1;
        EXPECT_NE(parts[i].first.find(": " + screen + " (run " + std::to_string(i + 1) + " of " +
                                      std::to_string(c.shown) + ")"),
                  std::string::npos)
            << label << ": " << parts[i].first;
        std::string expected = utf8 ? kInUtf8.at(screen) : installed;
        const bool reset = installed.find('\x1b') != std::string::npos;
        if (reset) expected += "\x1b[0m\x0f\x1b(B";
        // What follows (a header, the line that the round starts again) begins a line.
        const bool followed = i + 1 < c.shown || c.asked > c.shown;
        if (!installed.empty() && (installed.back() != '\n' || (reset && followed))) expected += "\n";
        std::string shown = parts[i].second;
        if (i + 1 == c.shown && c.asked > c.shown) {  // then the line that the round starts again
          const std::size_t again = shown.rfind("(run " + std::to_string(c.shown + 1) + " would repeat run 1: ");
          ASSERT_NE(again, std::string::npos) << label << ": " << shown;
          shown.erase(again);
        }
        EXPECT_EQ(shown, expected) << label << " run " << i + 1;
      }
    }
  }
}

#if KESTRAVO_NO_GALLERY
// A build without libansilove (Windows, the static armhf build, or one where the library
// was missing) has no gallery program, and says so.
TEST(ReadOnlyModesTest, GalleryIsNotInABuildWithoutLibansilove) {
  ScratchDir dir;
  dir.Put("SCREENS.LST", "MAIN.ANS\r\n");
  const RunResult run = Kestravo(dir, {"--gallery", "www"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "kestravo: option '--gallery' is not in this build: it was built without libansilove\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"SCREENS.LST"});
}
#endif

}  // namespace
