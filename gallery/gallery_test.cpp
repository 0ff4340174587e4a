// The gallery end to end: kestravo --gallery started in a scratch board, its pictures read
// back, its page searched, and the board's files compared with what they were.
#include <gd.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gallery/gallery_directory.h"
#include "gallery/year_gallery.h"
#include "inspect/sauce.h"
#include "tests/built_program.h"
#include "tests/sauce_record.h"
#include "tests/scratch_dir.h"
#include "tests/test_date.h"

namespace {

constexpr char kList[] = "\x10ONE.ANS\r\nWIDE.ANS\r\n\r\nGONE.ANS\r\nA&B<.ANS\r\n";
constexpr char kOne[] = "\x1b[44m   \x1b[0m\r\n";  // three blue cells
const std::string kWideArt = "\x1b[1;33mWide\x1b[0m\r\n";
// 132 columns, iCE colours and 9-pixel letters, as its record asks.
SauceFields WideFields() {
  SauceFields fields;
  fields.title = "Blue Hour";
  fields.author = "Artist";
  fields.type_info[0] = 132;
  fields.flags = 0x05;
  return fields;
}
const std::string kWide = SauceFile(kWideArt, WideFields());

// A board: SCREENS.LST and its screens, no schedule.
void PutBoard(const ScratchDir& board) {
  board.Put("SCREENS.LST", kList);
  board.Put("ONE.ANS", kOne);
  board.Put("WIDE.ANS", kWide);
  board.Put("A&B<.ANS", "\x1b[32mgreen\x1b[0m");
}

struct PngImage {
  gdImagePtr image = nullptr;
  explicit PngImage(const std::string& png)
      : image(gdImageCreateFromPngPtr(static_cast<int>(png.size()), const_cast<char*>(png.data()))) {}
  ~PngImage() {
    if (image != nullptr) gdImageDestroy(image);
  }
  long Colour(int x, int y) const {
    const int pixel = gdImageGetTrueColorPixel(image, x, y);
    return static_cast<long>(gdTrueColorGetRed(pixel)) << 16 | gdTrueColorGetGreen(pixel) << 8 |
           gdTrueColorGetBlue(pixel);
  }
};

TEST(GalleryTest, EachListShowsItsScreensInOrderWithTheNextMarked) {
  ScratchDir board;
  PutBoard(board);
  const RunResult run = Kestravo(board, {"--gallery=2026", "www"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_NE(run.output.find("not drawn: GONE.ANS: the screen cannot be opened"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("www/index.html: the welcome screens of 2026, 1 list, 4 screens, 3 pictures"),
            std::string::npos)
      << run.output;
  const std::string page = board.Get("www/index.html");
  // In rotation order, the entry the next run installs marked, an empty entry and a
  // missing screen said as such, names from the board escaped.
  const std::size_t one = page.find("<img src=\"ONE.ANS.png\" alt=\"ONE.ANS\" width=\"640\" height=\"16\">");
  const std::size_t wide = page.find("<img src=\"WIDE.ANS.png\" alt=\"WIDE.ANS\" width=\"1188\" height=\"16\">");
  const std::size_t empty = page.find("3. (an empty entry)");
  const std::size_t gone = page.find("GONE.ANS: the screen cannot be opened");
  const std::size_t amp = page.find("<img src=\"A_B_.ANS.png\" alt=\"A&amp;B&lt;.ANS\"");
  ASSERT_NE(one, std::string::npos) << page;
  ASSERT_NE(wide, std::string::npos) << page;
  ASSERT_NE(empty, std::string::npos) << page;
  ASSERT_NE(gone, std::string::npos) << page;
  ASSERT_NE(amp, std::string::npos) << page;
  EXPECT_LT(one, wide);
  EXPECT_LT(wide, empty);
  EXPECT_LT(empty, gone);
  EXPECT_LT(gone, amp);
  const std::size_t next = page.find("today's next screen</strong>");
  ASSERT_NE(next, std::string::npos);
  EXPECT_LT(wide, next);
  EXPECT_LT(next, empty);
  // The credit from the record, and the calendar without a schedule.
  EXPECT_EQ(CreditText(*ParseSauce(kWide)), "\"Blue Hour\" by Artist of Group, 1996-12-01, 132 columns, iCE colours");
  EXPECT_NE(page.find("&quot;Blue Hour&quot; by Artist of Group, 1996-12-01, 132 columns, iCE colours"),
            std::string::npos);
  EXPECT_NE(page.find("There is no SCREENS.PCK, so every date uses SCREENS.LST."), std::string::npos);
  EXPECT_NE(page.find("<caption>February</caption>"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);

  // The pictures, drawn as the escape codes and the record ask.
  const PngImage blue(board.Get("www/ONE.ANS.png"));
  ASSERT_NE(blue.image, nullptr);
  EXPECT_EQ(blue.Colour(1 * 8 + 4, 8), 0x0000aa) << "the second cell's blue background";
  EXPECT_EQ(blue.Colour(3 * 8 + 4, 8), 0x000000) << "the fourth cell, black";
  const PngImage wide_picture(board.Get("www/WIDE.ANS.png"));
  ASSERT_NE(wide_picture.image, nullptr);
  EXPECT_EQ(gdImageSX(wide_picture.image), 132 * 9);

  // The board is as it was: the list's marker has not moved.
  EXPECT_EQ(board.Get("SCREENS.LST"), kList);
  EXPECT_EQ(board.Names(), (std::vector<std::string>{"A&B<.ANS", "ONE.ANS", "SCREENS.LST", "WIDE.ANS", "www"}));
}

TEST(GalleryTest, TheYearsListsComeFromTheScheduleAsTheCalendarHasThem) {
  ScratchDir board;
  PutBoard(board);
  board.Put("SCREENS.PCK", "12-20 XMAS.LST 12-31\r\n10-25 HALLOWN.LST 10-31\r\n");
  board.Put("XMAS.LST", "SANTA.ANS\r\n");
  board.Put("SANTA.ANS", "\x1b[31mHo\x1b[0m");
  const RunResult run = Kestravo(board, {"--gallery=2026", "www"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string page = board.Get("www/index.html");
  const std::size_t screens = page.find("<h2><span class=\"mark k0\">.</span> SCREENS.LST</h2>");
  const std::size_t xmas = page.find("</span> XMAS.LST</h2>");
  const std::size_t hallown = page.find("</span> HALLOWN.LST</h2>");
  ASSERT_NE(screens, std::string::npos) << page;
  ASSERT_NE(xmas, std::string::npos) << page;
  ASSERT_NE(hallown, std::string::npos) << page;
  EXPECT_LT(screens, hallown);
  EXPECT_LT(hallown, xmas);  // in the order their lists first choose a date: October first
  EXPECT_LT(page.find("the list cannot be opened", hallown), xmas);
  EXPECT_NE(page.find("line 1: 12-20 XMAS.LST 12-31"), std::string::npos);
  EXPECT_NE(page.find(" days</td><td>dates no schedule line chooses</td>"), std::string::npos);
  EXPECT_TRUE(board.Has("www/SANTA.ANS.png"));
  EXPECT_EQ(board.Get("XMAS.LST"), "SANTA.ANS\r\n");
}

TEST(GalleryTest, TheNextScreenIsMarkedEvenWhenItCannotBeOpened) {
  ScratchDir board;
  board.Put("SCREENS.LST", "\x10ONE.ANS\r\nGONE.ANS\r\n");
  board.Put("ONE.ANS", kOne);
  ASSERT_EQ(Kestravo(board, {"-q", "--gallery", "www"}).status, 0);
  const std::string page = board.Get("www/index.html");
  const std::size_t gone = page.find(
      "<li class=\"today-screen\"><figure><div class=\"missing\">GONE.ANS: the screen "
      "cannot be opened");
  ASSERT_NE(gone, std::string::npos) << page;
  EXPECT_NE(page.find("2. GONE.ANS</span> <strong class=\"next\">today's next screen</strong>", gone),
            std::string::npos)
      << page;
}

// A list that runs refuse to read (an entry longer than any path) is not drawn as if
// runs rotated it: the page says what the runs say.
TEST(GalleryTest, AListRunsRefuseToReadIsSaidNotDrawn) {
  ScratchDir board;
  board.Put("SCREENS.LST", "\x10ONE.ANS\r\n" + std::string(130 * 1024, 'X') + "\r\n");
  board.Put("ONE.ANS", kOne);
  ASSERT_EQ(Kestravo(board, {"-q", "--gallery", "www"}).status, 0);
  const std::string page = board.Get("www/index.html");
  EXPECT_NE(page.find("the list cannot be read: runs end with Runtime error 005 at 0001:0011"), std::string::npos)
      << page.substr(0, 4000);
  EXPECT_EQ(page.find("ONE.ANS</span>"), std::string::npos) << "no screen of it is drawn";
}

TEST(GalleryTest, ScreensWhoseNamesGiveOnePictureNameGetOneEach) {
  ScratchDir board;
  // "A B.ANS" and "A_B.ANS" both give A_B.ANS.png; the second's A_B.ANS-2.png is the
  // third's own name.
  board.Put("SCREENS.LST", "A_B.ANS\r\nA B.ANS\r\nA_B.ANS-2\r\n");
  board.Put("A_B.ANS", "\x1b[31mone\x1b[0m");
  board.Put("A B.ANS", "\x1b[32mtwo\x1b[0m");
  board.Put("A_B.ANS-2", "\x1b[33mthree\x1b[0m");
  ASSERT_EQ(Kestravo(board, {"-q", "--gallery", "www"}).status, 0);
  const std::string page = board.Get("www/index.html");
  EXPECT_NE(page.find("<img src=\"A_B.ANS.png\" alt=\"A_B.ANS\""), std::string::npos) << page;
  EXPECT_NE(page.find("<img src=\"A_B.ANS-2.png\" alt=\"A B.ANS\""), std::string::npos) << page;
  EXPECT_NE(page.find("<img src=\"A_B.ANS-2-2.png\" alt=\"A_B.ANS-2\""), std::string::npos) << page;
  EXPECT_NE(board.Get("www/A_B.ANS.png"), board.Get("www/A_B.ANS-2.png"));
  EXPECT_NE(board.Get("www/A_B.ANS-2.png"), board.Get("www/A_B.ANS-2-2.png"));
}

// A run of root reads a list's screens with the rights of the list's owner, so that a
// user's list cannot put a file only root may read on the web page; each list has its
// own owner's rights, root's own list root's.
TEST(GalleryTest, AsRootTheScreensOfAListOfAnotherUserAreNeverReadWithRootsRights) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  ScratchDir board;
  ASSERT_EQ(chmod(board.path().c_str(), 0755), 0);
  // Today's runs rotate root's XMAS.LST, whatever the date.
  const TestDay today = LocalToday();
  board.Put("SCREENS.PCK", today.MonthDay() + " XMAS.LST " + today.MonthDay() + "\r\n");
  board.Put("SCREENS.LST", "SECRET.ANS\r\n");
  board.Put("XMAS.LST", "ROOTS.ANS\r\n");
  board.Put("SECRET.ANS", "\x1b[31mroot's only\x1b[0m");
  board.Put("ROOTS.ANS", "\x1b[32mroot's own list\x1b[0m");
  ASSERT_EQ(chown((board / "SCREENS.LST").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  for (const char* screen : {"SECRET.ANS", "ROOTS.ANS"}) ASSERT_EQ(chmod((board / screen).c_str(), 0600), 0);
  const RunResult run = Kestravo(board, {"--gallery=" + std::to_string(today.year), "www"});
  if (LocalToday() != today) GTEST_SKIP() << "the date changed during the run";
  ASSERT_EQ(run.status, 0) << run.errors;
  // Today's runs rotate root's XMAS.LST with root's rights; runs that rotate nobody's
  // SCREENS.LST read its screens as nobody, which one process reading as root cannot.
  const std::string page = board.Get("www/index.html");
  EXPECT_NE(page.find("runs that rotate it read its screens as user nobody"), std::string::npos) << page;
  EXPECT_FALSE(board.Has("www/SECRET.ANS.png"));
  EXPECT_TRUE(board.Has("www/ROOTS.ANS.png")) << run.output;
}

// Root runs the gallery from cron; the BBS's user (nobody here) may change its own files at
// any moment. What root's gallery reads of the board, and where it writes, is what root's
// runs would read and write: never a file behind another user's link, never a directory
// another user's link leads to, and the gallery's directory with root's own rights.
constexpr uid_t kNobody = 65534;

// A directory of user nobody's, in a scratch directory every user may enter.
std::string NobodysDirectory(const ScratchDir& scratch, const std::string& name) {
  EXPECT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  std::string dir = scratch / name;
  EXPECT_EQ(mkdir(dir.c_str(), 0755), 0);
  EXPECT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
  return dir;
}

TEST(GalleryTest, AsRootAListBehindAnotherUsersLinkIsNeverShown) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  ScratchDir board;
  PutBoard(board);
  const std::string lists = NobodysDirectory(board, "lists");
  board.Put("secret", "ROOTS-OWN-SECRET-LINE\r\n");
  ASSERT_EQ(chmod((board / "secret").c_str(), 0600), 0);
  ASSERT_EQ(symlink((board / "secret").c_str(), (lists + "/X.LST").c_str()), 0);
  ASSERT_EQ(lchown((lists + "/X.LST").c_str(), kNobody, kNobody), 0);
  board.Put("SCREENS.PCK", "6-15 " + lists + "/X.LST 6-16\r\n");
  const RunResult run = Kestravo(board, {"-q", "--gallery=2026", "www"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string page = board.Get("www/index.html");
  EXPECT_EQ(page.find("ROOTS-OWN-SECRET-LINE"), std::string::npos) << page;
  // What a run on those dates ends with.
  EXPECT_NE(page.find("the list cannot be read: runs end with Runtime error 005 at 0001:0010"), std::string::npos)
      << page;
}

TEST(GalleryTest, AsRootItWritesThroughNoLinkOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  struct Case {
    const char* label;
    const char* target;  // in root's directory, where nobody's link "www" leads
  };
  const Case cases[] = {
      {"a directory of root's", "roots"},
      {"a directory still to be made in root's", "roots/made"},
  };
  for (const Case& c : cases) {
    ScratchDir board;
    PutBoard(board);
    ASSERT_EQ(mkdir((board / "roots").c_str(), 0755), 0);
    const std::string home = NobodysDirectory(board, "home");
    ASSERT_EQ(symlink((board / c.target).c_str(), (home + "/www").c_str()), 0);
    ASSERT_EQ(lchown((home + "/www").c_str(), kNobody, kNobody), 0);
    const RunResult run = Kestravo(board, {"-q", "--gallery", home + "/www"});
    EXPECT_EQ(run.status, 1) << c.label;
    EXPECT_EQ(run.errors, "kestravo: the gallery is not written: '" + home +
                              "/www' cannot be made or opened as a directory: a symbolic link on the way belongs to "
                              "another user, and a run as root follows only links of root or of the file's owner; "
                              "the gallery writes as user root (0), who started it\n")
        << c.label;
    std::error_code ignored;
    EXPECT_TRUE(std::filesystem::is_empty(board / "roots", ignored)) << c.label << ": nothing written in root's";
  }
}

TEST(GalleryTest, AsRootItWritesWithRootsRightsOnABoardOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  ScratchDir board;
  PutBoard(board);
  ASSERT_EQ(chmod(board.path().c_str(), 0755), 0);
  for (const char* file : {"SCREENS.LST", "ONE.ANS", "WIDE.ANS", "A&B<.ANS"}) {
    ASSERT_EQ(chown((board / file).c_str(), kNobody, kNobody), 0) << file;
  }
  // The web server's directory is root's, beside the board.
  ScratchDir web;
  const RunResult run = Kestravo(board, {"-q", "--gallery", web / "board"});
  ASSERT_EQ(run.status, 0) << run.errors;
  for (const char* file : {"index.html", "ONE.ANS.png", kGalleryManifest}) {
    struct stat st {};
    ASSERT_EQ(stat((web / "board/" + file).c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_uid, 0u) << file << ": written as root, not as the board's user";
  }
  struct stat st {};
  ASSERT_EQ(stat((web / "board").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u) << "the directory made as root";
}

TEST(GalleryTest, AFileItDidNotWriteStopsItWithAClearMessage) {
  ScratchDir board;
  PutBoard(board);
  ASSERT_EQ(mkdir((board / "www").c_str(), 0755), 0);
  board.Put("www/index.html", "the board's home page");
  const RunResult run = Kestravo(board, {"--gallery", "www"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "kestravo: the gallery is not written: '" + board.path() +
                            "/www/index.html' is there already and the gallery did not write it "
                            "(.kestravo-gallery does not name it): move it away or choose another directory\n");
  EXPECT_EQ(board.Get("www/index.html"), "the board's home page");
  EXPECT_EQ(board.Names(), (std::vector<std::string>{"A&B<.ANS", "ONE.ANS", "SCREENS.LST", "WIDE.ANS", "www"}));
  EXPECT_FALSE(board.Has("www/ONE.ANS.png"));
}

// A relative gallery directory is taken from the board's directory, where -C leads; a
// failure names it in full, so the sysop sees where it was looked for.
TEST(GalleryTest, ARelativeDirectoryIsTakenFromTheBoardAndNamedInFull) {
  ScratchDir elsewhere, board;
  PutBoard(board);
  const RunResult missing = Kestravo(elsewhere, {"-C", board.path(), "--gallery", "art/www"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.errors.find("'" + board.path() +
                                "/art/www' cannot be made or opened as a directory: No such file "
                                "or directory"),
            std::string::npos)
      << missing.errors;
  const RunResult made = Kestravo(elsewhere, {"-q", "-C", board.path(), "--gallery", "www"});
  EXPECT_EQ(made.status, 0) << made.errors;
  EXPECT_TRUE(board.Has("www/index.html"));
  EXPECT_TRUE(elsewhere.Names().empty());
}

TEST(GalleryTest, ARunAgainReplacesItsOwnPicturesAndDropsThoseNoLongerListed) {
  ScratchDir board;
  PutBoard(board);
  ASSERT_EQ(Kestravo(board, {"-q", "--gallery", "www"}).status, 0);
  ASSERT_TRUE(board.Has("www/ONE.ANS.png"));
  board.Put("SCREENS.LST", "WIDE.ANS\r\n");
  const RunResult again = Kestravo(board, {"-q", "-C", ".", "--gallery", "www"});
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(again.output, "");
  EXPECT_FALSE(board.Has("www/ONE.ANS.png"));
  EXPECT_TRUE(board.Has("www/WIDE.ANS.png"));
}

TEST(GalleryTest, WithoutItsProgramKestravoSaysWhereItLooked) {
  ScratchDir board;
  PutBoard(board);
  ASSERT_EQ(mkdir((board / "bin").c_str(), 0755), 0);
  std::filesystem::copy_file(KESTRAVO_BINARY, board / "bin/kestravo");
  const RunResult run = RunProgram(board / "bin/kestravo", {"--gallery", "www"}, board.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("kestravo: cannot start the gallery: 'kestravo-gallery' is in none of " + board.path() +
                            "/bin, " + board.path() + "/bin/../libexec/kestravo"),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("(the package kestravo-gallery installs it)"), std::string::npos);
  EXPECT_FALSE(board.Has("www"));
}

}  // namespace
