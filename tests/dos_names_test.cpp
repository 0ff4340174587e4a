// End-to-end tests of names written on DOS and Windows boards, run on a disk that tells
// case apart: lists that say MAIN.ANS or ART\MAIN.ANS for main.ans and art/main.ans, a
// list or schedule whose own name is in lower case. Each row checks the status, the
// welcome screen and the bytes of the list the run rotated.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/built_program.h"
#include "tests/expected_output.h"

namespace {

const std::string kOld = "old welcome";

struct Case {
  const char* label;
  std::vector<std::pair<std::string, std::string>> files;  // name ("dir/name" in a folder), bytes
  std::string list;                                        // the file the run rotates, as it is named on the disk
  std::string list_after;                                  // its bytes after the run
  int status;
  std::string welcome;  // the welcome screen after the run
  std::string errors;   // what standard error holds ("" for nothing at all)
};

void PutFiles(const ScratchDir& dir, const Case& c) {
  for (const auto& [name, bytes] : c.files) {
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
      mkdir((dir / name.substr(0, slash)).c_str(), 0755);
    }
    dir.Put(name, bytes);
  }
  dir.Put("WELCOME.ANS", kOld);
}

TEST(DosNamesTest, NamesAreFoundAsDosWouldFindThem) {
  const std::string m = kMarkerText;
  // clang-format off
  const Case cases[] = {
      // Names in another case than the file's.
      {"a screen in another case", {{"SCREENS.LST", m + "A.ANS\r\nMAIN.ANS\r\n"}, {"main.ans", "main"}},
       "SCREENS.LST", "A.ANS\r\n" + m + "MAIN.ANS\r\n", 0, "main", ""},
      {"a screen in mixed case", {{"SCREENS.LST", m + "A.ANS\r\nMain.Ans\r\n"}, {"MAIN.ANS", "main"}},
       "SCREENS.LST", "A.ANS\r\n" + m + "Main.Ans\r\n", 0, "main", ""},
      {"mixed case in the directory part", {{"SCREENS.LST", m + "A.ANS\r\nArt/MAIN.ANS\r\n"}, {"aRT/main.ans", "art"}},
       "SCREENS.LST", "A.ANS\r\n" + m + "Art/MAIN.ANS\r\n", 0, "art", ""},
      {"the list as screens.lst", {{"screens.lst", m + "A.ANS\r\nB.ANS\r\n"}, {"B.ANS", "b"}},
       "screens.lst", "A.ANS\r\n" + m + "B.ANS\r\n", 0, "b", ""},
      {"the schedule as screens.pck",
       {{"screens.pck", "1-1 XMAS.LST 12-31\r\n"}, {"XMAS.LST", m + "A.ANS\r\nB.ANS\r\n"}, {"B.ANS", "b"}},
       "XMAS.LST", "A.ANS\r\n" + m + "B.ANS\r\n", 0, "b", ""},
      // A board without a schedule does not have its directory read on every run: another
      // spelling of SCREENS.PCK counts only where SCREENS.LST is missing as written too.
      {"screens.pck beside SCREENS.LST",
       {{"screens.pck", "1-1 XMAS.LST 12-31\r\n"}, {"XMAS.LST", m + "A.ANS\r\nX.ANS\r\n"},
        {"SCREENS.LST", m + "A.ANS\r\nB.ANS\r\n"}, {"B.ANS", "b"}},
       "SCREENS.LST", "A.ANS\r\n" + m + "B.ANS\r\n", 0, "b", ""},
      {"a schedule naming xmas.lst for XMAS.LST",
       {{"SCREENS.PCK", "1-1 xmas.lst 12-31\r\n"}, {"XMAS.LST", m + "A.ANS\r\nB.ANS\r\n"}, {"B.ANS", "b"},
        {"SCREENS.LST", m + "A.ANS\r\n"}},
       "XMAS.LST", "A.ANS\r\n" + m + "B.ANS\r\n", 0, "b", ""},

      // Backslashes between directories.
      {"backslashes", {{"SCREENS.LST", m + "A.ANS\r\nART\\MAIN.ANS\r\n"}, {"art/main.ans", "art"}},
       "SCREENS.LST", "A.ANS\r\n" + m + "ART\\MAIN.ANS\r\n", 0, "art", ""},
      {"backslashes, two directories deep", {{"SCREENS.LST", m + "A.ANS\r\nart\\xmas\\1.ans\r\n"}, {"art/xmas/1.ans", "1"}},
       "SCREENS.LST", "A.ANS\r\n" + m + "art\\xmas\\1.ans\r\n", 0, "1", ""},
      {"a schedule's list behind a backslash",
       {{"SCREENS.PCK", "1-1 LISTS\\XMAS.LST 12-31\r\n"}, {"lists/xmas.lst", m + "A.ANS\r\nB.ANS\r\n"}, {"B.ANS", "b"}},
       "lists/xmas.lst", "A.ANS\r\n" + m + "B.ANS\r\n", 0, "b", ""},
      {"a file with the backslash in its name is taken first",
       {{"SCREENS.LST", m + "A.ANS\r\nART\\MAIN.ANS\r\n"}, {"ART\\MAIN.ANS", "literal"}, {"ART/MAIN.ANS", "folder"}},
       "SCREENS.LST", "A.ANS\r\n" + m + "ART\\MAIN.ANS\r\n", 0, "literal", ""},

      // The exact name first; never a guess between several.
      {"a.ans and A.ANS, the list naming A.ANS",
       {{"SCREENS.LST", m + "B.ANS\r\nA.ANS\r\n"}, {"a.ans", "lower"}, {"A.ANS", "upper"}},
       "SCREENS.LST", "B.ANS\r\n" + m + "A.ANS\r\n", 0, "upper", ""},
      {"two matches and no exact one",
       {{"SCREENS.LST", m + "B.ANS\r\nA.ANS\r\n"}, {"a.ans", "lower"}, {"a.ANS", "mixed"}},
       "SCREENS.LST", "B.ANS\r\n" + m + "A.ANS\r\n", 2, kOld,
       "kestravo: cannot open screen file 'A.ANS': no file has this name, and 2 match it ignoring case (a.ANS, a.ans), "
       "so none is taken for it; rename all but one of them (Runtime error 002 at 0002:0010)\n"},
      {"two matches for the list's own name",
       {{"screens.lst", m + "A.ANS\r\nB.ANS\r\n"}, {"Screens.Lst", m + "A.ANS\r\nB.ANS\r\n"}, {"B.ANS", "b"}},
       "screens.lst", m + "A.ANS\r\nB.ANS\r\n", 0, kOld,
       "kestravo: cannot open screen list 'SCREENS.LST': no file has this name, and 2 match it ignoring case "
       "(Screens.Lst, screens.lst), so none is taken for it; rename all but one of them\n"},
      {"two matches for the schedule's name: none is taken",
       {{"screens.pck", "1-1 XMAS.LST 12-31\r\n"}, {"Screens.PCK", "1-1 XMAS.LST 12-31\r\n"},
        {"screens.lst", m + "A.ANS\r\nB.ANS\r\n"}, {"B.ANS", "b"}},
       "screens.lst", "A.ANS\r\n" + m + "B.ANS\r\n", 0, "b",
       "kestravo: cannot find 'SCREENS.PCK': no file has this name, and 2 match it ignoring case (Screens.PCK, "
       "screens.pck), so none is taken for it; rename all but one of them\n"},
      {"no match at all, as before", {{"SCREENS.LST", m + "A.ANS\r\nB.ANS\r\n"}, {"C.ANS", "c"}},
       "SCREENS.LST", "A.ANS\r\n" + m + "B.ANS\r\n", 2, kOld,
       "kestravo: cannot open screen file 'B.ANS': No such file or directory (Runtime error 002 at 0002:0010)\n"},

      // Names written in code page 437, not found as their bytes are: their code page 437
      // reading, in UTF-8, as a disk that names its files in UTF-8 holds them.
      {"code page 437 bytes that are UTF-8 too", {{"SCREENS.LST", m + "A.ANS\r\n\xC3\xA9.ANS\r\n"}, {"\u251C\u2310.ANS", "cp437"}},
       "SCREENS.LST", "A.ANS\r\n" + m + "\xC3\xA9.ANS\r\n", 0, "cp437", ""},
      {"code page 437 bytes that are UTF-8 too, in another case",
       {{"SCREENS.LST", m + "A.ANS\r\nart\\\xC3\xA9.ans\r\n"}, {"ART/\u251C\u2310.ANS", "cp437"}},
       "SCREENS.LST", "A.ANS\r\n" + m + "art\\\xC3\xA9.ans\r\n", 0, "cp437", ""},
      {"code page 437 letters that are no UTF-8", {{"SCREENS.LST", m + "A.ANS\r\n\x90T\x8E.ANS\r\n"}, {"\u00C9T\u00C4.ANS", "letters"}},
       "SCREENS.LST", "A.ANS\r\n" + m + "\x90T\x8E.ANS\r\n", 0, "letters", ""},
      {"a schedule's list in code page 437",
       {{"SCREENS.PCK", "1-1 \x8EX.LST 12-31\r\n"}, {"\u00C4X.LST", m + "A.ANS\r\nB.ANS\r\n"}, {"B.ANS", "b"}},
       "\u00C4X.LST", "A.ANS\r\n" + m + "B.ANS\r\n", 0, "b", ""},
      {"the bytes as written first", {{"SCREENS.LST", m + "A.ANS\r\n\xC3\xA9.ANS\r\n"}, {"\u251C\u2310.ANS", "cp437"}, {"\xC3\xA9.ANS", "utf-8"}},
       "SCREENS.LST", "A.ANS\r\n" + m + "\xC3\xA9.ANS\r\n", 0, "utf-8", ""},
      {"neither reading", {{"SCREENS.LST", m + "A.ANS\r\n\xC3\xA9.ANS\r\n"}},
       "SCREENS.LST", "A.ANS\r\n" + m + "\xC3\xA9.ANS\r\n", 2, kOld,
       "kestravo: cannot open screen file '\u00E9.ANS': no file has this name read as UTF-8, nor read as code page "
       "437 ('\u251C\u2310.ANS') (Runtime error 002 at 0002:0010)\n"},

      // A drive cannot be found on this host.
      {"a drive letter", {{"SCREENS.LST", m + "A.ANS\r\nC:\\BBS\\MAIN.ANS\r\n"}, {"bbs/main.ans", "main"}},
       "SCREENS.LST", "A.ANS\r\n" + m + "C:\\BBS\\MAIN.ANS\r\n", 2, kOld,
       "kestravo: cannot open screen file 'C:\\BBS\\MAIN.ANS': drive C: is not known on this host; write the path "
       "as this host knows it, without the drive letter and with / between its directories (Runtime error 002 at "
       "0002:0010)\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    ScratchDir dir;
    PutFiles(dir, c);
    const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"});
    EXPECT_EQ(r.status, c.status) << c.label << "\n" << r.output << r.errors;
    EXPECT_EQ(dir.Get("WELCOME.ANS"), c.welcome) << c.label;
    EXPECT_EQ(dir.Get(c.list), c.list_after) << c.label;
    EXPECT_EQ(r.errors, c.errors) << c.label;
    // Nothing is created under the name the list or the schedule wrote.
    EXPECT_EQ(dir.Names().size(), [&] {
      std::vector<std::string> top;
      for (const auto& file : c.files) {
        const std::string first = file.first.substr(0, file.first.find('/'));
        if (std::find(top.begin(), top.end(), first) == top.end()) top.push_back(first);
      }
      return top.size() + 1;  // and WELCOME.ANS
    }()) << c.label;
  }
}

// --check tells the sysop of a schedule that runs do not take because of its spelling.
TEST(DosNamesTest, CheckWarnsOfAScheduleRunsDoNotTake) {
  ScratchDir dir;
  dir.Put("screens.pck", "1-1 XMAS.LST 12-31\r\n");
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\n");
  dir.Put("A.ANS", "a");
  const RunResult check = Kestravo(dir, {"--check"});
  EXPECT_NE(check.output.find("screens.pck:1: warning: runs take this for the schedule SCREENS.PCK only where "
                              "SCREENS.LST is missing as written too"),
            std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("next run: SCREENS.LST entry 1 -> A.ANS\n"), std::string::npos) << check.output;
}

// --check says which reading of a name written in code page 437 found its file, and why
// none did where none did.
TEST(DosNamesTest, CheckSaysWhichReadingFoundAName) {
  ScratchDir dir;
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\n\xC3\xA9.ANS\r\n\x90.ANS\r\n\xC3\xB1.ANS\r\n");
  dir.Put("A.ANS", "a");
  dir.Put("\u251C\u2310.ANS", "cp437");
  dir.Put("\u00C9.ANS", "letters");
  const RunResult check = Kestravo(dir, {"--check"});
  for (
      const char* line :
      {"SCREENS.LST:2: note: \u00E9.ANS is \u251C\u2310.ANS on this disk, the name read as code page 437, not as UTF-8\n",
       "SCREENS.LST:3: note: \u00C9.ANS is \u00C9.ANS on this disk, the name's code page 437 letters written in UTF-8\n",
       "SCREENS.LST:4: note: '\u00F1.ANS': no file has this name read as UTF-8, nor read as code page 437 "
       "('\u251C\u2592.ANS')\n"}) {
    EXPECT_NE(check.output.find(line), std::string::npos) << line << "\n" << check.output;
  }
  EXPECT_NE(check.output.find("SCREENS.LST:4: error: entry 4 names '\u00F1.ANS', which cannot be opened"),
            std::string::npos)
      << check.output;
  EXPECT_EQ(check.output.find("SCREENS.LST:2: error"), std::string::npos) << check.output;
  EXPECT_EQ(check.output.find("SCREENS.LST:3: error"), std::string::npos) << check.output;
}

// A board whose names are right pays nothing for the others: no run of it reads a
// directory for a name, with a schedule or without one. A name found only in another
// case, or not at all (each is looked for as the copy would look for it), is what makes a
// run read one, before it writes anything. (After each rename a run glances at the
// directory for killed runs' left-overs: that reading is not a name's.)
TEST(DosNamesTest, OnlyAMissingNameHasTheDirectoryRead) {
  if (std::system("/usr/bin/strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot run here";
  struct Row {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    bool reads_directory;
  };
  const std::string m = kMarkerText;
  // clang-format off
  const Row rows[] = {
      {"exact names, no schedule", {{"SCREENS.LST", m + "A.ANS\r\nB.ANS\r\n"}, {"A.ANS", "a"}, {"B.ANS", "b"}}, false},
      {"exact names and a schedule",
       {{"SCREENS.PCK", "1-1 XMAS.LST 12-31\r\n"}, {"XMAS.LST", m + "A.ANS\r\nB.ANS\r\n"},
        {"SCREENS.LST", m + "A.ANS\r\nB.ANS\r\n"}, {"A.ANS", "a"}, {"B.ANS", "b"}},
       false},
      {"a screen in another case", {{"SCREENS.LST", m + "A.ANS\r\nB.ANS\r\n"}, {"b.ans", "b"}}, true},
  };
  // clang-format on
  for (const Row& row : rows) {
    ScratchDir dir, trace;
    PutFiles(dir, Case{row.label, row.files, "", "", 0, "", ""});
    std::vector<std::string> args = {"-f", "-qq",          "-e", "trace=getdents,getdents64,rename,renameat,renameat2",
                                     "-o", trace / "calls"};
    for (const std::string& word : StartCommand(KESTRAVO_BINARY)) args.push_back(word);
    args.push_back(dir / "WELCOME.ANS");
    RunOptions traced;
    traced.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check cannot work under ptrace
    const RunResult r = RunProgram("/usr/bin/strace", args, dir.path(), traced);
    EXPECT_EQ(r.status, 0) << row.label << ": " << r.errors;
    EXPECT_EQ(dir.Get("WELCOME.ANS"), "b") << row.label;
    const std::string calls = trace.Get("calls");
    const std::size_t first_rename = calls.find("rename");
    ASSERT_NE(first_rename, std::string::npos) << row.label << ":\n" << calls;
    EXPECT_EQ(calls.find("getdents") < first_rename, row.reads_directory) << row.label << ":\n" << calls;
  }
}

// The welcome screen is the file the command line names, exactly: its directory is not
// searched for another spelling.
TEST(DosNamesTest, TheWelcomePathStaysExact) {
  ScratchDir dir;
  dir.Put("SCREENS.LST", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("B.ANS", "b");
  dir.Put("welcome.ans", "the BBS's own");
  const RunResult r = Kestravo(dir, {dir / "WELCOME.ANS"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.Get("WELCOME.ANS"), "b");
  EXPECT_EQ(dir.Get("welcome.ans"), "the BBS's own");
}

// A welcome path that is the schedule, found under its name on this disk, is refused as
// SCREENS.PCK itself is: the screen's art would replace the schedule.
TEST(DosNamesTest, TheScheduleUnderItsNameOnThisDiskIsNoWelcomeScreen) {
  ScratchDir dir;
  const std::string schedule = "1-1 SCREENS.LST 12-31\r\n";
  dir.Put("screens.pck", schedule);
  dir.Put("screens.lst", kMarkerText + "A.ANS\r\nB.ANS\r\n");
  dir.Put("B.ANS", "b");
  const RunResult r = Kestravo(dir, {dir / "screens.pck"});
  EXPECT_EQ(r.status, 5) << r.output << r.errors;
  EXPECT_EQ(dir.Get("screens.pck"), schedule);
  EXPECT_EQ(dir.Get("screens.lst"), kMarkerText + "A.ANS\r\nB.ANS\r\n");
  const RunResult check = Kestravo(dir, {"--check", dir / "screens.pck"});
  EXPECT_NE(check.output.find("error: the welcome screen may not be this file (it is the date schedule SCREENS.PCK)"),
            std::string::npos)
      << check.output;
}

// The read-only modes find the names as runs do; --check says which names only this way.
TEST(DosNamesTest, ReadOnlyModesFindNamesAsRunsDo) {
  ScratchDir dir;
  mkdir((dir / "art").c_str(), 0755);
  dir.Put("screens.pck", "1-1 XMAS.LST 12-31\r\n");
  dir.Put("xmas.lst", kMarkerText + "A.ANS\r\nART\\MAIN.ANS\r\n");
  dir.Put("A.ANS", "a");
  dir.Put("art/main.ans", "main\r\n");
  const RunResult check = Kestravo(dir, {"--check"});
  EXPECT_EQ(check.status, 0) << check.output;
  for (const char* note : {"SCREENS.PCK:1: note: SCREENS.PCK is screens.pck on this disk",
                           "SCREENS.PCK:1: note: XMAS.LST is xmas.lst on this disk",
                           "xmas.lst:2: note: ART\\MAIN.ANS is art/main.ans on this disk"}) {
    EXPECT_NE(check.output.find(note), std::string::npos) << note << "\n" << check.output;
  }
  EXPECT_NE(check.output.find("next run: xmas.lst entry 2 -> ART\\MAIN.ANS"), std::string::npos) << check.output;

  const RunResult preview = Kestravo(dir, {"--preview"});
  EXPECT_EQ(preview.status, 0) << preview.output;
  EXPECT_NE(preview.output.find("main\r\n"), std::string::npos) << preview.output;

  const RunResult calendar = Kestravo(dir, {"--calendar"});
  EXPECT_EQ(calendar.status, 0) << calendar.output;
  EXPECT_NE(calendar.output.find("XMAS.LST"), std::string::npos) << calendar.output;
  EXPECT_EQ(calendar.output.find("There is no SCREENS.PCK"), std::string::npos) << calendar.output;
  EXPECT_EQ(dir.Get("xmas.lst"), kMarkerText + "A.ANS\r\nART\\MAIN.ANS\r\n");
}

}  // namespace
