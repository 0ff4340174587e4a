// The policy of new versions, written once above the hosts.
//
// A new version takes one of eight fixed names beside its file, so that whatever a killed
// run leaves is under a name the next run looks at. A file under such a name is a live
// run's only while that run holds its lock: where locks keep others out (a second lock on
// a file the run holds is refused), a file whose lock can be had belongs to no live run
// and is removed at once, whatever its time. Where they do not (locks refused, or granted
// to everyone), only the age rule is left: older than any run lasts, or dated further
// ahead than a live run's clock could be. A name that is not a regular file (a link, a
// directory, a pipe) was not made by a run and is never touched.
//
// A live run does not hold its new version's lock for its whole life: it closes the new
// version before the rename (some file systems refuse to rename a file that is open),
// and, where the rename is refused while it holds the file, it lets go of its locks and
// tries again for a while. So a file whose lock is free is left alone for a few seconds
// after it was last written; only then is it a killed run's. A time set to the past only
// takes that from a file, and a time ahead of the clock gives nothing, so whoever plants a
// file can block a name for a few seconds at most, unless they keep writing it.
//
// A run that finds every name taken waits only while what holds them changes or may
// soon be a killed run's: the new versions of live runs go within milliseconds. What
// stays as it is blocks for good, and the run says at once which files those are, so that
// the sysop can remove them.
//
// A rename is made while the run still holds the file's lock, so that no other run reads
// the old file between this run's reading and its rename. Some file systems (SMB shares)
// refuse to rename a file that is open, and this run's own handles count: only then does
// the run let go of what it holds and try again, and, when another program still holds
// the file open (a BBS node showing the welcome screen), it rewrites the file in place.
#include "support/new_version.h"


namespace {

// Well past the longest wait for the list's lock (30 seconds) and a copy's few seconds.
constexpr std::int64_t kLeftOverAgeSeconds = 120;
// A run that finds every name taken by what may be live runs' new versions waits for one
// to be freed, in these steps, while they change, and never longer than the lock's wait.
constexpr std::chrono::milliseconds kNamePause{5};
constexpr std::chrono::seconds kStuckAfter{2};
// Longer than a live run's new version can stay unlocked: from its close to its rename,
// or through the tries of a rename refused while the file is held open (kHeldOpenWait).
constexpr std::int64_t kUnlockedGraceSeconds = 5;
constexpr std::chrono::seconds kNameWait{30};
// A name freed between this run's create and its look is tried again, a few times.
constexpr int kTriesPerName = 3;

}  // namespace


bool OldByAge(std::int64_t modified, std::int64_t now) {
  return modified <= now - kLeftOverAgeSeconds || modified > now + kLeftOverAgeSeconds;
}

bool WrittenMomentsAgo(std::int64_t modified, std::int64_t now) {
  // A second ahead for a clock read between two ticks of the file system's.
  return modified > now - kUnlockedGraceSeconds && modified <= now + 1;
}

namespace {

// kSoon: may be a live run's that let go of its lock, and is a killed run's otherwise
// within seconds.
enum class Fate { kFreed, kLive, kSoon, kNotOurs };

// What becomes of what holds the name `number`: freed when it was a killed run's (or
// went meanwhile); otherwise it holds the name, and `blocker` says what it is.
Fate Reclaim(NewVersionNames& names, int number, Clock& clock, std::string* blocker,
             std::string* identity) {
  const NewVersionNames::Found found = names.Look(number);
  switch (found.kind) {
    case NewVersionNames::Found::Kind::kNothing:
      return Fate::kFreed;
    case NewVersionNames::Found::Kind::kOther:
      *blocker = names.Shown(number) + " (" + found.what + ")";
      return Fate::kNotOurs;
    case NewVersionNames::Found::Kind::kRegular:
      break;
  }
  if (WrittenMomentsAgo(found.modified, clock.SecondsNow())) {
    *blocker = names.Shown(number) + " (written moments ago)";
    return Fate::kSoon;
  }
  switch (names.ClaimByLock(number, found, clock.SecondsNow())) {
    case NewVersionNames::Claim::kDead:
      return Fate::kFreed;
    case NewVersionNames::Claim::kLive:
      *blocker = names.Shown(number) + " (locked by a run)";
      *identity = found.identity;
      return Fate::kLive;
    case NewVersionNames::Claim::kCannotTell:
      break;
  }
  if (OldByAge(found.modified, clock.SecondsNow())) {
    if (names.Remove(number, found)) return Fate::kFreed;
    *blocker = names.Shown(number) + " (a left-over that cannot be removed)";
    return Fate::kNotOurs;
  }
  *blocker = names.Shown(number) + " (changed less than two minutes ago)";
  *identity = found.identity;
  return Fate::kLive;
}

}  // namespace

NewVersionMade CreateNewVersion(NewVersionNames& names, Clock& clock) {
  const auto start = clock.SteadyNow();
  auto last_change = start;
  std::string last_identities;
  for (;;) {
    std::string blockers, identities;
    bool live = false, soon = false;
    for (int number = 0; number < kNewVersionNames; ++number) {
      for (int attempt = 0; attempt < kTriesPerName; ++attempt) {
        const NewVersionNames::Made made = names.Create(number);
        if (made == NewVersionNames::Made::kMade) return NewVersionMade{number, false, ""};
        if (made == NewVersionNames::Made::kFailed) return NewVersionMade{-1, true, ""};
        std::string blocker, identity;
        const Fate fate = Reclaim(names, number, clock, &blocker, &identity);
        if (fate == Fate::kFreed && attempt + 1 < kTriesPerName) continue;
        if (fate == Fate::kFreed) blocker = names.Shown(number) + " (taken again at once, each time)";
        live = live || fate != Fate::kNotOurs;
        soon = soon || fate == Fate::kSoon;
        blockers += (blockers.empty() ? "" : ", ") + blocker;
        identities += identity + "/";
        break;
      }
    }
    const auto now = clock.SteadyNow();
    if (identities != last_identities) {
      last_identities = identities;
      last_change = now;
    }
    if (!live || (!soon && now - last_change >= kStuckAfter) || now - start >= kNameWait) {
      return NewVersionMade{-1, false, blockers};
    }
    clock.Pause(kNamePause);
  }
}

void RemoveLeftOvers(NewVersionNames& names, int own, Clock& clock) {
  for (int number = 0; number < kNewVersionNames; ++number) {
    if (number == own) continue;
    std::string blocker, identity;
    Reclaim(names, number, clock, &blocker, &identity);
  }
}

IoStatus PutNewVersionInPlace(FileSystem& fs, FileSystem::Replacement* replacement, const std::string& shown,
                              const std::function<void()>& let_go, Clock& clock) {
  IoStatus status = fs.CommitReplacement(replacement);
  if (status.ok() || !replacement->held_open) return status;
  // Refused because a file is open: first what this run holds itself.
  if (let_go) let_go();
  const auto give_up = clock.SteadyNow() + kHeldOpenWait;
  for (;;) {
    status = fs.CommitReplacement(replacement);
    if (status.ok() || !replacement->held_open) return status;
    if (clock.SteadyNow() >= give_up) break;
    clock.Pause(kHeldOpenPause);
  }
  // Another program has it open: a reader sees the change at once, as it always did when
  // the welcome screen was written in place.
  status = fs.RewriteInPlace(replacement);
  if (status.ok()) {
    fs.Notice("'" + shown + "' is held open by another program and cannot be replaced; it was rewritten in place");
  }
  return status;
}
