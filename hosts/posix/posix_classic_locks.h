#ifndef KESTRAVO_HOSTS_POSIX_POSIX_CLASSIC_LOCKS_H_
#define KESTRAVO_HOSTS_POSIX_POSIX_CLASSIC_LOCKS_H_

#include <sys/types.h>

#include <map>
#include <utility>
#include <vector>

/// The bookkeeping that classic POSIX record locks need (the portable build's, without
/// locks of the open file). Such a lock belongs to the process, and closing any of its
/// descriptors of the file lets it go: while a lock is held, a descriptor of the locked
/// file that does not hold the lock itself is kept open instead of closed, and such kept
/// descriptors are closed with the last one that holds the lock.
class ClassicLocks {
 public:
  /// `handle` now holds a lock on its file.
  void Locked(int handle);
  /// Called before `handle` is closed: true when it is kept open for a lock instead (the
  /// caller then does not close it). When `handle` is the last holder of its file's
  /// lock, the descriptors kept for it are closed here, and `handle` is the caller's to
  /// close.
  bool Keep(int handle);

 private:
  using File = std::pair<dev_t, ino_t>;
  bool Held(const File& file) const;

  std::map<int, File> holders_;
  std::vector<std::pair<int, File>> kept_open_;
};

#endif  // KESTRAVO_HOSTS_POSIX_POSIX_CLASSIC_LOCKS_H_
