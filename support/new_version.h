#ifndef KESTRAVO_SUPPORT_NEW_VERSION_H_
#define KESTRAVO_SUPPORT_NEW_VERSION_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/clock.h"
#include "support/file_system.h"

// How a file is replaced by a new version beside it, the same on every host: the few
// names a new version may take, when a file found under one of them may go, how long a
// run waits for a name, and what is done when the rename is refused because the file is
// held open. Each host gives only the primitives below.

/// The names a new version of one file may take in one directory, as the host reaches
/// them. A name is the new version's file name in that directory, as a message shows it.
class NewVersionNames {
 public:
  virtual ~NewVersionNames() = default;

  /// Whether the file system creates a file exclusively for every client that reaches
  /// it: then new versions take the eight fixed names, and otherwise names of their runs'
  /// own, which the next run finds by reading the directory (Beside).
  virtual bool CreatesExclusively() = 0;

  /// The name with the tag `tag` (NewVersionName, cut to the directory's longest name).
  virtual std::string NameWith(std::string_view tag) = 0;

  /// Creates the new version under `name`, exclusively, and locks it where the file
  /// system has locks, so that no later run takes it for a killed run's; keeps it when it
  /// is made. kTaken: something has that name.
  enum class Made { kMade, kTaken, kFailed };
  virtual Made Create(const std::string& name) = 0;

  /// The names in the directory that are new-version names of the file
  /// (IsNewVersionName), from one reading of it, at most kMostLeftOversLooked of them.
  virtual std::vector<std::string> Beside() = 0;

  /// Where new versions take the fixed names: the new-version names in the directory
  /// when a glance (one short reading) shows all of it, so that only those of the fixed
  /// names are looked at; nothing when the directory is too big for a glance, or the
  /// host cannot read it so (then every fixed name is looked at).
  virtual std::optional<std::vector<std::string>> BesideAtAGlance() { return std::nullopt; }

  /// What is under `name`, looked at without following a link.
  struct Found {
    enum class Kind { kNothing, kRegular, kOther } kind = Kind::kNothing;
    std::int64_t modified = 0;  // seconds since 1970, for a regular file
    std::string identity;       // which file it is and how big: changes when it is rewritten
    const char* what = "";      // for a file that is not a regular file: "a directory", ...
  };
  virtual Found Look(const std::string& name) = 0;

  /// Asks the lock whether a live run holds the regular file `found` under `name`:
  /// kDead when its lock could be had and a second lock on it was then refused (so locks
  /// keep others out here, and nobody holds this one), and the host has then removed that
  /// very file; kLive when another holder has its lock; kCannotTell where locks refuse,
  /// lie or are not had on such files (then the age rule decides). `now` (seconds since
  /// 1970): a file found written moments ago once it is open (a client's cache of file
  /// times may be a second behind) is not taken.
  enum class Claim { kDead, kLive, kCannotTell };
  virtual Claim ClaimByLock(const std::string& name, const Found& found, std::int64_t now) = 0;

  /// Removes the file under `name` if it is still the regular file `found`.
  virtual bool Remove(const std::string& name, const Found& found) = 0;
};

/// A directory read for left-overs gives at most this many: more are removed a few runs
/// at a time.
inline constexpr std::size_t kMostLeftOversLooked = 256;

/// The name ".NAME.NEWtag" that the new version with the tag `tag` of the file `name`
/// takes beside it, never longer than `longest`, the longest name the directory takes:
/// where the whole would be longer, NAME is cut short, never inside a character. The
/// units are the host's: bytes of UTF-8 (POSIX's NAME_MAX) or UTF-16 units (Windows'
/// 255). A run's tag is its own (RunTag); the one-digit tags 0 to 7 make the eight fixed
/// names, which runs take where the file system creates a file exclusively.
std::string NewVersionName(std::string_view name, std::string_view tag, std::size_t longest);
std::wstring NewVersionName(std::wstring_view name, std::string_view tag, std::size_t longest);

/// Whether `entry`, a name in the directory of the file `name`, is one a new version of
/// that file takes: NewVersionName with a run's tag or a fixed name's.
bool IsNewVersionName(std::string_view name, std::string_view entry, std::size_t longest);
bool IsNewVersionName(std::wstring_view name, std::wstring_view entry, std::size_t longest);

/// A tag of 8 hexadecimal digits from `random`: a run's own, so that two runs (on two
/// machines, whose client may not create a file exclusively) never write one file.
std::string RunTag(std::uint32_t random);

/// A random number for RunTag.
std::uint32_t RandomForTag();

/// How long a rename over a file that another program holds open is tried before the file
/// is rewritten in place, and the pause between tries: a BBS reads a screen in
/// milliseconds. A host that waits for such a file to be let go waits as long.
inline constexpr std::chrono::milliseconds kHeldOpenWait{1000};
inline constexpr std::chrono::milliseconds kHeldOpenPause{20};

/// Whether a regular file under a new-version name, last changed at `modified`, is a
/// killed run's by its age alone (where the lock cannot tell): older than any run
/// lasts, or dated further ahead than any clock of a live run could be.
bool OldByAge(std::int64_t modified, std::int64_t now);

/// Whether a regular file under a new-version name last written at `modified` may be a
/// live run's that is not locked at the moment: written seconds ago.
bool WrittenMomentsAgo(std::int64_t modified, std::int64_t now);

/// The outcome of CreateNewVersion.
struct NewVersionMade {
  std::string name;      // the name taken, empty when none
  bool failed = false;   // Create failed for another reason than a taken name
  std::string blockers;  // when no name could be had: which files hold them, for the message
};

/// Creates the new version. Where the file system creates exclusively: under the first
/// fixed name that is free, or that a killed run's left-over holds (it is removed); a name
/// that is not a regular file is never touched; when every name is taken, it waits for
/// live runs' new versions to go, but only while they change or were written moments
/// ago, and when nothing that holds a name can be a live run's, or they stop changing, it
/// gives up at once and says which files hold them. Elsewhere: under a name of this
/// run's own (a fresh tag from `random` each try); a name that is taken is left alone.
NewVersionMade CreateNewVersion(NewVersionNames& names, Clock& clock,
                                const std::function<std::uint32_t()>& random = RandomForTag);

/// After a new version took the file's place: removes the killed runs' left-overs beside
/// it, under the fixed names (those a glance at the directory shows, or every one) or
/// (where runs take names of their own) every new-version name the directory holds, so
/// that whatever a killed run leaves goes with the next run.
/// `own` is the name this run took. A file written moments ago may be a live run's on
/// another machine, whose lock does not reach here: it is left for a later run.
void RemoveLeftOvers(NewVersionNames& names, const std::string& own, Clock& clock);

/// Prepares the rewrite of `name` (FileSystem::CreateReplacement): a new version beside
/// it, or the file itself in place where its directory takes no new version from this
/// process (a directory the sysop made read-only, one of another user's that the file
/// may still be written in).
IoStatus CreateReplacementOf(FileSystem& fs, const std::string& name, FileSystem::Replacement* replacement);

/// Puts the closed new version of `replacement` in the file's place. A rename refused
/// because a file is held open is tried again once `let_go` has released what this run
/// holds of the file (it may be null; never where renames over open files are not
/// refused, which a file mounted over the name refuses all the same), then for a short
/// time while another program holds it open; after that the file is rewritten in place with the new version's bytes,
/// and `rewritten_in_place` says so, for the run to tell the sysop. On a failure the new version is left for
/// EndReplacement to remove.
IoStatus PutNewVersionInPlace(FileSystem& fs, FileSystem::Replacement* replacement, const std::function<void()>& let_go,
                              Clock& clock);

#endif  // KESTRAVO_SUPPORT_NEW_VERSION_H_
