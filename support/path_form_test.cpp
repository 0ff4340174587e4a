#include "support/path_form.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/host_names.h"

namespace {

constexpr PathForm kPosix = PathForm::kPosix;
constexpr PathForm kDos = PathForm::kDos;

const char* Named(PathForm form) { return form == kDos ? "DOS" : "POSIX"; }

// A finding's file as the sysop reaches it from where the run started: the directory the
// -C options lead to, then the name; an absolute name alone.
TEST(PathFormTest, JoinPathPutsTheDirectoryBeforeARelativeNameOnly) {
  struct Case {
    PathForm form;
    std::string directory;
    std::string path;
    std::string joined;
  };
  const Case cases[] = {
      // POSIX.
      {kPosix, "", "SCREENS.LST", "SCREENS.LST"},
      {kPosix, "/bbs", "SCREENS.LST", "/bbs/SCREENS.LST"},
      {kPosix, "/bbs/", "SCREENS.LST", "/bbs/SCREENS.LST"},
      {kPosix, "/bbs", "art/MAIN.ANS", "/bbs/art/MAIN.ANS"},
      {kPosix, "/bbs", "/srv/MAIN.ANS", "/srv/MAIN.ANS"},
      {kPosix, "bbs", "../MAIN.ANS", "bbs/../MAIN.ANS"},
      {kPosix, "/bbs", "C:\\BBS\\MAIN.ANS", "/bbs/C:\\BBS\\MAIN.ANS"},  // a file name like any other here
      {kPosix, "/bbs", "\\MAIN.ANS", "/bbs/\\MAIN.ANS"},
      // DOS: "\" written, "\" and "/" read, a drive is absolute.
      {kDos, "", "SCREENS.LST", "SCREENS.LST"},
      {kDos, "C:\\BBS\\CP437", "SCREENS.LST", "C:\\BBS\\CP437\\SCREENS.LST"},
      {kDos, "C:\\BBS\\", "SCREENS.LST", "C:\\BBS\\SCREENS.LST"},
      {kDos, "C:/BBS/", "SCREENS.LST", "C:/BBS/SCREENS.LST"},
      {kDos, "C:/BBS", "SCREENS.LST", "C:/BBS/SCREENS.LST"},  // the sysop's own separator
      {kDos, "/bbs", "WELCOME1.ANS", "/bbs/WELCOME1.ANS"},
      {kDos, "C:\\BBS/TEXT", "W.ANS", "C:\\BBS/TEXT/W.ANS"},
      {kDos, "BBS", "W.ANS", "BBS\\W.ANS"},
      {kDos, "C:\\BBS", "ART\\MAIN.ANS", "C:\\BBS\\ART\\MAIN.ANS"},
      {kDos, "Z:\\tmp\\w1", "Z:\\tmp\\w1\\LF.ANS", "Z:\\tmp\\w1\\LF.ANS"},
      {kDos, "Z:\\tmp\\w1", "d:lf.ans", "d:lf.ans"},
      {kDos, "C:\\BBS", "\\ART\\MAIN.ANS", "\\ART\\MAIN.ANS"},
      {kDos, "C:\\BBS", "/ART/MAIN.ANS", "/ART/MAIN.ANS"},
      {kDos, "C:\\BBS", "\\\\server\\share\\MAIN.ANS", "\\\\server\\share\\MAIN.ANS"},
      {kDos, "C:", "SCREENS.LST", "C:SCREENS.LST"},
      {kDos, "\\\\server\\share", "SCREENS.LST", "\\\\server\\share\\SCREENS.LST"},
      // -C given twice: the second goes on from the first, unless it is absolute.
      {kDos, "C:\\BBS", "NODE2", "C:\\BBS\\NODE2"},
      {kDos, "C:\\BBS", "D:\\NODE2", "D:\\NODE2"},
      {kPosix, "/bbs", "node2", "/bbs/node2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinPath(c.directory, c.path, c.form), c.joined)
        << Named(c.form) << ": " << c.directory << " + " << c.path;
  }
}

// The welcome screen's directory, to look beside it, and its own name.
TEST(PathFormTest, DirectoryPartAndLastPartSplitAtTheLastSeparator) {
  struct Case {
    PathForm form;
    std::string path;
    std::string directory;
    std::string last;
  };
  const Case cases[] = {
      {kPosix, "WELCOME.ANS", ".", "WELCOME.ANS"},
      {kPosix, "/bbs/text/WELCOME.ANS", "/bbs/text", "WELCOME.ANS"},
      {kPosix, "/WELCOME.ANS", "/", "WELCOME.ANS"},
      {kPosix, "text/", "text", ""},
      {kPosix, "C:\\BBS\\WELCOME.ANS", ".", "C:\\BBS\\WELCOME.ANS"},  // one name with backslashes here
      {kDos, "C:\\BBS\\TEXT\\WELCOME.ANS", "C:\\BBS\\TEXT", "WELCOME.ANS"},
      {kDos, "C:/BBS/WELCOME.ANS", "C:/BBS", "WELCOME.ANS"},
      {kDos, "C:\\WELCOME.ANS", "C:\\", "WELCOME.ANS"},
      {kDos, "\\WELCOME.ANS", "\\", "WELCOME.ANS"},
      {kDos, "C:WELCOME.ANS", "C:", "WELCOME.ANS"},
      {kDos, "\\\\server\\share\\WELCOME.ANS", "\\\\server\\share", "WELCOME.ANS"},
      {kDos, "TEXT\\WELCOME.ANS", "TEXT", "WELCOME.ANS"},
      {kDos, "WELCOME.ANS", ".", "WELCOME.ANS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryPart(c.path, c.form), c.directory) << Named(c.form) << ": " << c.path;
    EXPECT_EQ(LastPart(c.path, c.form), c.last) << Named(c.form) << ": " << c.path;
  }
}

TEST(PathFormTest, TheHostsFormIsTheOneItsNamesTake) {
  EXPECT_EQ(IsAbsolutePath("C:\\BBS", HostPathForm()), HostTakesDosNames());
  EXPECT_TRUE(IsAbsolutePath("/bbs", HostPathForm()));
  EXPECT_FALSE(IsAbsolutePath("bbs", HostPathForm()));
  EXPECT_FALSE(IsAbsolutePath("", HostPathForm()));
}

}  // namespace

// DOS folds only ASCII letters: bytes of code page 437 and of UTF-8 are compared as they are.
TEST(PathFormTest, NamesAreTheSameInAnyCaseOfTheirAsciiLetters) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {"MAIN.ANS", "main.ans", true},
      {"Art\\Main.Ans", "ART\\MAIN.ANS", true},
      {"", "", true},
      {"MAIN.ANS", "MAIN.AN", false},
      {"MAIN.ANS", "MAIN_ANS", false},
      {"@[`{", "@[`{", true},
      {"@", "`", false},                        // one apart as 'A' and 'a' are, but no letters
      {"\x82.ANS", "\x90.ANS", false},          // é and É in code page 437
      {"\xC3\xA9.ANS", "\xC3\x89.ANS", false},  // é and É in UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameLetters(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(UpperLetters(c.a) == UpperLetters(c.b), c.same) << c.a << " / " << c.b;
  }
  EXPECT_EQ(UpperLetters("Screens.lst \xE9z"), "SCREENS.LST \xE9Z");
}

// The names between separators that a path is walked by, a directory at a time.
TEST(PathFormTest, PathPartsAreTheNamesBetweenSeparators) {
  struct Case {
    PathForm form;
    std::string path;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {kPosix, "", {}},
      {kPosix, "/", {}},
      {kPosix, "//", {}},
      {kPosix, "SCREENS.LST", {"SCREENS.LST"}},
      {kPosix, "/bbs//art/MAIN.ANS", {"bbs", "art", "MAIN.ANS"}},
      {kPosix, "art/./../MAIN.ANS/", {"art", ".", "..", "MAIN.ANS"}},
      {kPosix, "ART\\MAIN.ANS", {"ART\\MAIN.ANS"}},  // one name here
      {kDos, "ART\\MAIN.ANS", {"ART", "MAIN.ANS"}},
      {kDos, "\\BBS/ART\\\\MAIN.ANS", {"BBS", "ART", "MAIN.ANS"}},
      {kDos, "C:\\BBS\\W.ANS", {"C:", "BBS", "W.ANS"}},
      {kDos, "C:W.ANS", {"C:W.ANS"}},
  };
  for (const Case& c : cases) EXPECT_EQ(PathParts(c.path, c.form), c.parts) << Named(c.form) << ": " << c.path;
}
