#include "support/path_form.h"

#include <string>

#include <gtest/gtest.h>

#include "support/host_names.h"

namespace {

// A finding's file as the sysop reaches it from where the run started: the directory the
// -C options lead to, then the name; an absolute name alone.
TEST(PathFormTest, JoinPathPutsTheDirectoryBeforeARelativeNameOnly) {
  struct Case {
    PathForm form;
    std::string directory;
    std::string path;
    std::string joined;
  };
  constexpr PathForm kPosix = PathForm::kPosix;
  constexpr PathForm kDos = PathForm::kDos;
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
    const char* form = c.form == kDos ? "DOS" : "POSIX";
    EXPECT_EQ(JoinPath(c.directory, c.path, c.form), c.joined) << form << ": " << c.directory << " + " << c.path;
  }
}

TEST(PathFormTest, TheHostsFormIsTheOneItsNamesTake) {
  EXPECT_EQ(IsAbsolutePath("C:\\BBS", HostPathForm()), HostTakesDosNames());
  EXPECT_TRUE(IsAbsolutePath("/bbs", HostPathForm()));
  EXPECT_FALSE(IsAbsolutePath("bbs", HostPathForm()));
  EXPECT_FALSE(IsAbsolutePath("", HostPathForm()));
}

}  // namespace
