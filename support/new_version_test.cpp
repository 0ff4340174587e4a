#include "support/new_version.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dos_text_file.h"
#include "support/file_lock.h"
#include "tests/fake_clock.h"
#include "tests/fake_file_system.h"

namespace {

// What a name holds, for the fake names below.
struct Held {
  NewVersionNames::Found::Kind kind = NewVersionNames::Found::Kind::kNothing;
  std::int64_t modified = 0;
  NewVersionNames::Claim claim = NewVersionNames::Claim::kCannotTell;  // what its lock says
  bool changes = false;  // a live run's, rewritten between every two looks
};

// The fixed name with the tag `number`.
std::string Fixed(int number) { return ".F.NEW" + std::to_string(number); }

class FakeNames final : public NewVersionNames {
 public:
  std::map<std::string, Held> held;  // by name
  std::vector<std::string> created;
  bool exclusive = true;  // what CreatesExclusively says

  /// Every fixed name holds `h`.
  void HoldAllFixed(const Held& h) {
    for (int number = 0; number < 8; ++number) held[Fixed(number)] = h;
  }

  bool CreatesExclusively() override { return exclusive; }
  std::string NameWith(std::string_view tag) override { return NewVersionName("F", tag, 255); }
  Made Create(const std::string& name) override {
    if (held.count(name) != 0) return Made::kTaken;
    held[name] = Held{Found::Kind::kRegular};
    created.push_back(name);
    return Made::kMade;
  }
  std::vector<std::string> Beside() override {
    std::vector<std::string> names;
    for (const auto& [name, h] : held) {
      if (IsNewVersionName("F", name, 255)) names.push_back(name);
    }
    return names;
  }
  Found Look(const std::string& name) override {
    Found found;
    const auto h = held.find(name);
    if (h == held.end()) return found;
    found.kind = h->second.kind;
    found.modified = h->second.modified;
    found.identity = name + (h->second.changes ? "@" + std::to_string(++looks_) : "");
    found.what = "a directory";
    return found;
  }
  Claim ClaimByLock(const std::string& name, const Found&, std::int64_t) override {
    const Claim claim = held[name].claim;
    if (claim == Claim::kDead) held.erase(name);
    return claim;
  }
  bool Remove(const std::string& name, const Found&) override { return held.erase(name) == 1; }

 private:
  int looks_ = 0;
};

using Kind = NewVersionNames::Found::Kind;
using Claim = NewVersionNames::Claim;

// The new version's name fits the directory (255 units here) and is cut only between
// characters: in bytes of UTF-8 as POSIX counts, and in UTF-16 units as Windows does.
TEST(NewVersionTest, ANewVersionsNameIsCutToTheLongestNameBetweenCharacters) {
  const std::string w248(248, 'w');
  struct Case {
    const char* label;
    std::string name;
    const char* tag;
    std::size_t kept;  // bytes of the name in the new version's
  };
  const Case bytes[] = {
      {"a short name", "WELCOME.ANS", "0A1B2C3D", 11},
      {"the longest that fits whole", std::string(242, 'w'), "FFFFFFFF", 242},
      {"one byte too long", std::string(243, 'w'), "00000000", 242},
      {"the longest name", std::string(255, 'w'), "00000000", 242},
      {"an earlier version's tag", std::string(255, 'w'), "7", 249},
      {"a 2-byte character across the cut", w248.substr(7) + "\xC3\xA9", "00000000", 241},
      {"a 3-byte character across the cut", w248.substr(8) + "\xE2\x82\xAC", "00000000", 240},
      {"a 4-byte character across the cut", w248.substr(9) + "\xF0\x9F\x98\x80", "00000000", 239},
      {"a character that ends at the cut", w248.substr(8) + "\xC3\xA9x", "00000000", 242},
  };
  for (const Case& c : bytes) {
    const std::string name = NewVersionName(c.name, c.tag, 255);
    EXPECT_EQ(name, "." + c.name.substr(0, c.kept) + ".NEW" + c.tag) << c.label;
    EXPECT_LE(name.size(), 255u) << c.label;
    EXPECT_TRUE(IsNewVersionName(c.name, name, 255)) << c.label;
  }

  const std::wstring pair = L"\xD83D\xDE00";  // U+1F600 in UTF-16
  struct WideCase {
    const char* label;
    std::wstring name;
    std::size_t kept;  // UTF-16 units of the name in the new version's
  };
  const WideCase units[] = {
      {"the longest name", std::wstring(255, L'w'), 242},
      {"many units short of 255, though longer in UTF-8", std::wstring(200, L'\xE9'), 200},
      {"a surrogate pair across the cut", std::wstring(241, L'w') + pair, 241},
      {"a surrogate pair that ends at the cut", std::wstring(240, L'w') + pair + L"x", 242},
  };
  for (const WideCase& c : units) {
    const std::wstring name = NewVersionName(c.name, "5A5A5A5A", 255);
    EXPECT_TRUE(name == L"." + c.name.substr(0, c.kept) + L".NEW5A5A5A5A") << c.label;
    EXPECT_LE(name.size(), 255u) << c.label;
    EXPECT_TRUE(IsNewVersionName(c.name, name, 255)) << c.label;
  }
}

// What the next run takes for a new version's name, to remove when no live run holds it:
// a run's tag or an earlier version's, beside this very file, and nothing else.
TEST(NewVersionTest, OnlyTheFilesOwnNewVersionNamesAreTakenForLeftOvers) {
  struct Row {
    const char* entry;
    bool taken;
  } rows[] = {
      // A run's tag, and an earlier version's.
      {".WELCOME.ANS.NEW0123ABCD", true},
      {".WELCOME.ANS.NEW0", true},
      {".WELCOME.ANS.NEW7", true},
      // Another file's, or not a tag.
      {".WELCOME.ANS.NEW8", false},
      {".WELCOME.ANS.NEW0123abcd", false},
      {".WELCOME.ANS.NEW0123ABC", false},
      {".WELCOME.ANS.NEW0123ABCDE", false},
      {".WELCOME.ANSI.NEW0123ABCD", false},
      {".ELCOME.ANS.NEW0123ABCD", false},
      {"WELCOME.ANS.NEW0123ABCD", false},
      {".WELCOME.ANS.OLD0123ABCD", false},
      {"WELCOME.ANS", false},
      {"", false},
  };
  for (const Row& row : rows) EXPECT_EQ(IsNewVersionName("WELCOME.ANS", row.entry, 255), row.taken) << row.entry;
}

// Where a client may not create a file exclusively, two runs (on two machines) could both
// "create" one fixed name and write one file: each run takes a name of its own instead.
TEST(NewVersionTest, WhereCreatesAreNotExclusiveEachRunTakesANameOfItsOwnAndATakenNameIsLeftAlone) {
  FakeClock clock;
  FakeNames names;
  names.exclusive = false;
  std::uint32_t random = 0x0000'0001;
  const auto next = [&] { return random++; };
  const NewVersionMade first = CreateNewVersion(names, clock, next);
  const NewVersionMade second = CreateNewVersion(names, clock, next);
  EXPECT_EQ(first.name, ".F.NEW00000001");
  EXPECT_EQ(second.name, ".F.NEW00000002");

  // A name that is taken, whatever holds it, is never touched: another is tried.
  FakeNames planted;
  planted.exclusive = false;
  planted.held[".F.NEW0000000A"] = Held{Kind::kOther};
  planted.held[".F.NEW0000000B"] = Held{Kind::kRegular, 0, Claim::kDead};
  random = 0xA;
  const NewVersionMade made = CreateNewVersion(planted, clock, next);
  EXPECT_EQ(made.name, ".F.NEW0000000C");
  EXPECT_EQ(planted.held.size(), 3u) << "nothing removed";

  // Every name tried is taken: given up, saying which.
  FakeNames full;
  full.exclusive = false;
  const auto same = [] { return 0xABCDEFu; };
  full.held[".F.NEW00ABCDEF"] = Held{Kind::kOther};
  const NewVersionMade none = CreateNewVersion(full, clock, same);
  EXPECT_EQ(none.name, "");
  EXPECT_FALSE(none.failed);
  EXPECT_NE(none.blockers.find(".F.NEW00ABCDEF"), std::string::npos) << none.blockers;

  EXPECT_EQ(RunTag(0x0123ABCD), "0123ABCD");
  EXPECT_NE(RunTag(RandomForTag()), RunTag(RandomForTag())) << "one chance in four thousand million to fail";
  EXPECT_EQ(clock.paused.count(), 0) << "nothing is waited for";
}

TEST(NewVersionTest, TheAgeRuleTakesNeitherFreshNorNearFutureTimesForAKilledRunsButFarFutureOnes) {
  const std::int64_t now = 1'000'000;
  struct Row {
    std::int64_t modified;
    bool old;
  } rows[] = {
      {now, false},       {now - 119, false}, {now - 120, true},         {now - 86400, true},
      {now + 120, false}, {now + 121, true},  {now + 365 * 86400, true},
  };
  for (const Row& row : rows) EXPECT_EQ(OldByAge(row.modified, now), row.old) << "modified " << row.modified - now;
}

TEST(NewVersionTest, LeftOversAreReclaimedByTheirLockOrTheirAgeAndOtherFilesBlockAtOnce) {
  FakeClock clock;
  struct Row {
    const char* label;
    Held held;
    const char* name;      // the name taken, "" for none
    const char* blockers;  // when none
  } rows[] = {
      // A regular file nobody holds is a killed run's, whatever its time (once it is more
      // than a few seconds old: below).
      {"unlocked, ten seconds old", {Kind::kRegular, clock.seconds - 10, Claim::kDead}, ".F.NEW0", ""},
      {"unlocked, a year ahead", {Kind::kRegular, clock.seconds + 365 * 86400, Claim::kDead}, ".F.NEW0", ""},
      // Where the lock cannot tell, the age rule does.
      {"no lock, old", {Kind::kRegular, clock.seconds - 600, Claim::kCannotTell}, ".F.NEW0", ""},
      {"no lock, far future", {Kind::kRegular, clock.seconds + 86400, Claim::kCannotTell}, ".F.NEW0", ""},
      // Not a regular file: never touched, and nothing to wait for.
      {"a directory",
       {Kind::kOther, 0, Claim::kCannotTell},
       "",
       ".F.NEW0 (a directory), .F.NEW1 (a directory), .F.NEW2 (a directory), .F.NEW3 (a directory), "
       ".F.NEW4 (a directory), .F.NEW5 (a directory), .F.NEW6 (a directory), .F.NEW7 (a directory)"},
  };
  for (const Row& row : rows) {
    FakeNames names;
    names.HoldAllFixed(row.held);
    clock.paused = {};
    const NewVersionMade made = CreateNewVersion(names, clock);
    EXPECT_EQ(made.name, row.name) << row.label;
    EXPECT_EQ(made.blockers, row.blockers) << row.label;
    EXPECT_FALSE(made.failed) << row.label;
    EXPECT_EQ(clock.paused.count(), 0) << row.label << ": no wait";
  }
}

TEST(NewVersionTest, LiveRunsAreWaitedForWhileTheyChangeAndNotOnceTheyStop) {
  FakeClock clock;
  {
    // Locked and unchanging (a stopped run): given up after two seconds.
    FakeNames names;
    names.HoldAllFixed(Held{Kind::kRegular, clock.seconds - 60, Claim::kLive});
    const NewVersionMade made = CreateNewVersion(names, clock);
    EXPECT_EQ(made.name, "");
    EXPECT_NE(made.blockers.find(".F.NEW7 (locked by a run)"), std::string::npos) << made.blockers;
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(clock.paused).count(), 2);
  }
  {
    // Young and written all the time where locks cannot tell: waited for up to 30 seconds.
    clock.paused = {};
    FakeNames names;
    names.HoldAllFixed(Held{Kind::kRegular, clock.seconds, Claim::kCannotTell, true});
    const NewVersionMade made = CreateNewVersion(names, clock);
    EXPECT_EQ(made.name, "");
    EXPECT_NE(made.blockers.find("changed less than two minutes ago"), std::string::npos) << made.blockers;
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(clock.paused).count(), 30);
  }
}

// A live run's new version is unlocked for a moment before its rename, and for up to a
// second while a rename refused as held open is tried again: a file whose lock is free is
// a killed run's only once it has been left unchanged for a few seconds.
TEST(NewVersionTest, AnUnlockedNewVersionWrittenMomentsAgoIsWaitedForThenReclaimed) {
  FakeClock clock;
  FakeNames names;
  names.HoldAllFixed(Held{Kind::kRegular, clock.seconds, Claim::kDead});
  const NewVersionMade made = CreateNewVersion(names, clock);
  EXPECT_EQ(made.name, ".F.NEW0");
  EXPECT_GE(clock.paused, std::chrono::seconds(4));
  EXPECT_LE(clock.paused, std::chrono::seconds(5));
  EXPECT_EQ(names.held[Fixed(7)].kind, Kind::kRegular) << "the others wait for a later run";
  // A time ahead of the clock is no reason to wait.
  clock.paused = {};
  FakeNames ahead;
  ahead.HoldAllFixed(Held{Kind::kRegular, clock.seconds + 3600, Claim::kDead});
  EXPECT_EQ(CreateNewVersion(ahead, clock).name, ".F.NEW0");
  EXPECT_EQ(clock.paused.count(), 0);
}

// After its rename a run removes what killed runs left beside the file, by their lock or
// their age; a live run's new version, a file written moments ago (a run on another
// machine may hold it, unseen), and anything that is not a regular file stay.
TEST(NewVersionTest, AfterTheRenameOnlyKilledRunsLeftOversGo) {
  FakeClock clock;
  const std::int64_t now = clock.seconds;
  struct Row {
    const char* name;
    Held held;
    bool stays;
  } rows[] = {
      {".F.NEW00000001", {Kind::kRegular, now - 60, Claim::kLive}, true},          // a live run's
      {".F.NEW00000002", {Kind::kRegular, now - 60, Claim::kDead}, false},         // a killed run's
      {".F.NEW00000003", {Kind::kRegular, now + 86400, Claim::kDead}, false},      // dated ahead, unlocked
      {".F.NEW00000004", {Kind::kOther, now - 600, Claim::kCannotTell}, true},     // a directory
      {".F.NEW00000005", {Kind::kRegular, now - 600, Claim::kCannotTell}, false},  // old, locks lie
      {".F.NEW00000006", {Kind::kRegular, now - 60, Claim::kCannotTell}, true},    // young, locks lie
      {".F.NEW00000007", {Kind::kRegular, now - 1, Claim::kDead}, true},           // written moments ago
      {".F.NEW00000008", {Kind::kRegular, now - 600, Claim::kCannotTell}, true},   // this run's own
      {".F.NEW3", {Kind::kRegular, now - 600, Claim::kCannotTell}, false},         // an earlier version's
      {".F.NEW9", {Kind::kRegular, now - 600, Claim::kCannotTell}, true},          // no such name
      {".G.NEW00000009", {Kind::kRegular, now - 600, Claim::kCannotTell}, true},   // another file's
  };
  // Where runs take names of their own, every such name the directory holds is looked at.
  FakeNames names;
  names.exclusive = false;
  for (const Row& row : rows) names.held[row.name] = row.held;
  RemoveLeftOvers(names, ".F.NEW00000008", clock);
  for (const Row& row : rows) EXPECT_EQ(names.held.count(row.name), row.stays ? 1u : 0u) << row.name;
  EXPECT_EQ(clock.paused.count(), 0) << "nothing is waited for";

  // Elsewhere the eight fixed names are.
  FakeNames fixed;
  const Held old{Kind::kRegular, now - 600, Claim::kCannotTell};
  fixed.HoldAllFixed(old);
  fixed.held[Fixed(2)] = Held{Kind::kOther};
  fixed.held[Fixed(4)] = Held{Kind::kRegular, now - 1, Claim::kDead};
  RemoveLeftOvers(fixed, Fixed(5), clock);
  EXPECT_EQ(fixed.held.size(), 3u);
  for (const int stays : {2, 4, 5}) EXPECT_EQ(fixed.held.count(Fixed(stays)), 1u) << Fixed(stays);
}

// The list's replacement as a run makes it while holding the list's lock, on a file
// system that refuses to rename a file this process has open (an SMB share).
struct HeldOpenSetup {
  FakeFileSystem fs;
  FakeClock clock;
  std::vector<std::string> rewritten;  // what the run is told was rewritten in place
  void Replace(int held_by_others) {
    fs.files["L"] = "old";
    fs.renames_refused_while_open = true;
    fs.renames_held_open = held_by_others;
    FileLock lock(fs, clock);
    ASSERT_TRUE(lock.Acquire("L", std::chrono::seconds(1), Location{FileRole::kScreenList, FileOp::kWaitForLock}));
    DosTextFile list(fs, FileRole::kScreenList, "L",
                     {.clock = &clock,
                      .new_version_lock = &lock,
                      .let_go = [&] { lock.LetGo(); },
                      .rewritten_in_place = &rewritten});
    list.OpenForReplacing();
    list.WriteText("new");
    list.Close();
    EXPECT_FALSE(lock.held()) << "let go before the rename was tried again";
  }
};

TEST(NewVersionTest, ARenameRefusedWhileTheRunHoldsTheFileIsTriedAgainOnceItLetsGo) {
  HeldOpenSetup setup;
  setup.Replace(0);
  EXPECT_EQ(setup.fs.files["L"], "new");
  EXPECT_EQ(setup.fs.renames_tried, (std::vector<std::string>{"L", "L"}));
  EXPECT_TRUE(setup.fs.rewritten_in_place.empty());
  EXPECT_TRUE(setup.rewritten.empty());
  EXPECT_EQ(setup.clock.paused.count(), 0);
  EXPECT_EQ(setup.fs.OpenHandles(), 0u);
}

TEST(NewVersionTest, AFileAnotherProgramKeepsOpenIsRewrittenInPlaceAfterASecond) {
  HeldOpenSetup setup;
  setup.Replace(1000);
  EXPECT_EQ(setup.fs.files["L"], "new");
  EXPECT_EQ(setup.fs.rewritten_in_place, std::vector<std::string>{"L"});
  EXPECT_EQ(setup.clock.paused, std::chrono::milliseconds(1000));
  EXPECT_EQ(setup.rewritten, std::vector<std::string>{"L"});
}

TEST(NewVersionTest, AFileAnotherProgramLetsGoOfSoonIsRenamedAfterAll) {
  HeldOpenSetup setup;
  setup.Replace(5);
  EXPECT_EQ(setup.fs.files["L"], "new");
  EXPECT_TRUE(setup.fs.rewritten_in_place.empty());
  EXPECT_TRUE(setup.rewritten.empty());
  EXPECT_EQ(setup.clock.paused, std::chrono::milliseconds(4 * 20));
}

}  // namespace
