// FindAsDos on the host's file system, in a scratch directory: the paths it builds from
// the entries it finds (absolute ones, "..", doubled separators) and what it will not take.
#include "support/dos_name.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/scratch_dir.h"

namespace {

using Outcome = DosName::Outcome;

TEST(DosNameTest, PathsAreBuiltFromTheEntriesFound) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "art").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "Two").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "two").c_str(), 0755), 0);
  dir.Put("art/main.ans", "m");
  dir.Put("x.ans", "x");
  dir.Put("X.Ans", "X");
  dir.Put("A.ANS", "a");
  const std::string d = dir.path();
  struct Case {
    std::string name;
    Outcome outcome;
    std::string on_disk;
    std::vector<std::string> matches;
  };
  const Case cases[] = {
      // Found.
      {d + "/ART/MAIN.ANS", Outcome::kFound, d + "/art/main.ans", {}},
      {d + "\\ART\\Main.Ans", Outcome::kFound, d + "/art/main.ans", {}},
      {d + "//ART\\\\MAIN.ANS", Outcome::kFound, d + "/art/main.ans", {}},
      {d + "/art/../ART/MAIN.ANS", Outcome::kFound, d + "/art/../art/main.ans", {}},
      {d + "/a.ans", Outcome::kFound, d + "/A.ANS", {}},
      // Nothing to find: the name itself is there, or nothing matches, or a part of the
      // path is a file.
      {d + "/A.ANS", Outcome::kNone, "", {}},
      {d + "/B.ANS", Outcome::kNone, "", {}},
      {d + "/A.ANS/MAIN.ANS", Outcome::kNone, "", {}},
      {"", Outcome::kNone, "", {}},
      // Never guessed.
      {d + "/X.ANS", Outcome::kSeveral, "", {d + "/X.Ans", d + "/x.ans"}},
      {d + "/TWO/X.ANS", Outcome::kSeveral, "", {d + "/Two", d + "/two"}},
      {"C:\\BBS\\MAIN.ANS", Outcome::kDriveLetter, "", {}},
      {"c:main.ans", Outcome::kDriveLetter, "", {}},
  };
  for (const Case& c : cases) {
    const DosName found = FindAsDos(HostFileSystem(), c.name);
    EXPECT_EQ(found.outcome, c.outcome) << c.name;
    EXPECT_EQ(found.on_disk, c.on_disk) << c.name;
    EXPECT_EQ(found.matches, c.matches) << c.name;
  }
}

}  // namespace
