// Classic record locks are the process's, not a descriptor's: see posix_classic_locks.h.
#include "hosts/posix/posix_classic_locks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

bool ClassicLocks::Held(const File& file) const {
  return std::any_of(holders_.begin(), holders_.end(), [&](const auto& holder) { return holder.second == file; });
}

void ClassicLocks::Locked(int handle) {
  struct stat st;
  // Device and inode identify the file, so descriptors opened through different names still match.
  // When fstat fails, nothing is recorded.
  if (fstat(handle, &st) == 0) holders_[handle] = {st.st_dev, st.st_ino};
}

// With 5 locked and 7 open on the same file, Keep(7) holds 7 back and returns true; Keep(5) then
// closes 7 and returns false.
bool ClassicLocks::Keep(int handle) {
  if (holders_.empty()) return false;
  if (const auto holder = holders_.find(handle); holder != holders_.end()) {
    const File file = holder->second;
    // Erased before Held is asked, or this handle would count as a remaining holder and the kept
    // descriptors would stay open.
    holders_.erase(holder);
    if (!Held(file)) {
      for (auto kept = kept_open_.begin(); kept != kept_open_.end();) {
        if (kept->second == file) {
          close(kept->first);
          kept = kept_open_.erase(kept);
        } else {
          ++kept;
        }
      }
    }
    return false;
  }
  struct stat st;
  if (fstat(handle, &st) != 0) return false;
  const File file{st.st_dev, st.st_ino};
  if (!Held(file)) return false;
  kept_open_.emplace_back(handle, file);
  return true;
}
