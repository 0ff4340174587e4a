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
  dir.Put("\u251C\u2310.ANS", "cp437");
  dir.Put("\u00C9.ANS", "letter");
  dir.Put("\u00C4.ANS", "A umlaut");
  dir.Put("\u00C4.ans", "a umlaut");
  const std::string& d = dir.path();
  struct Case {
    std::string name;
    Outcome outcome;
    std::string on_disk;
    std::vector<std::string> matches;
    bool as_cp437 = false;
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
      // Names in code page 437: their reading in UTF-8, as written or in another case.
      {d + "/\xC3\xA9.ANS", Outcome::kFound, d + "/\u251C\u2310.ANS", {}, true},
      {d + "/\xC3\xA9.ans", Outcome::kFound, d + "/\u251C\u2310.ANS", {}, true},
      {d + "/\x90.ANS", Outcome::kFound, d + "/\u00C9.ANS", {}, true},
      {d + "/\x8E.Ans", Outcome::kSeveral, "", {d + "/\u00C4.ANS", d + "/\u00C4.ans"}, true},
      {d + "/\xC3\xB1.ANS", Outcome::kNone, "", {}},
  };
  for (const Case& c : cases) {
    const DosName found = FindAsDos(HostFileSystem(), c.name);
    EXPECT_EQ(found.outcome, c.outcome) << c.name;
    EXPECT_EQ(found.on_disk, c.on_disk) << c.name;
    EXPECT_EQ(found.matches, c.matches) << c.name;
    EXPECT_EQ(found.as_cp437, c.as_cp437) << c.name;
  }
}

}  // namespace
