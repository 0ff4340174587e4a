// The policy of new versions, the same on every host. Where the file system creates a
// file exclusively for every client, a new version takes one of eight fixed names beside
// its file, which the next run looks at for a killed run's left-overs; where it may not (a
// FUSE client of a share: two machines can both "create" one name), a name of its run's
// own, and the next run reads the directory for them. Where locks keep others out, such a
// file is a live run's only while its lock is held, elsewhere by the age rule; and for a
// few seconds after its last write either way, since a live run lets go of its lock around
// its rename (a planted file blocks a name no longer, unless it is kept written). The
// rename is made holding the file's lock, so that no other run reads the old file in
// between; where the file system refuses to rename an open file (an SMB share), the run
// lets go and tries again, then rewrites the file in place if another program still holds it.
#include "support/new_version.h"

#include <algorithm>
#include <random>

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
// The fixed names' tags.
constexpr int kFixedNames = 8;
// A run's own names tried before it gives up: a second try is already a chance of one in
// four thousand million, or a directory where every name is taken.
constexpr int kTagTries = 4;

}  // namespace

namespace {

// Whether `unit` continues a character begun before it: a UTF-8 continuation byte, or
// the second half of a UTF-16 surrogate pair. (Bytes that are not UTF-8 may be cut a few
// bytes shorter than they must; the name still fits.)
bool ContinuesACharacter(char unit) { return (static_cast<unsigned char>(unit) & 0xC0) == 0x80; }
bool ContinuesACharacter(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

template <typename Char>
std::basic_string<Char> NameOfNewVersion(std::basic_string_view<Char> name, std::string_view tag, std::size_t longest) {
  std::basic_string<Char> suffix;
  for (const char c : ".NEW" + std::string(tag)) suffix += static_cast<Char>(c);
  const std::size_t decoration = 1 + suffix.size();  // the leading dot too
  std::size_t kept = name.size();
  if (kept + decoration > longest) {
    kept = longest > decoration ? longest - decoration : 0;
    while (kept > 0 && ContinuesACharacter(name[kept])) --kept;
  }
  std::basic_string<Char> result(1, static_cast<Char>('.'));
  result.append(name.substr(0, kept));
  result += suffix;
  return result;
}

constexpr std::size_t kTagDigits = 8;

bool TagDigit(int unit) { return (unit >= '0' && unit <= '9') || (unit >= 'A' && unit <= 'F'); }

template <typename Char>
bool IsNameOfNewVersion(std::basic_string_view<Char> name, std::basic_string_view<Char> entry, std::size_t longest) {
  // A run's tag (8 digits), or a fixed name's (one digit, 0 to 7).
  std::string tag;
  if (entry.size() > kTagDigits) {
    for (const Char unit : entry.substr(entry.size() - kTagDigits)) {
      if (!TagDigit(static_cast<int>(unit))) {
        tag.clear();
        break;
      }
      tag += static_cast<char>(unit);
    }
  }
  if (tag.empty() && !entry.empty() && entry.back() >= '0' && entry.back() <= '7') {
    tag = std::string(1, static_cast<char>(entry.back()));
  }
  return !tag.empty() && NameOfNewVersion(name, tag, longest) == entry;
}

}  // namespace

std::string NewVersionName(std::string_view name, std::string_view tag, std::size_t longest) {
  return NameOfNewVersion(name, tag, longest);
}

std::wstring NewVersionName(std::wstring_view name, std::string_view tag, std::size_t longest) {
  return NameOfNewVersion(name, tag, longest);
}

bool IsNewVersionName(std::string_view name, std::string_view entry, std::size_t longest) {
  return IsNameOfNewVersion(name, entry, longest);
}

bool IsNewVersionName(std::wstring_view name, std::wstring_view entry, std::size_t longest) {
  return IsNameOfNewVersion(name, entry, longest);
}

std::string RunTag(std::uint32_t random) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string tag(kTagDigits, '0');
  for (std::size_t i = 0; i < kTagDigits; ++i) tag[kTagDigits - 1 - i] = kDigits[(random >> (4 * i)) & 0xF];
  return tag;
}

std::uint32_t RandomForTag() {
  std::random_device device;
  return device();
}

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

// What becomes of what holds `name`: freed when it was a killed run's (or went
// meanwhile); otherwise it holds the name, and `blocker` says what it is.
Fate Reclaim(NewVersionNames& names, const std::string& name, Clock& clock, std::string* blocker,
             std::string* identity) {
  const NewVersionNames::Found found = names.Look(name);
  switch (found.kind) {
    case NewVersionNames::Found::Kind::kNothing: return Fate::kFreed;
    case NewVersionNames::Found::Kind::kOther: *blocker = name + " (" + found.what + ")"; return Fate::kNotOurs;
    case NewVersionNames::Found::Kind::kRegular: break;
  }
  if (WrittenMomentsAgo(found.modified, clock.SecondsNow())) {
    *blocker = name + " (written moments ago)";
    return Fate::kSoon;
  }
  switch (names.ClaimByLock(name, found, clock.SecondsNow())) {
    case NewVersionNames::Claim::kDead: return Fate::kFreed;
    case NewVersionNames::Claim::kLive:
      *blocker = name + " (locked by a run)";
      *identity = found.identity;
      return Fate::kLive;
    case NewVersionNames::Claim::kCannotTell: break;
  }
  if (OldByAge(found.modified, clock.SecondsNow())) {
    if (names.Remove(name, found)) return Fate::kFreed;
    *blocker = name + " (a left-over that cannot be removed)";
    return Fate::kNotOurs;
  }
  *blocker = name + " (changed less than two minutes ago)";
  *identity = found.identity;
  return Fate::kLive;
}

// Where no client can create a name another holds: the first of the fixed names that is
// free, or that a killed run's left-over holds.
NewVersionMade CreateUnderAFixedName(NewVersionNames& names, Clock& clock) {
  const auto start = clock.SteadyNow();
  auto last_change = start;
  std::string last_identities;
  for (;;) {
    std::string blockers, identities;
    bool live = false, soon = false;
    for (int number = 0; number < kFixedNames; ++number) {
      const std::string name = names.NameWith(std::to_string(number));
      for (int attempt = 0; attempt < kTriesPerName; ++attempt) {
        const NewVersionNames::Made made = names.Create(name);
        if (made == NewVersionNames::Made::kMade) return NewVersionMade{name, false, ""};
        if (made == NewVersionNames::Made::kFailed) return NewVersionMade{"", true, ""};
        std::string blocker, identity;
        const Fate fate = Reclaim(names, name, clock, &blocker, &identity);
        if (fate == Fate::kFreed && attempt + 1 < kTriesPerName) continue;
        if (fate == Fate::kFreed) blocker = name + " (taken again at once, each time)";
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
      return NewVersionMade{"", false, blockers};
    }
    clock.Pause(kNamePause);
  }
}

// Elsewhere: a name of this run's own. One that is taken (by chance, or by a file planted
// there) is left alone, and another tried.
NewVersionMade CreateUnderARunsOwnName(NewVersionNames& names, const std::function<std::uint32_t()>& random) {
  std::string tried;
  for (int attempt = 0; attempt < kTagTries; ++attempt) {
    const std::string name = names.NameWith(RunTag(random()));
    const NewVersionNames::Made made = names.Create(name);
    if (made == NewVersionNames::Made::kMade) return NewVersionMade{name, false, ""};
    if (made == NewVersionNames::Made::kFailed) return NewVersionMade{"", true, ""};
    tried += (tried.empty() ? "" : ", ") + name + " (taken)";
  }
  return NewVersionMade{"", false, tried};
}

}  // namespace

NewVersionMade CreateNewVersion(NewVersionNames& names, Clock& clock, const std::function<std::uint32_t()>& random) {
  return names.CreatesExclusively() ? CreateUnderAFixedName(names, clock) : CreateUnderARunsOwnName(names, random);
}

void RemoveLeftOvers(NewVersionNames& names, const std::string& own, Clock& clock) {
  std::vector<std::string> beside;
  if (names.CreatesExclusively()) {
    // A glance at a small directory costs less than a look at each name.
    const std::optional<std::vector<std::string>> seen = names.BesideAtAGlance();
    for (int number = 0; number < kFixedNames; ++number) {
      std::string name = names.NameWith(std::to_string(number));
      if (!seen || std::find(seen->begin(), seen->end(), name) != seen->end()) beside.push_back(std::move(name));
    }
  } else {
    beside = names.Beside();
  }
  for (const std::string& name : beside) {
    if (name == own) continue;
    std::string blocker, identity;
    Reclaim(names, name, clock, &blocker, &identity);
  }
}

IoStatus CreateReplacementOf(FileSystem& fs, const std::string& name, FileSystem::Replacement* replacement) {
  const IoStatus status = fs.CreateReplacement(name, replacement);
  if (status.ok() || !replacement->directory_refused) return status;
  *replacement = FileSystem::Replacement{};
  replacement->in_place = true;
  return fs.CreateReplacement(name, replacement);
}

IoStatus PutNewVersionInPlace(FileSystem& fs, FileSystem::Replacement* replacement, const std::function<void()>& let_go,
                              Clock& clock) {
  IoStatus status = fs.CommitReplacement(replacement);
  if (status.ok() || !replacement->held_open) return status;
  // Refused because a file is open: first what this run holds itself, where its own
  // handles can be what refuses it. Where they cannot, the lock stays held meanwhile, so
  // that no other run reads the list before it has its new version.
  if (let_go && !replacement->renames_over_open_files && !replacement->own_handles_closed) let_go();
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
  replacement->rewritten_in_place = status.ok();
  return status;
}
