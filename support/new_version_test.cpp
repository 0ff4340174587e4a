#include "support/new_version.h"

#include <chrono>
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
    const NewVersionMade made = CreateNewVersion(names, clock);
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
    const NewVersionMade made = CreateNewVersion(names, clock);
    EXPECT_EQ(made.number, -1);
    EXPECT_NE(made.blockers.find(".F.NEW7 (locked by a run)"), std::string::npos) << made.blockers;
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(clock.paused).count(), 2);
  }
  {
    // Young and written all the time where locks cannot tell: waited for up to 30 seconds.
    clock.paused = {};
    FakeNames names;
    for (Held& h : names.held) h = Held{Kind::kRegular, clock.seconds, Claim::kCannotTell, true};
    const NewVersionMade made = CreateNewVersion(names, clock);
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
  const NewVersionMade made = CreateNewVersion(names, clock);
  EXPECT_EQ(made.number, 0);
  EXPECT_GE(clock.paused, std::chrono::seconds(4));
  EXPECT_LE(clock.paused, std::chrono::seconds(5));
  EXPECT_EQ(names.held[7].kind, Kind::kRegular) << "the others wait for a later run";
  // A time ahead of the clock is no reason to wait.
  clock.paused = {};
  FakeNames ahead;
  for (Held& h : ahead.held) h = Held{Kind::kRegular, clock.seconds + 3600, Claim::kDead};
  EXPECT_EQ(CreateNewVersion(ahead, clock).number, 0);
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
  RemoveLeftOvers(names, 5, clock);
  const Kind kinds[] = {Kind::kRegular, Kind::kNothing, Kind::kOther,   Kind::kNothing,
                        Kind::kRegular, Kind::kRegular, Kind::kNothing, Kind::kNothing};
  for (int i = 0; i < kNewVersionNames; ++i) EXPECT_EQ(names.held[i].kind, kinds[i]) << "name " << i;
}

// The list's replacement as a run makes it while holding the list's lock, on a file
// system that refuses to rename a file this process has open (an SMB share).
struct HeldOpenSetup {
  FakeFileSystem fs;
  FakeClock clock;
  void Replace(int held_by_others) {
    fs.files["L"] = "old";
    fs.renames_refused_while_open = true;
    fs.renames_held_open = held_by_others;
    FileLock lock(fs, clock);
    ASSERT_TRUE(lock.Acquire("L", std::chrono::seconds(1), Location{FileRole::kScreenList, FileOp::kWaitForLock}));
    DosTextFile list(fs, FileRole::kScreenList, "L");
    list.LockNewVersionsWith(lock);
    list.LetGoWith([&] { lock.LetGo(); });
    list.UseClock(clock);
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
  EXPECT_EQ(setup.clock.paused.count(), 0);
  EXPECT_EQ(setup.fs.OpenHandles(), 0u);
}

TEST(NewVersionTest, AFileAnotherProgramKeepsOpenIsRewrittenInPlaceAfterASecond) {
  HeldOpenSetup setup;
  setup.Replace(1000);
  EXPECT_EQ(setup.fs.files["L"], "new");
  EXPECT_EQ(setup.fs.rewritten_in_place, std::vector<std::string>{"L"});
  EXPECT_EQ(setup.clock.paused, std::chrono::milliseconds(1000));
  EXPECT_EQ(setup.fs.notices,
            std::vector<std::string>{"'L' is held open by another program and cannot be replaced; it was rewritten in place"});
}

TEST(NewVersionTest, AFileAnotherProgramLetsGoOfSoonIsRenamedAfterAll) {
  HeldOpenSetup setup;
  setup.Replace(5);
  EXPECT_EQ(setup.fs.files["L"], "new");
  EXPECT_TRUE(setup.fs.rewritten_in_place.empty());
  EXPECT_EQ(setup.clock.paused, std::chrono::milliseconds(4 * 20));
}

}  // namespace
