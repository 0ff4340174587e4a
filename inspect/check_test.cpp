/*
 * Drives CheckAll over a fake file system and pins the findings, their order and the next-run
 * sentence a user would read. A test fills the fake's maps with a schedule, lists, screens and a
 * welcome screen, runs the check for one fixed date and hands the report to a shared comparison of
 * file, line, severity and part of the text. Larger subjects are tables of cases, with a new fake
 * file system for each row so that nothing carries over. The expected sentences quote the runtime
 * error codes and addresses a run ends with, so a change of wording or code in the checks shows up
 * here. Some tests also compare the files before and after, since the check may only read.
 */
#include "inspect/check.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "rotation/screen_list.h"
#include "tests/expected_output.h"
#include "tests/fake_file_system.h"
#include "tests/sauce_record.h"

namespace {

// Lies inside every schedule range the tests expect to be chosen: 12-20 to 12-31, 12-1 to 12-31
// and 1-1 to 12-31. Moving it out of the shortest one changes which list the next-run sentences
// name.
constexpr Date kChristmasEve{1994, 12, 24};

struct Expected {
  std::string file;
  std::size_t line;
  Severity severity;
  std::string text;  // a part of the finding's text
};

// Compares position by position, so a right set of findings in the wrong order fails too. The
// label tells which table row a failure belongs to.
void ExpectFindings(const CheckReport& report, const std::vector<Expected>& expected, const char* label) {
  // Collects every finding the check made, so that a wrong count shows which one is extra or
  // absent and not just two numbers.
  std::string all;
  for (const Finding& f : report.findings) all += "\n  " + f.file + ":" + std::to_string(f.line) + ": " + f.text;
  // Must be an ASSERT: it leaves this function when the counts differ, which keeps the loop below
  // from indexing past the shorter vector. It leaves only this function, so the calling test goes
  // on with its own expectations.
  ASSERT_EQ(report.findings.size(), expected.size()) << label << all;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Finding& found = report.findings[i];
    EXPECT_EQ(found.file, expected[i].file) << label << " #" << i;
    EXPECT_EQ(found.line, expected[i].line) << label << " #" << i << ": " << found.text;
    EXPECT_EQ(found.severity, expected[i].severity) << label << " #" << i << ": " << found.text;
    // A substring search, so a row may quote just the telling part of a long message; the advice
    // at a message's end can change without breaking such a row.
    EXPECT_NE(found.text.find(expected[i].text), std::string::npos) << label << " #" << i << ": " << found.text;
  }
}

// The baseline: a schedule, two marked lists, their screens and an existing welcome screen must
// give no finding at all, not even a note.
TEST(CheckTest, ACleanDirectoryHasNoFindings) {
  FakeFileSystem fs;
  fs.files["SCREENS.PCK"] = "12-20 XMAS.LST 12-31\r\n";
  fs.files["SCREENS.LST"] = kMarkerText + "MAIN.ANS\r\nNIGHT.ANS\r\n";
  // The marker stands on the last of two entries, so the next run wraps round to entry 1,
  // SANTA1.ANS. The next-run sentence below depends on this.
  fs.files["XMAS.LST"] = "SANTA1.ANS\r\n" + kMarkerText + "SANTA2.ANS\r\n";
  // The Ctrl-Z comes after the art and its CR LF, with nothing behind it. A file closed that way
  // is ordinary and must not be reported.
  for (const char* screen : {"MAIN.ANS", "NIGHT.ANS", "SANTA1.ANS", "SANTA2.ANS"}) fs.files[screen] = "art\r\n\x1A";
  fs.files["/bbs/WELCOME.ANS"] = "old";
  // Copied before the check, as the comparison afterwards is what proves that rehearsing a run
  // left the real lists and the welcome screen alone.
  const auto before = fs.files;
  const CheckReport report = CheckAll(fs, kChristmasEve, std::string("/bbs/WELCOME.ANS"));
  ExpectFindings(report, {}, "clean");
  EXPECT_EQ(report.next_run, "XMAS.LST entry 1 -> SANTA1.ANS (SCREENS.PCK line 1 chooses the list on 12-24-1994)");
  EXPECT_EQ(fs.files, before);
  // The check opens lists and screens just to learn whether a run could; each handle got that way
  // has to be closed again.
  EXPECT_EQ(fs.OpenHandles(), 0u);
}

// Puts many different mistakes into one directory, which also shows that one finding neither hides
// nor doubles another. NIGHT.ANS, for example, is named by two lists but reported once.
TEST(CheckTest, EveryMistakeIsFoundWithWhatWillHappen) {
  FakeFileSystem fs;
  fs.files["SCREENS.PCK"] =
      "12-20 XMAS.LST 12-31\r\n"
      "11-20 FALL.LST 12-05\r\n"
      "7-1 SUMMER.LST 7-31\r\n"
      "1-1 UNIX.LST 1-31\r\n"
      "2-1 NEW.LST 2-28\r\n"
      "3-1 RO.LST 3-31\r\n";
  fs.files["SCREENS.LST"] = kMarkerText +
                            "MAIN.ANS\r\nNIGHT.ANS\r\n\r\nGONE.ANS\r\n\x1A"
                            "OLD.ANS\r\n";
  // Entries 1 and 3 both carry the marker. The last one counts, so the next run installs entry 4,
  // LF.ANS, and not WIDE.ANS, which follows the first marker.
  fs.files["XMAS.LST"] = kMarkerText + "SANTA.ANS\r\nWIDE.ANS\r\n" + kMarkerText + "MAIN.ANS\r\nLF.ANS\r\n";
  // Without a CR the whole text is one entry with LFs in it. It is sorted apart from the screen
  // names, so neither A.ANS nor B.ANS is looked up, and the note about a missing marker is held
  // back as well.
  fs.files["UNIX.LST"] = "A.ANS\nB.ANS\n";
  // Has no marker: the run marks entry 1 and then moves on, so the first screen installed is entry
  // 2. This is a note and not an error, since the run still succeeds.
  fs.files["NEW.LST"] = "MAIN.ANS\r\nNIGHT.ANS\r\n";
  fs.files["RO.LST"] = kMarkerText + "MAIN.ANS\r\n";
  fs.files["MAIN.ANS"] = "art\r\n";
  fs.files["NIGHT.ANS"] = "\xE2\x95\x94\xE2\x95\x97\r\n";
  // The Ctrl-Z is the very first byte, so there is nothing to show before it; what follows does
  // not count as art.
  fs.files["SANTA.ANS"] =
      "\x1A"
      "SAUCE";
  // 70 characters leave the cursor in column 71, and the move of 20 takes it to column 91, the
  // number the warning must give.
  fs.files["WIDE.ANS"] = std::string(70, '=') + "\x1b[20C" + std::string(10, '=') + "\r\n";
  fs.files["LF.ANS"] = "one\ntwo\n";
  // Of the three neighbours below, WELCOME1.ANS and welcome.2 count as numbered screens: the
  // number may stand in the name or as the extension, and case does not matter. WELCOMEX.ANS has a
  // letter in that place and must stay unreported.
  fs.files["/bbs/WELCOME.ANS"] = "old";
  fs.files["/bbs/WELCOME1.ANS"] = "other";
  fs.files["/bbs/welcome.2"] = "other";
  fs.files["/bbs/WELCOMEX.ANS"] = "not numbered";
  // The file can still be read, so its entries are checked as usual; only the rehearsed rewrite
  // fails, which gives Runtime error 005.
  fs.unwritable = {"RO.LST"};
  const auto before = fs.files;
  const CheckReport report = CheckAll(fs, kChristmasEve, std::string("/bbs/WELCOME.ANS"));
  // The lists follow the order of the schedule's lines, while the screens come after all lists and
  // sorted by name: LF.ANS leads although XMAS.LST names it last.
  ExpectFindings(report,
                 {
                     {"SCREENS.PCK", 2, Severity::kError, "matches no date of any year"},
                     {"SCREENS.PCK", 3, Severity::kError,
                      "the list 'SUMMER.LST' cannot be opened (No such file or directory), so on the dates this line "
                      "chooses (all of Jul) runs show \"SCREENS.LST not in current directory\""},
                     {"SCREENS.LST", 3, Severity::kError,
                      "entry 3 is empty: the run that reaches it moves the marker onto it, installs nothing and ends "
                      "with Runtime error 002 at 0002:0010"},
                     {"SCREENS.LST", 4, Severity::kError,
                      "entry 4 names 'GONE.ANS', which cannot be opened (No such file or directory): the run that "
                      "reaches it moves the marker, then ends with Runtime error 002 at 0002:0010"},
                     {"SCREENS.LST", 5, Severity::kWarning,
                      "9 bytes after a Ctrl-Z (0x1A) are not read, and the next run's rewrite of the list drops them"},
                     {"XMAS.LST", 1, Severity::kWarning,
                      "entries 1 and 3 all carry the marker (the byte 0x10): the next run keeps one (the last) and "
                      "removes the others, so it installs the entry after the last"},
                     {"UNIX.LST", 1, Severity::kError,
                      "the list's lines end with LF alone (saved by a Unix editor), so runs read several lines as one "
                      "entry, cannot open a screen of that name and end with Runtime error 002 at 0002:0010; give it "
                      "CR LF line ends and drop empty lines: sed -i -e 's/\\r$//' -e '/^$/d' -e 's/$/\\r/' UNIX.LST"},
                     {"NEW.LST", 0, Severity::kNote,
                      "the list has no marker: the next run that rotates it marks entry 1 and moves the marker on, so "
                      "it installs entry 2 ('NIGHT.ANS') first"},
                     {"RO.LST", 0, Severity::kError,
                      "runs cannot rewrite the list (Permission denied): they end with Runtime error 005 at "
                      "0001:0030 before installing anything"},
                     {"LF.ANS", 1, Severity::kWarning, "2 lines end with LF alone"},
                     {"NIGHT.ANS", 0, Severity::kWarning, "saved as UTF-8"},
                     {"SANTA.ANS", 0, Severity::kWarning, "empty before its first Ctrl-Z"},
                     {"WIDE.ANS", 1, Severity::kWarning, "a cursor move here goes to column 91"},
                     {"/bbs/WELCOME1.ANS", 0, Severity::kWarning, "a numbered screen beside the welcome screen"},
                     {"/bbs/welcome.2", 0, Severity::kWarning, "a numbered screen beside the welcome screen"},
                 },
                 "mistakes");
  EXPECT_EQ(report.next_run, "XMAS.LST entry 4 -> LF.ANS (SCREENS.PCK line 1 chooses the list on 12-24-1994)");
  EXPECT_EQ(fs.files, before);
  EXPECT_EQ(fs.OpenHandles(), 0u);
}

// Findings come file by file, in the order the check visits the files (the schedule, the
// lists, their screens, the welcome path), and within one file in line order, those
// about the whole file first. Screens that are no files are found apart from the rest
// of their list, and in the order of their names: that order is no list's.
TEST(CheckTest, FindingsComeInFileOrderThenLineOrder) {
  using Kind = FileKind;
  // One directory and the complete findings for it, in the order they must come.
  struct Row {
    const char* label;
    std::map<std::string, std::string> files;
    // Files named here are devices or pipes, the others ordinary files. In the first row the names
    // sort as ALPHA, MID, ZED, which are entries 4, 6 and 2; the report must still give 2, 4, 6
    // with entries 3 and 5 in their places.
    std::map<std::string, Kind> kinds;
    std::vector<Expected> findings;
  };
  // clang-format off
  const Row rows[] = {
      // A list's entries that are no files, among its other mistakes.
      {"devices and pipes among missing screens and an empty entry",
       {{"SCREENS.LST", "MAIN.ANS\r\nZED.ANS\r\nGONE.ANS\r\nALPHA.ANS\r\n\r\nMID.ANS\r\n" + kMarkerText + "MAIN.ANS\r\n"},
        {"MAIN.ANS", "main\r\n"}, {"ZED.ANS", ""}, {"ALPHA.ANS", ""}, {"MID.ANS", ""}},
       {{"ZED.ANS", Kind::kDevice}, {"ALPHA.ANS", Kind::kFifo}, {"MID.ANS", Kind::kDevice}},
       {{"SCREENS.LST", 2, Severity::kError, "entry 2 names 'ZED.ANS', a device"},
        {"SCREENS.LST", 3, Severity::kError, "entry 3 names 'GONE.ANS', which cannot be opened"},
        {"SCREENS.LST", 4, Severity::kError, "entry 4 names 'ALPHA.ANS', a named pipe (FIFO)"},
        {"SCREENS.LST", 5, Severity::kError, "entry 5 is empty"},
        {"SCREENS.LST", 6, Severity::kError, "entry 6 names 'MID.ANS', a device"}}},
      {"names that end in blanks, one whose name without them is there",
       {{"SCREENS.LST", kMarkerText + "MAIN.ANS\r\nMAIN.ANS  \r\nGONE.ANS\t\r\n"}, {"MAIN.ANS", "main\r\n"}},
       {},
       {{"SCREENS.LST", 2, Severity::kError,
         "entry 2 names 'MAIN.ANS  ', which cannot be opened (No such file or directory; the name ends in 2 "
         "blanks, and 'MAIN.ANS' is there: delete the blanks)"},
        {"SCREENS.LST", 3, Severity::kError,
         "entry 3 names 'GONE.ANS^I', which cannot be opened (No such file or directory; the name ends in 1 blank)"}}},
      {"a list whose one finding is a device comes before its screens",
       {{"SCREENS.LST", kMarkerText + "AA.ANS\r\nZZ.ANS\r\n"}, {"AA.ANS", "one\ntwo\n"}, {"ZZ.ANS", ""}},
       {{"ZZ.ANS", Kind::kDevice}},
       {{"SCREENS.LST", 2, Severity::kError, "entry 2 names 'ZZ.ANS', a device"},
        {"AA.ANS", 1, Severity::kWarning, "2 lines end with LF alone"}}},
      // A screen's findings, from its bytes and from its SAUCE record.
      {"a screen's findings in line order, its credit first",
       {{"SCREENS.LST", kMarkerText + "ART.ANS\r\n"},
        {"ART.ANS", SauceFile("\x1b[0m\r\nsnow\nfall\r\n\x1b[5;44m Winter \x1b[0m\r\n")}},
       {},
       {{"ART.ANS", 0, Severity::kNote, "\"Winter Night\" by Author of Group"},
        {"ART.ANS", 2, Severity::kWarning, "1 line ends with LF alone"},
        {"ART.ANS", 4, Severity::kWarning, "SAUCE says the art uses iCE colours"}}},
  };
  // clang-format on
  for (const Row& row : rows) {
    // Built anew for each row, so no file or kind of an earlier row can add a finding to a later
    // one.
    FakeFileSystem fs;
    fs.files = row.files;
    fs.kinds = row.kinds;
    // No welcome path is given, so the findings can come only from the list and its screens.
    ExpectFindings(CheckAll(fs, kChristmasEve, std::nullopt), row.findings, row.label);
  }
}

// A list with no entry at all: what the check says the run ends with is the report the
// run gives, the same as its next-run line says.
TEST(CheckTest, AListWithNoEntriesEndsAsItsRunDoes) {
  FakeFileSystem fs;
  // The Ctrl-Z ends the text before any entry, and with nothing behind it there is no warning
  // about hidden bytes. The note about a missing marker is left out too, as it needs at least one
  // entry.
  fs.files["SCREENS.LST"] = "\x1A";
  fs.files["/bbs/WELCOME.ANS"] = "old";
  const CheckReport report = CheckAll(fs, kChristmasEve, std::string("/bbs/WELCOME.ANS"));
  ExpectFindings(report,
                 {{"SCREENS.LST", 0, Severity::kError,
                   "the list has no entries: a run marks an empty entry, installs nothing and ends with Runtime error "
                   "002 at 0002:0010; write one screen file name per line"}},
                 "no entries");
  // The finding gets its error code by trying to open an empty name, whereas the next-run line
  // tells how the run itself ends. Both must arrive at 002.
  EXPECT_NE(report.next_run.find("the run ends with Runtime error 002 at 0002:0010"), std::string::npos)
      << report.next_run;
}

TEST(CheckTest, MissingFilesAndTheWelcomePath) {
  // One combination of schedule, welcome path and write refusals, with everything the report must
  // then say.
  struct Case {
    const char* label;
    // When set, the year is covered by ALL.LST. SCREENS.LST is never created in this test, so its
    // absence is a note when this is set and an error when it is not.
    bool schedule;
    std::string welcome;
    std::vector<Expected> findings;
    std::string next_run;
    // Names that refuse writing. A directory may stand here as well: "." is the lists' directory
    // and "/bbs" the welcome screen's. The default lets most rows leave it out.
    std::set<std::string> unwritable = {};
  };
  // clang-format off
  const Case cases[] = {
      {"no list at all", false, "/bbs/WELCOME.ANS",
       {{"SCREENS.LST", 0, Severity::kError, "the list cannot be opened (No such file or directory), so runs on every "
                                             "date show \"SCREENS.LST not in current directory\""}},
       "'SCREENS.LST' cannot be opened, so the run shows \"SCREENS.LST not in current directory\" and installs "
       "nothing"},
      {"schedule covers the year", true, "/bbs/WELCOME.ANS",
       {{"SCREENS.LST", 0, Severity::kNote, "no run needs it"}},
       "ALL.LST entry 1 -> B.ANS (SCREENS.PCK line 1 chooses the list on 12-24-1994)"},
      {"welcome directory missing", true, "/nowhere/WELCOME.ANS",
       {{"SCREENS.LST", 0, Severity::kNote, "no run needs it"},
        {"/nowhere/WELCOME.ANS", 0, Severity::kError,
         "the welcome screen's directory does not exist: runs end with Runtime error 003 at 0003:0020 without "
         "installing a screen, and leave the list's marker where it is"}},
       "ALL.LST: the run ends with Runtime error 003 at 0003:0020 and installs nothing (SCREENS.PCK line 1 chooses "
       "the list on 12-24-1994)"},
      // Directories that take no new file: rewritten in place where the file may be written.
      {"list's directory takes no new file", true, "/bbs/WELCOME.ANS",
       {{"SCREENS.LST", 0, Severity::kNote, "no run needs it"},
        {"ALL.LST", 0, Severity::kWarning,
         "the list's directory does not let runs put a new version of the list in its place (Permission denied), so "
         "they rewrite the list in place"}},
       "ALL.LST entry 1 -> B.ANS (SCREENS.PCK line 1 chooses the list on 12-24-1994)", {"."}},
      {"welcome screen's directory takes no new file", true, "/bbs/WELCOME.ANS",
       {{"SCREENS.LST", 0, Severity::kNote, "no run needs it"},
        {"/bbs/WELCOME.ANS", 0, Severity::kWarning,
         "the welcome screen's directory does not let runs put a new version of it in its place (Permission "
         "denied), so they rewrite it in place"}},
       "ALL.LST entry 1 -> B.ANS (SCREENS.PCK line 1 chooses the list on 12-24-1994)", {"/bbs"}},
      {"new welcome screen where no file may be made", true, "/bbs/NEW.ANS",
       {{"SCREENS.LST", 0, Severity::kNote, "no run needs it"},
        {"/bbs/NEW.ANS", 0, Severity::kError,
         "the welcome screen cannot be written (Permission denied): runs end with Runtime error 005 at 0003:0020 "
         "without installing a screen, and leave the list's marker where it is"}},
       "ALL.LST: the run ends with Runtime error 005 at 0003:0020 and installs nothing (SCREENS.PCK line 1 chooses "
       "the list on 12-24-1994)", {"/bbs"}},
      // The run's own files.
      {"welcome screen is the list", true, "ALL.LST",
       {{"SCREENS.LST", 0, Severity::kNote, "no run needs it"},
        {"ALL.LST", 0, Severity::kError,
         "the welcome screen may not be this file (it is the screen list ALL.LST, which the date schedule names): runs "
         "refuse to write over it and end with Runtime error 005 at 0003:0020 before rotating"}},
       "ALL.LST: the run ends with Runtime error 005 at 0003:0020 and installs nothing (SCREENS.PCK line 1 chooses "
       "the list on 12-24-1994)"},
      {"welcome screen is the schedule", true, "SCREENS.PCK",
       {{"SCREENS.PCK", 0, Severity::kError, "the welcome screen may not be this file (it is the date schedule SCREENS.PCK)"},
        {"SCREENS.LST", 0, Severity::kNote, "no run needs it"}},
       "ALL.LST: the run ends with Runtime error 005 at 0003:0020 and installs nothing (SCREENS.PCK line 1 chooses "
       "the list on 12-24-1994)"},
      {"empty welcome path", false, "",
       {{"SCREENS.LST", 0, Severity::kError, "the list cannot be opened"},
        {"''", 0, Severity::kError, "the welcome path is empty: runs show \"No parameter was passed\""}},
       "'SCREENS.LST' cannot be opened, so the run shows \"SCREENS.LST not in current directory\" and installs "
       "nothing"},
  };
  // clang-format on
  for (const Case& c : cases) {
    FakeFileSystem fs;
    if (c.schedule) {
      fs.files["SCREENS.PCK"] = "1-1 ALL.LST 12-31\r\n";
      // The marker is on the last entry, so the next run wraps round to entry 1, B.ANS, unless the
      // welcome path stops it first.
      fs.files["ALL.LST"] = "B.ANS\r\n" + kMarkerText + "A.ANS\r\n";
      fs.files["A.ANS"] = "a";
      fs.files["B.ANS"] = "b";
    }
    // Present in every case, which matters when "/bbs" takes no new file: this one can still be
    // rewritten in place and gives a warning, while NEW.ANS would have to be created and gives an
    // error.
    fs.files["/bbs/WELCOME.ANS"] = "old";
    fs.unwritable = c.unwritable;
    const auto before = fs.files;
    // An empty string is still a path that was given, unlike std::nullopt, and so earns its own
    // finding in the last case.
    const CheckReport report = CheckAll(fs, kChristmasEve, c.welcome);
    EXPECT_EQ(fs.files, before) << c.label;
    ExpectFindings(report, c.findings, c.label);
    // Compared whole, unlike the findings' texts: this sentence has to agree with them on whether
    // the run installs anything.
    EXPECT_EQ(report.next_run, c.next_run) << c.label;
  }
}

// The schedule's own failures are findings too, kept beside what its lines say.
TEST(CheckTest, AScheduleThatRunsCannotReadIsAnError) {
  struct Case {
    const char* label;
    // Counted over all file system operations from the start of CheckAll. An added or dropped
    // open, read, close or existence test before this point makes another operation fail, and the
    // numbers in the table must then be counted again.
    int fail_at;  // the operation of the check that fails
    DosCode code;
    Expected finding;
  };
  // clang-format off
  const Case cases[] = {
      // The rehearsal of the next run comes first (7 operations: the schedule's existence,
      // its reading and release, ALL.LST's existence); then FileExists opens (8) and
      // closes (9) the schedule, and the check opens (10) and reads (11) it.
      {"read fails", 11, DosCode::kDiskReadError,
       {"SCREENS.PCK", 1, Severity::kError, "the schedule cannot be read: runs end with Runtime error 100 at 0004:0011"}},
      {"open fails", 10, DosCode::kTooManyOpenFiles,
       {"SCREENS.PCK", 1, Severity::kError, "the schedule cannot be read: runs end with Runtime error 004 at 0004:0010"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    FakeFileSystem fs;
    // ALL.LST is named but not created. The rehearsal's question whether it exists is still one of
    // the operations counted below.
    fs.files["SCREENS.PCK"] = "1-1 ALL.LST 12-31\r\n";
    fs.files["SCREENS.LST"] = kMarkerText + "A.ANS\r\n";
    fs.files["A.ANS"] = "a";
    fs.fail_at = c.fail_at;
    fs.fail_code = c.code;
    const CheckReport report = CheckAll(fs, kChristmasEve, std::nullopt);
    // Searches for the one finding wanted and does not compare the whole report, so other findings
    // may stand beside it.
    bool found = false;
    for (const Finding& f : report.findings) {
      found = found || (f.file == c.finding.file && f.severity == c.finding.severity &&
                        f.text.find(c.finding.text) != std::string::npos);
    }
    // The message shows the first finding as a hint, and asks for an empty report first because
    // there would be no element 0 to read.
    EXPECT_TRUE(found) << c.label << ": " << (report.findings.empty() ? "no findings" : report.findings[0].text);
  }
}

// A run never reads past the line it chooses, so a schedule that cannot be read further
// (here: one line more than a schedule may hold) fails only the runs of the dates that
// no line before the failure chooses.
TEST(CheckTest, AScheduleUnreadablePastTheChosenLineFailsOnlyTheDatesNoEarlierLineChooses) {
  // The schedule's first line decides how grave the failure is: a warning when that line covers
  // the year, an error when some dates are left to the lines that cannot be read.
  struct Case {
    const char* label;
    const char* first_line;
    Expected finding;
    const char* next_run;
  };
  const Case cases[] = {
      {"every date chosen",
       "1-1 ALL.LST 12-31",
       {"SCREENS.PCK", 100001, Severity::kWarning,
        "the schedule cannot be read past line 100000 (it holds more than 100000 lines: this is no date "
        "schedule), but runs never read so far: the lines before choose a list on every date"},
       "ALL.LST entry 2 -> B.ANS (SCREENS.PCK line 1 chooses the list on 12-24-1994)"},
      {"December chosen",
       "12-1 ALL.LST 12-31",
       {"SCREENS.PCK", 100001, Severity::kError,
        "the schedule cannot be read past line 100000 (it holds more than 100000 lines: this is no date "
        "schedule): runs on the dates no line before it chooses (all of Jan to Nov) "
        "end with Runtime error 005 at 0004:0011 before choosing a list"},
       "ALL.LST entry 2 -> B.ANS (SCREENS.PCK line 1 chooses the list on 12-24-1994)"},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    fs.files["SCREENS.PCK"] = std::string(c.first_line) + "\r\n";
    for (int i = 0; i < 100000; ++i) fs.files["SCREENS.PCK"] += "\r\n";
    // Exists and is marked, so it adds no finding of its own; the schedule's must be the only one
    // in the report.
    fs.files["SCREENS.LST"] = kMarkerText + "A.ANS\r\n";
    // The marker is on entry 1, so the next run installs entry 2, B.ANS.
    fs.files["ALL.LST"] = kMarkerText + "A.ANS\r\nB.ANS\r\n";
    fs.files["A.ANS"] = "a";
    fs.files["B.ANS"] = "b";
    const CheckReport report = CheckAll(fs, kChristmasEve, std::nullopt);
    ExpectFindings(report, {c.finding}, c.label);
    EXPECT_EQ(report.next_run, c.next_run) << c.label;
  }
}

}  // namespace
