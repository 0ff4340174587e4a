#ifndef KESTRAVO_SUPPORT_NEW_VERSION_H_
#define KESTRAVO_SUPPORT_NEW_VERSION_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "support/clock.h"
#include "support/file_system.h"

// How a file is replaced by a new version beside it, the same on every host: the few
// names a new version may take, when a file found under one of them may go, how long a
// run waits for a name, and what is done when the rename is refused because the file is
// held open. Each host gives only the primitives below.

/// The names a new version of one file may take in one directory, as the host reaches
/// them. Number runs from 0 to kNewVersionNames - 1.
class NewVersionNames {
 public:
  virtual ~NewVersionNames() = default;

  /// Creates the new version under name `number`, exclusively, and locks it where the
  /// file system has locks, so that no later run takes it for a killed run's; keeps it
  /// when it is made. kTaken: something has that name.
  enum class Made { kMade, kTaken, kFailed };
  virtual Made Create(int number) = 0;

  /// What is under name `number`, looked at without following a link.
  struct Found {
    enum class Kind { kNothing, kRegular, kOther } kind = Kind::kNothing;
    std::int64_t modified = 0;  // seconds since 1970, for a regular file
    std::string identity;       // which file it is and how big: changes when it is rewritten
    const char* what = "";      // for a file that is not a regular file: "a directory", ...
  };
  virtual Found Look(int number) = 0;

  /// Asks the lock whether a live run holds the regular file `found` under name
  /// `number`: kDead when its lock could be had and a second lock on it was then
  /// refused (so locks keep others out here, and nobody holds this one), and the host
  /// has then removed that very file; kLive when another holder has its lock; kCannotTell
  /// where locks refuse, lie or are not had on such files (then the age rule decides).
  /// `now` (seconds since 1970): a file found written moments ago once it is open (a
  /// client's cache of file times may be a second behind) is not taken.
  enum class Claim { kDead, kLive, kCannotTell };
  virtual Claim ClaimByLock(int number, const Found& found, std::int64_t now) = 0;

  /// Removes the file under name `number` if it is still the regular file `found`.
  virtual bool Remove(int number, const Found& found) = 0;

  /// The name `number`, as a message shows it.
  virtual std::string Shown(int number) = 0;
};

inline constexpr int kNewVersionNames = 8;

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
  int number = -1;       // the name taken, -1 when none
  bool failed = false;   // Create failed for another reason than a taken name
  std::string blockers;  // when no name could be had: which files hold them, for the message
};

/// Takes the first name that is free, or that a killed run's left-over holds (it is
/// removed). A name that is not a regular file is never touched. When every name is
/// taken, it waits for live runs' new versions to go, but only while they change or were
/// written moments ago; when nothing that holds a name can be a live run's, or they stop
/// changing, it gives up at once and says which files hold them.
NewVersionMade CreateNewVersion(NewVersionNames& names, Clock& clock);

/// After a new version took the file's place: removes the killed runs' left-overs under
/// the other names, so that every name a killed run can leave is looked at by the next
/// run. `own` is the name this run took.
void RemoveLeftOvers(NewVersionNames& names, int own, Clock& clock);

/// Puts the closed new version of `replacement` in the file's place. A rename refused
/// because a file is held open is tried again once `let_go` has released what this run
/// holds of the file (it may be null), then for a short time while another program holds
/// it open; after that the file is rewritten in place with the new version's bytes, and
/// `shown` (the file's name) is named in a notice. On a failure the new version is left
/// for EndReplacement to remove.
IoStatus PutNewVersionInPlace(FileSystem& fs, FileSystem::Replacement* replacement, const std::string& shown,
                              const std::function<void()>& let_go, Clock& clock);

#endif  // KESTRAVO_SUPPORT_NEW_VERSION_H_
