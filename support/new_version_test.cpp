#include "support/new_version.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dos_text_file.h"
#include "support/file_lock.h"
#include "tests/fake_file_system.h"

namespace {

// A clock that moves only when the code under test pauses.
struct FakeClock {
  std::int64_t seconds = 1'000'000;
  std::chrono::steady_clock::time_point steady{};
  std::chrono::milliseconds paused{0};
  NewVersionClock clock{[this] { return seconds + std::chrono::duration_cast<std::chrono::seconds>(paused).count(); },
                        [this] { return steady + paused; },
                        [this](std::chrono::milliseconds pause) { paused += pause; }};
};

// What a name holds, for the fake names below.
struct Held {
  NewVersionNames::Found::Kind kind = NewVersionNames::Found::Kind::kNothing;
  std::int64_t modified = 0;
  NewVersionNames::Claim claim = NewVersionNames::Claim::kCannotTell;  // what its lock says
  bool changes = false;  // a live run's, rewritten between every two looks
};

class FakeNames final : public NewVersionNames {
 public:
  Held held[kNewVersionNames];
  int creates = 0;

  Made Create(int number) override {
    ++creates;
    if (held[number].kind != Found::Kind::kNothing) return Made::kTaken;
    held[number].kind = Found::Kind::kRegular;
    return Made::kMade;
  }
  Found Look(int number) override {
    Held& h = held[number];
    Found found;
    found.kind = h.kind;
    found.modified = h.modified;
    found.identity = std::to_string(number) + (h.changes ? "@" + std::to_string(++looks_) : "");
    found.what = "a directory";
    return found;
  }
  Claim ClaimByLock(int number, const Found&, std::int64_t) override {
    const Claim claim = held[number].claim;
    if (claim == Claim::kDead) held[number] = Held{};
    return claim;
  }
  bool Remove(int number, const Found&) override {
    held[number] = Held{};
    return true;
  }
  std::string Shown(int number) override { return ".F.NEW" + std::to_string(number); }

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
    int number;
    std::size_t kept;  // bytes of the name in the new version's
  };
  const Case bytes[] = {
      {"a short name", "WELCOME.ANS", 3, 11},
      {"the longest that fits whole", std::string(249, 'w'), 7, 249},
      {"one byte too long", std::string(250, 'w'), 0, 249},
      {"the longest name", std::string(255, 'w'), 0, 249},
      {"a 2-byte character across the cut", w248 + "\xC3\xA9", 0, 248},
      {"a 3-byte character across the cut", w248.substr(1) + "\xE2\x82\xAC", 0, 247},
      {"a 4-byte character across the cut", w248.substr(2) + "\xF0\x9F\x98\x80", 0, 246},
      {"a character that ends at the cut", w248.substr(1) + "\xC3\xA9x", 0, 249},
  };
  for (const Case& c : bytes) {
    const std::string name = NewVersionName(c.name, c.number, 255);
    EXPECT_EQ(name, "." + c.name.substr(0, c.kept) + ".NEW" + std::to_string(c.number)) << c.label;
    EXPECT_LE(name.size(), 255u) << c.label;
  }

  const std::wstring pair = L"\xD83D\xDE00";  // U+1F600 in UTF-16
  struct WideCase {
    const char* label;
    std::wstring name;
    std::size_t kept;  // UTF-16 units of the name in the new version's
  };
  const WideCase units[] = {
      {"the longest name", std::wstring(255, L'w'), 249},
      {"many units short of 255, though longer in UTF-8", std::wstring(200, L'\xE9'), 200},
      {"a surrogate pair across the cut", std::wstring(248, L'w') + pair, 248},
      {"a surrogate pair that ends at the cut", std::wstring(247, L'w') + pair + L"x", 249},
  };
  for (const WideCase& c : units) {
    const std::wstring name = NewVersionName(c.name, 5, 255);
    EXPECT_TRUE(name == L"." + c.name.substr(0, c.kept) + L".NEW5") << c.label;
    EXPECT_LE(name.size(), 255u) << c.label;
  }
}

TEST(NewVersionTest, TheAgeRuleTakesNeitherFreshNorNearFutureTimesForAKilledRunsButFarFutureOnes) {
  const std::int64_t now = 1'000'000;
  struct Row {
    std::int64_t modified;
    bool old;
  } rows[] = {
      {now, false},          {now - 119, false},     {now - 120, true},      {now - 86400, true},
      {now + 120, false},    {now + 121, true},      {now + 365 * 86400, true},
  };
  for (const Row& row : rows) EXPECT_EQ(OldByAge(row.modified, now), row.old) << "modified " << row.modified - now;
}

TEST(NewVersionTest, LeftOversAreReclaimedByTheirLockOrTheirAgeAndOtherFilesBlockAtOnce) {
  FakeClock clock;
  struct Row {
    const char* label;
    Held held;
    int number;            // the name taken, -1 for none
    const char* blockers;  // when none
  } rows[] = {
      // A regular file nobody holds is a killed run's, whatever its time (once it is more
      // than a few seconds old: below).
      {"unlocked, ten seconds old", {Kind::kRegular, clock.seconds - 10, Claim::kDead}, 0, ""},
      {"unlocked, a year ahead", {Kind::kRegular, clock.seconds + 365 * 86400, Claim::kDead}, 0, ""},
      // Where the lock cannot tell, the age rule does.
      {"no lock, old", {Kind::kRegular, clock.seconds - 600, Claim::kCannotTell}, 0, ""},
      {"no lock, far future", {Kind::kRegular, clock.seconds + 86400, Claim::kCannotTell}, 0, ""},
      // Not a regular file: never touched, and nothing to wait for.
      {"a directory", {Kind::kOther, 0, Claim::kCannotTell}, -1,
       ".F.NEW0 (a directory), .F.NEW1 (a directory), .F.NEW2 (a directory), .F.NEW3 (a directory), "
       ".F.NEW4 (a directory), .F.NEW5 (a directory), .F.NEW6 (a directory), .F.NEW7 (a directory)"},
  };
  for (const Row& row : rows) {
    FakeNames names;
    for (Held& h : names.held) h = row.held;
    clock.paused = {};
    const NewVersionMade made = CreateNewVersion(names, clock.clock);
    EXPECT_EQ(made.number, row.number) << row.label;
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
    for (Held& h : names.held) h = Held{Kind::kRegular, clock.seconds - 60, Claim::kLive};
    const NewVersionMade made = CreateNewVersion(names, clock.clock);
    EXPECT_EQ(made.number, -1);
    EXPECT_NE(made.blockers.find(".F.NEW7 (locked by a run)"), std::string::npos) << made.blockers;
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(clock.paused).count(), 2);
  }
  {
    // Young and written all the time where locks cannot tell: waited for up to 30 seconds.
    clock.paused = {};
    FakeNames names;
    for (Held& h : names.held) h = Held{Kind::kRegular, clock.seconds, Claim::kCannotTell, true};
    const NewVersionMade made = CreateNewVersion(names, clock.clock);
    EXPECT_EQ(made.number, -1);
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
  for (Held& h : names.held) h = Held{Kind::kRegular, clock.seconds, Claim::kDead};
  const NewVersionMade made = CreateNewVersion(names, clock.clock);
  EXPECT_EQ(made.number, 0);
  EXPECT_GE(clock.paused, std::chrono::seconds(4));
  EXPECT_LE(clock.paused, std::chrono::seconds(5));
  EXPECT_EQ(names.held[7].kind, Kind::kRegular) << "the others wait for a later run";
  // A time ahead of the clock is no reason to wait.
  clock.paused = {};
  FakeNames ahead;
  for (Held& h : ahead.held) h = Held{Kind::kRegular, clock.seconds + 3600, Claim::kDead};
  EXPECT_EQ(CreateNewVersion(ahead, clock.clock).number, 0);
  EXPECT_EQ(clock.paused.count(), 0);
}

TEST(NewVersionTest, AfterTheRenameOnlyKilledRunsLeftOversGo) {
  FakeClock clock;
  FakeNames names;
  names.held[0] = Held{Kind::kRegular, clock.seconds, Claim::kLive};        // a live run's
  names.held[1] = Held{Kind::kRegular, clock.seconds - 60, Claim::kDead};   // a killed run's
  names.held[2] = Held{Kind::kOther, 0, Claim::kCannotTell};                // a directory
  names.held[3] = Held{Kind::kRegular, clock.seconds - 600, Claim::kCannotTell};  // old, locks lie
  names.held[4] = Held{Kind::kRegular, clock.seconds - 5, Claim::kCannotTell};    // young, locks lie
  names.held[5] = Held{Kind::kRegular, clock.seconds - 600, Claim::kCannotTell};  // this run's own
  RemoveLeftOvers(names, 5, clock.clock);
  const Kind kinds[] = {Kind::kRegular, Kind::kNothing, Kind::kOther,   Kind::kNothing,
                        Kind::kRegular, Kind::kRegular, Kind::kNothing, Kind::kNothing};
  for (int i = 0; i < kNewVersionNames; ++i) EXPECT_EQ(names.held[i].kind, kinds[i]) << "name " << i;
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
    FileLock lock(fs);
    ASSERT_TRUE(lock.Acquire("L", std::chrono::seconds(1), Location{FileRole::kScreenList, FileOp::kWaitForLock}));
    DosTextFile list(fs, FileRole::kScreenList, "L");
    list.LockNewVersionsWith(lock);
    list.LetGoWith([&] { lock.LetGo(); });
    list.UseClock(clock.clock);
    list.NoteRewritesInPlace(&rewritten);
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
