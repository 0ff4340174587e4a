// The host side of the file layer: the only code that calls the operating system for
// files. Each failed call becomes an IoStatus at once: its DOS code and the errno behind it.
//
// A file that is written is reached by one walk of its path, a directory at a time, each
// opened without following a link (a link is read and followed by the walk itself, so
// that the rule for runs as root sees it). The directory the walk ends in is kept for the
// rest of the run, and the file's new version is created, renamed and removed relative
// to it: whatever another user renames meanwhile, the run works in the directory it
// checked, and a rename never follows a link.
//
// Files are opened with O_NONBLOCK and switched back to blocking right away, so that a
// name that turns out to be a pipe or a device cannot hang the run on the open itself.
//
// Built with KESTRAVO_LINUX_EXTENSIONS, the layer uses open-file-description locks,
// O_PATH directory handles and setfsuid; without, the POSIX calls that every Unix has.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#if KESTRAVO_LINUX_EXTENSIONS
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "hosts/posix/posix_classic_locks.h"
#include "hosts/posix/posix_error.h"
#include "support/clock.h"
#include "support/file_system.h"
#include "support/mode_files.h"
#include "support/new_version.h"
#include "support/path_form.h"
#include "support/user_rights.h"

namespace {

// A name is its exact bytes: one that holds a NUL cannot name any file, and must not be
// cut short to the bytes before it.
bool Representable(const std::string& name) { return name.find('\0') == std::string::npos; }

std::string DirectoryOf(const std::string& path) { return DirectoryPart(path, PathForm::kPosix); }

// ENOENT says "no such file" for the file itself and for any directory on its way; DOS
// tells the two apart, so the directory part of the name is looked at. A name without a
// directory part is in the current directory, which is there.
bool DirectoryExists(const std::string& path) {
  if (path.find('/') == std::string::npos) return true;
  struct stat st;
  return stat(DirectoryOf(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

IoStatus HostError(int err, IoKind kind, const std::string& path = ".") {
  const bool directory_exists = err != ENOENT || DirectoryExists(path);
  return IoStatus{DosCodeFromErrno(err, kind, directory_exists), err};
}

constexpr IoStatus kOk{};

const IoStatus kUnrepresentable{DosCode::kFileNotFound, ENOENT};

// Writes all `size` bytes to `fd`; 0, or the errno (ENOSPC where nothing more is taken).
int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int Blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return errno;
  return 0;
}

// Opens `name` relative to `dir` with `flags`; a directory is refused when
// `refuse_directory`, and a file that is not a regular file is made blocking again once
// it is open.
int OpenAt(int dir, const std::string& name, int flags, bool refuse_directory, int* handle,
           struct stat* opened = nullptr) {
  const int fd = openat(dir, name.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return errno;
  struct stat local;
  struct stat& st = opened != nullptr ? *opened : local;
  int err = fstat(fd, &st) != 0 ? errno : 0;
  if (err == 0 && refuse_directory && S_ISDIR(st.st_mode)) err = EISDIR;
  if (err == 0 && !S_ISREG(st.st_mode)) err = Blocking(fd);  // regular files never block
  if (err != 0) {
    close(fd);
    return err;
  }
  *handle = fd;
  return 0;
}

// Directories on the way are opened only to be passed through: on Linux without the
// right to read them, as the kernel's own walk needs none.
#if KESTRAVO_LINUX_EXTENSIONS
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int kDirectoryFlags = O_SEARCH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

// Reads the link `name` in `dir` and its owner, both of the same link even when the name
// is given to another file meanwhile. Returns 0, EINVAL when `name` is no link, or the
// errno.
int ReadLink(int dir, const std::string& name, std::string* target, uid_t* owner) {
  std::string buffer(PATH_MAX + 1, '\0');
#if KESTRAVO_LINUX_EXTENSIONS
  // The link itself, opened: its owner and its text are then read from one file.
  const int fd = openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  int err = fstat(fd, &st) != 0 ? errno : !S_ISLNK(st.st_mode) ? EINVAL : 0;
  const ssize_t n = err == 0 ? readlinkat(fd, "", buffer.data(), buffer.size()) : -1;
  if (err == 0 && n < 0) err = errno;
  close(fd);
  if (err != 0) return err;
#else
  // Looked at before and after it is read: the same link both times, or it changed.
  struct stat st, again;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISLNK(st.st_mode)) return EINVAL;
  const ssize_t n = readlinkat(dir, name.c_str(), buffer.data(), buffer.size());
  if (n < 0) return errno;
  if (fstatat(dir, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (again.st_ino != st.st_ino || again.st_dev != st.st_dev) return ELOOP;  // changed meanwhile
#endif
  if (static_cast<std::size_t>(n) >= buffer.size()) return ENAMETOOLONG;
  buffer.resize(static_cast<std::size_t>(n));
  *target = std::move(buffer);
  *owner = st.st_uid;
  return 0;
}

// Where a file is: the directory that holds it, open, and its name there, reached by one
// walk with every link on the way followed by hand.
struct Place {
  int dir = AT_FDCWD;  // AT_FDCWD for the current directory; otherwise owned here
  std::string last;    // the file's name in `dir`, never a link when the walk ended
  // Each link followed on the way: its owner, and the owner of the directory holding it.
  struct LinkStep {
    uid_t link;
    uid_t directory;
  };
  std::vector<LinkStep> links;
  // The file this process opened under the name (its list's lock), as the open found it:
  // a new version takes this file's owner and bits, whatever the name shows later.
  std::optional<struct stat> opened;
  bool pending_looked_for = false;  // FinishPendingRewrite has looked beside the file
};

void Release(Place& place) {
  if (place.dir != AT_FDCWD) close(place.dir);
  place.dir = AT_FDCWD;
}

// The directory that holds the last part of `name` (of `parts` parts), opened by the
// kernel in one call that refuses every link on the way; -1 when there is no directory
// part, or a link or anything else stops that call: the walk below then goes a part at
// a time, and meets and judges the link itself. Most paths hold no link.
int DirectoriesWithoutLinks(const std::string& name, std::size_t parts) {
#if KESTRAVO_LINUX_EXTENSIONS && defined(SYS_openat2) && defined(RESOLVE_NO_SYMLINKS)
  const std::size_t end = name.find_last_not_of('/');
  const std::size_t slash = end == std::string::npos ? end : name.rfind('/', end);
  if (parts < 2 || slash == std::string::npos) return -1;
  const std::string directories = name.substr(0, slash + 1);
  // Opened for reading, so that a glance at its names finds left-overs there; a directory
  // that may be searched but not read is opened only to be passed through.
  struct open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, directories.c_str(), &how, sizeof how));
  if (fd >= 0 || errno != EACCES) return fd;
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  return static_cast<int>(syscall(SYS_openat2, AT_FDCWD, directories.c_str(), &how, sizeof how));
#else
  (void)name;
  (void)parts;
  return -1;
#endif
}

// The walk at the root directory, in place of the directory `walked` held: 0, or the errno.
int ToRoot(Place& walked) {
  const int fd = open("/", kDirectoryFlags);
  if (fd < 0) return errno;
  Release(walked);
  walked.dir = fd;
  return 0;
}

// As many links as Linux follows in one path.
constexpr std::size_t kMostLinks = 40;

// Follows `part`, in the directory `walked` holds, which was found to be a link or no
// directory: the link's owner and the owner of that directory are kept for the rule for
// links, and its target's parts go on `to_do` (in reverse: the next one last). 0, or the
// errno that ends the walk (ENOTDIR for a file where a directory should be).
int FollowLink(Place& walked, const std::string& part, std::vector<std::string>* to_do) {
  std::string target;
  uid_t owner = 0;
  const int err = ReadLink(walked.dir, part, &target, &owner);
  if (err == EINVAL) return ENOTDIR;
  if (err != 0) return err;
  if (walked.links.size() >= kMostLinks) return ELOOP;
  struct stat holder;
  if ((walked.dir == AT_FDCWD ? stat(".", &holder) : fstat(walked.dir, &holder)) != 0) return errno;
  walked.links.push_back(Place::LinkStep{owner, holder.st_uid});
  if (target.empty()) return ENOENT;
  if (IsAbsolutePath(target, PathForm::kPosix)) {
    if (const int root_err = ToRoot(walked); root_err != 0) return root_err;
  }
  const std::vector<std::string> parts = PathParts(target, PathForm::kPosix);
  to_do->insert(to_do->end(), parts.rbegin(), parts.rend());
  if (parts.empty()) to_do->push_back(".");  // a link to "/" names the root itself
  return 0;
}

// Walks `name` to the directory of the file it leads to and the file's entry there. A
// last part that does not exist is fine (the file is to be created); `exists` and `st`
// describe the last part otherwise. Any other failure is returned as its status.
IoStatus Walk(const std::string& name, Place* place, bool* exists, struct stat* st) {
  // A missing last part is a file to create, so ENOENT here means a directory on the way,
  // wherever a link led: path not found.
  const auto fail = [&](int err) {
    return err == ENOENT ? IoStatus{DosCode::kPathNotFound, ENOENT} : HostError(err, IoKind::kOpen, name);
  };
  std::vector<std::string> to_do = PathParts(name, PathForm::kPosix);  // in reverse: the next one last
  std::reverse(to_do.begin(), to_do.end());
  Place walked;
  if (const int fd = DirectoriesWithoutLinks(name, to_do.size()); fd >= 0) {
    walked.dir = fd;
    to_do.erase(to_do.begin() + 1, to_do.end());  // the last part is left
  } else if (IsAbsolutePath(name, PathForm::kPosix)) {
    if (const int err = ToRoot(walked); err != 0) return fail(err);
  }
  const auto give_up = [&](int err) {
    Release(walked);
    return fail(err);
  };
  while (!to_do.empty()) {
    const std::string part = to_do.back();
    to_do.pop_back();
    const bool last = to_do.empty();
    if (part == "." && !last) continue;
    if (!last) {
      const int fd = openat(walked.dir, part.c_str(), kDirectoryFlags);
      if (fd >= 0) {
        Release(walked);
        walked.dir = fd;
        continue;
      }
      if (errno != ENOTDIR && errno != ELOOP) return give_up(errno);
    } else {
      const bool found = fstatat(walked.dir, part.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
      if (!found && errno != ENOENT) return give_up(errno);
      if (!found || !S_ISLNK(st->st_mode)) {
        *exists = found;
        walked.last = part;
        *place = std::move(walked);
        return kOk;
      }
    }
    // A link, or a file where a directory should be.
    if (const int err = FollowLink(walked, part, &to_do); err != 0) return give_up(err);
  }
  // No part at all: the name is "/" or made of slashes.
  walked.last.assign(1, '.');  // (assigning the literal trips a false -Wrestrict in g++ 12)
  if (fstatat(walked.dir, ".", st, 0) != 0) return give_up(errno);
  *exists = true;
  *place = std::move(walked);
  return kOk;
}

const char* const kForeignLink =
    "a symbolic link on the way belongs to another user, and a run as root follows only links "
    "of root or of the file's owner";
const char* const kLinkInAnothersDirectory =
    "a symbolic link on the way belongs to another user than the directory that holds it, and a run as root "
    "follows no such link";

const char* const kChangedWhileOpened =
    "it was given to another file while it was opened (is another user renaming files there?)";

// What the look `st` found, as the program asks it.
FileFacts FactsFrom(const struct stat& st) {
  FileFacts facts;
  facts.kind = S_ISREG(st.st_mode)                          ? FileFacts::Kind::kRegular
               : S_ISDIR(st.st_mode)                        ? FileFacts::Kind::kDirectory
               : S_ISFIFO(st.st_mode)                       ? FileFacts::Kind::kFifo
               : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? FileFacts::Kind::kDevice
                                                            : FileFacts::Kind::kOther;
  facts.identity = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  facts.owned = true;
  facts.owner = st.st_uid;
  facts.group = st.st_gid;
  facts.mode = static_cast<unsigned>(st.st_mode & 07777);
  return facts;
}

// The errors of a directory that takes no new file from this process.
bool RefusedByDirectory(int err) { return err == EACCES || err == EPERM || err == EROFS; }

#if KESTRAVO_LINUX_EXTENSIONS
// The lock of the open file itself: other handles of this process are kept out too,
// and closing one of them lets nothing go.
constexpr int kSetLock = F_OFD_SETLK;
constexpr int kGetLock = F_OFD_GETLK;
#else
// The classic lock belongs to the process, and closing any of its descriptors of the
// file lets it go: Close keeps such descriptors open while the lock is held.
constexpr int kSetLock = F_SETLK;
constexpr int kGetLock = F_GETLK;
#endif

// The whole file, from the start to the end whatever its size.
struct flock WholeFileLock(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

// How long a killed run's left-over that the file system calls busy is tried again.
constexpr std::chrono::milliseconds kLetGoWait{500};

// A lock refused because another holder has it (rather than because there are none).
bool Busy(int err) { return err == EAGAIN || err == EACCES; }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether a create with O_EXCL in the directory is exclusive for every client of its
// files. A FUSE file system passes it to a program that need not keep it so: an SMB
// client through FUSE lets a client on each of two machines "create" one name and write
// it. The kernel's own file systems, NFS and its SMB client included, keep it.
//
// Whether it is also a disk of this machine's own, whose file times are this machine's
// clock: every run here then sees a new version it did not make as written moments ago
// (and leaves it alone) until its maker has locked it, and the only way its name can go
// meanwhile is its removal, which the file's link count shows. A network file system's
// times are its server's, which may be off by more than the few seconds a new version is
// left alone for. Such a disk never refuses to rename over a file that is open, either:
// no run there lets go of its lock to rename, and none needs to look at the guard.
struct DirectoryKind {
  bool creates_exclusively = true;
  bool own_disk = false;
};

DirectoryKind KindOfDirectory(int dir) {
  DirectoryKind kind;
#if KESTRAVO_LINUX_EXTENSIONS
  // The magic numbers are 32 bits, in an f_type as wide as a long (a signed int on 32-bit ARM).
  constexpr std::uint32_t kFuse = 0x65735546;
  // ext2 to ext4, XFS, Btrfs, tmpfs, F2FS, overlayfs, FAT, exFAT
  constexpr std::uint32_t kOwnDisks[] = {0xEF53,     0x58465342, 0x9123683E, 0x01021994,
                                         0xF2F52010, 0x794C7630, 0x4D44,     0x2011BAB0};
  struct statfs fs;
  if ((dir == AT_FDCWD ? statfs(".", &fs) : fstatfs(dir, &fs)) != 0) return kind;
  const auto magic = static_cast<std::uint32_t>(fs.f_type);
  kind.creates_exclusively = magic != kFuse;
  kind.own_disk = std::find(std::begin(kOwnDisks), std::end(kOwnDisks), magic) != std::end(kOwnDisks);
#else
  (void)dir;
#endif
  return kind;
}

// The new-version names of one file in the directory the walk found, for the policy in
// support/new_version.cpp. Nothing found under a name is opened through a link (O_NOFOLLOW),
// nor opened at all unless it was a regular file, and nothing is removed but the very
// file that was looked at and locked.
class PosixNewVersionNames final : public NewVersionNames {
 public:
  // `readable`: a handle of the directory that may read it (-1: none), `rewind` when it
  // has been read before.
  PosixNewVersionNames(int dir, std::string file, mode_t mode, DirectoryKind kind, Clock& clock, int readable = -1,
                       bool rewind = false)
      : dir_(dir),
        file_(std::move(file)),
        mode_(mode),
        exclusive_(kind.creates_exclusively),
        own_disk_(kind.own_disk),
        clock_(clock),
        readable_(readable),
        rewind_(rewind) {}

  int fd() const { return fd_; }
  int error() const { return error_; }
  // Whether the new version made was locked, and what it is as made (null when unknown).
  bool locked() const { return locked_; }
  const struct stat* made() const { return made_known_ ? &made_ : nullptr; }

  bool CreatesExclusively() override { return exclusive_; }

  std::string NameWith(std::string_view tag) override { return NewVersionName(file_, tag, NAME_MAX); }

  Made Create(const std::string& name) override {
    const int fd = openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_);
    if (fd < 0) {
      if (errno == EEXIST) return Made::kTaken;
      error_ = errno;
      return Made::kFailed;
    }
    // Locked at once, so that no other run takes it for a killed run's. One that looked
    // at it between its creation and this lock may have found it unlocked and removed it:
    // the name must still lead to this file. On a disk of this machine's own only a
    // removal can have taken the name (see DirectoryKind), and the link count shows it;
    // elsewhere the name is looked at.
    struct flock lock = WholeFileLock(F_WRLCK);
    locked_ = fcntl(fd, kSetLock, &lock) == 0;
    if (!locked_ && Busy(errno)) {
      clock_.Pause(std::chrono::milliseconds(1));  // such a remover is done by then
    }
    // (A look that fails for another reason says nothing: the file is this run's.)
    struct stat& mine = made_;
    struct stat named;
    made_known_ = fstat(fd, &mine) == 0;
    if (made_known_) {
      const bool gone = own_disk_                                                       ? mine.st_nlink == 0
                        : fstatat(dir_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 ? !SameFile(mine, named)
                                                                                        : errno == ENOENT;
      if (gone) {
        close(fd);
        return Made::kTaken;
      }
    }
    fd_ = fd;
    return Made::kMade;
  }

  std::vector<std::string> Beside() override {
    std::vector<std::string> names;
    const int fd = openat(dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* listing = fdopendir(fd);
    if (listing == nullptr) {
      close(fd);
      return names;
    }
    while (const dirent* entry = readdir(listing)) {
      if (IsNewVersionName(file_, entry->d_name, NAME_MAX)) names.emplace_back(entry->d_name);
      if (names.size() == kMostLeftOversLooked) break;
    }
    closedir(listing);
    return names;
  }

  std::optional<std::vector<std::string>> BesideAtAGlance() override {
#if KESTRAVO_LINUX_EXTENSIONS
    // One reading of the directory from its start (readable_, a handle that may read it)
    // that leaves room for more entries has read all of it, and the next one finds nothing
    // more; a directory of a board's few dozen files is read so in two calls.
    if (readable_ < 0 || (rewind_ && lseek(readable_, 0, SEEK_SET) != 0)) return std::nullopt;
    alignas(struct dirent64) char buffer[kGlance];
    const ssize_t n = getdents64(readable_, buffer, sizeof buffer);
    if (n < 0 || n > static_cast<ssize_t>(sizeof buffer) - kRoomForAnEntry) return std::nullopt;
    std::vector<std::string> names;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      if (IsNewVersionName(file_, entry->d_name, NAME_MAX)) names.emplace_back(entry->d_name);
      at += entry->d_reclen;
    }
    if (getdents64(readable_, buffer, sizeof buffer) != 0) return std::nullopt;
    return names;
#else
    return std::nullopt;
#endif
  }

  Found Look(const std::string& name) override {
    Found found;
    struct stat& st = looked_[name];
    if (fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return found;
      found.kind = Found::Kind::kOther;
      found.what = "cannot be looked at";
      return found;
    }
    if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
      found.kind = Found::Kind::kRegular;
      found.modified = st.st_mtime;
      found.identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) +
                       ":" + std::to_string(st.st_mtim.tv_nsec);
      return found;
    }
    found.kind = Found::Kind::kOther;
    found.what = S_ISREG(st.st_mode)    ? "a file with other names"
                 : S_ISLNK(st.st_mode)  ? "a symbolic link"
                 : S_ISDIR(st.st_mode)  ? "a directory"
                 : S_ISFIFO(st.st_mode) ? "a pipe"
                 : S_ISSOCK(st.st_mode) ? "a socket"
                                        : "a device";
    return found;
  }

  Claim ClaimByLock(const std::string& name, const Found&, std::int64_t now) override {
    const struct stat& looked = looked_[name];
    // A read lock on the file is refused only while a run writes it. Once it is had, the
    // file system is asked, through a second handle of the file, whether a write lock
    // would be refused: if so, locks keep others out here, and the first was no lie.
    const int first = OpenLooked(name, looked);
    if (first < 0) return Claim::kCannotTell;
    struct stat opened;
    if (fstat(first, &opened) != 0 || WrittenMomentsAgo(opened.st_mtime, now)) {
      close(first);
      return Claim::kLive;
    }
    Claim claim = Claim::kCannotTell;
    struct flock shared = WholeFileLock(F_RDLCK);
    if (fcntl(first, kSetLock, &shared) != 0) {
      const int err = errno;
      struct flock holder = WholeFileLock(F_RDLCK);
      // Busy while the file system sees no holder is a lock that lies.
      if (Busy(err) && (fcntl(first, kGetLock, &holder) != 0 || holder.l_type != F_UNLCK)) claim = Claim::kLive;
      close(first);
      return claim;
    }
    const int second = OpenLooked(name, looked);
    if (second >= 0) {
      if (SeenByAnother(second)) {
        // Nobody else holds it, and locks tell: a killed run's. Removed while this run
        // holds its lock, so that no other run removes it meanwhile, and only if the name
        // still leads to it. Where an open file cannot be removed (an SMB share), this
        // run's own handles are closed first, and the name looked at once more.
        claim = StillLooked(name, looked) && unlinkat(dir_, name.c_str(), 0) == 0 ? Claim::kDead : Claim::kLive;
        if (claim == Claim::kLive && errno == EBUSY) {
          close(second);
          close(first);
          return RemoveOnceLetGo(name, looked) ? Claim::kDead : Claim::kLive;
        }
      }
      close(second);
    }
    close(first);
    return claim;
  }

  bool Remove(const std::string& name, const Found&) override {
    struct stat now;
    if (fstatat(dir_, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode) ||
        !SameFile(now, looked_[name])) {
      return false;
    }
    return unlinkat(dir_, name.c_str(), 0) == 0 || (errno == EBUSY && RemoveOnceLetGo(name, looked_[name]));
  }

 private:
  // Whether a write lock on the file open as `fd` would be refused because of the read
  // lock this run holds on it: so locks keep others out here. With locks of the open
  // file, a second descriptor asks; a classic lock is the process's own and is never
  // refused to it, so a child process asks, and says by its status.
  static bool SeenByAnother(int fd) {
    struct flock exclusive = WholeFileLock(F_WRLCK);
#if KESTRAVO_LINUX_EXTENSIONS
    return fcntl(fd, kGetLock, &exclusive) == 0 && exclusive.l_type != F_UNLCK;
#else
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) _exit(fcntl(fd, kGetLock, &exclusive) == 0 && exclusive.l_type != F_UNLCK ? 0 : 1);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
      if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
  }

  // Removes a killed run's left-over that the file system calls busy: an SMB client
  // refuses to remove a file that is open anywhere, and a killed process's handles are
  // closed on the server a moment after it is gone. Tried again for a short while, and
  // only while the name still leads to the file that was looked at.
  bool RemoveOnceLetGo(const std::string& name, const struct stat& looked) {
    const auto give_up = clock_.SteadyNow() + kLetGoWait;
    for (;;) {
      if (!StillLooked(name, looked)) return false;
      if (unlinkat(dir_, name.c_str(), 0) == 0) return true;
      if (errno != EBUSY || clock_.SteadyNow() >= give_up) return false;
      clock_.Pause(kHeldOpenPause);
    }
  }

  bool StillLooked(const std::string& name, const struct stat& looked) {
    struct stat now;
    return fstatat(dir_, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, looked);
  }

  // Opens what was looked at under `name` for reading, never through a link nor waiting on
  // a pipe swapped in since; -1 unless it is still that regular file.
  int OpenLooked(const std::string& name, const struct stat& looked) {
    const int fd = openat(dir_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !SameFile(st, looked)) {
      close(fd);
      return -1;
    }
    return fd;
  }

  const int dir_;
  const std::string file_;
  const mode_t mode_;
  const bool exclusive_;
  const bool own_disk_;
  Clock& clock_;
  const int readable_;
  const bool rewind_;
  // A glance reads this much of a directory; a reading that leaves less room than the
  // longest entry may have stopped short of the end.
  static constexpr std::size_t kGlance = 32768;
  static constexpr ssize_t kRoomForAnEntry = 24 + NAME_MAX + 1;
  int fd_ = -1;
  int error_ = 0;
  bool locked_ = false;
  bool made_known_ = false;
  struct stat made_ {};
  std::map<std::string, struct stat> looked_;
};

// Whose rights the file system's calls have: a user and its groups.
struct Ids {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

// Why a file is no list or screen, for a file that is not a regular file.
const char* NotAFile(const struct stat& st) {
  if (S_ISFIFO(st.st_mode)) return "it is a named pipe (FIFO), not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a file";
  if (S_ISDIR(st.st_mode)) return "it is a directory, not a file";
  return "it is not a regular file";
}

// The name of the user `uid` as the system knows it, and the user's primary group and
// groups where `ids` is given; a user the system does not know is its number.
std::string LookUpUser(uid_t uid, Ids* ids) {
  std::vector<char> text(16384);
  struct passwd entry {
  }, *found = nullptr;
  if (getpwuid_r(uid, &entry, text.data(), text.size(), &found) != 0 || found == nullptr) return std::to_string(uid);
  if (ids != nullptr) {
    ids->gid = found->pw_gid;
    int count = 64;
    ids->groups.resize(static_cast<std::size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, ids->groups.data(), &count) < 0) {
      ids->groups.resize(static_cast<std::size_t>(count));
      getgrouplist(found->pw_name, found->pw_gid, ids->groups.data(), &count);
    }
    ids->groups.resize(static_cast<std::size_t>(std::max(count, 0)));
  }
  return std::string(found->pw_name) + " (" + std::to_string(uid) + ")";
}

class PosixFileSystem final : public FileSystem, public UserRights, public ModeFiles {
 public:
  explicit PosixFileSystem(Clock& clock) : clock_(clock), euid_(geteuid()) {}
  ~PosixFileSystem() override {
    for (const auto& [dir, name] : removals_) {
      unlinkat(dir, name.c_str(), 0);
      close(dir);
    }
    // The directories the walks kept go with the process, which ends here.
  }

  // The door of every read: the name is walked under the rule for links, its last part
  // looked at, and only a regular file opened, in the directory the walk found and never
  // through a link; the open is then checked against the look. A name that is given to
  // another file between the two is looked at again, a few times.
  IoStatus OpenForReading(const std::string& name, int* handle) override {
    if (!Representable(name) || name.empty()) return kUnrepresentable;
    if (name.size() >= PATH_MAX) return HostError(ENAMETOOLONG, IoKind::kOpen, name);
    if (name.back() == '/') {
      // Never a file: the open says how it fails (no such directory, or not one).
      const int err = OpenAt(AT_FDCWD, name, O_RDONLY, true, handle);
      return Denied(HostError(err, IoKind::kOpen, name));
    }
    for (int attempt = 0;; ++attempt) {
      Walked walked(*this, name);
      if (!walked.status.ok()) return walked.status;
      if (!walked.exists) return HostError(ENOENT, IoKind::kOpen, name);
      if (S_ISDIR(walked.st.st_mode)) return HostError(EISDIR, IoKind::kOpen, name);
      if (!S_ISREG(walked.st.st_mode)) return IoStatus{DosCode::kAccessDenied, 0, NotAFile(walked.st), true};
      const int fd = openat(walked.place->dir, walked.place->last.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd < 0 && errno != ELOOP) return Denied(HostError(errno, IoKind::kOpen, name));
      struct stat opened;
      if (fd >= 0 && fstat(fd, &opened) == 0 && SameFile(opened, walked.st)) {
        Remember(fd, opened);
        *handle = fd;
        return kOk;
      }
      if (fd >= 0) close(fd);
      if (attempt == 2) return IoStatus{DosCode::kAccessDenied, 0, kChangedWhileOpened, true};
    }
  }

  IoStatus FactsOf(int handle, FileFacts* facts) override {
    struct stat st;
    if (!FactsOf(handle, &st)) return HostError(errno, IoKind::kRead);
    *facts = FactsFrom(st);
    return kOk;
  }

  // One look, by the kept place where the name was walked: a file compared with another,
  // or named to the sysop, is never opened, so the kernel follows its links; what the
  // rule for links refuses is refused where a file is opened or written.
  IoStatus Look(const std::string& name, FileFacts* facts) override {
    if (!Representable(name) || name.empty()) return kUnrepresentable;
    struct stat st;
    if (!StatName(name, &st)) return HostError(errno, IoKind::kOpen, name);
    *facts = FactsFrom(st);
    return kOk;
  }

  IoStatus Read(int handle, char* buffer, std::size_t size, std::size_t* got) override {
    for (;;) {
      const ssize_t n = read(handle, buffer, size);
      if (n >= 0) {
        *got = static_cast<std::size_t>(n);
        return kOk;
      }
      if (errno != EINTR) return HostError(errno, IoKind::kRead);
    }
  }

  IoStatus Write(int handle, const char* data, std::size_t size) override {
    const int err = WriteAll(handle, data, size);
    return err == 0 ? kOk : HostError(err, IoKind::kWrite);
  }

  IoStatus Sync(int handle) override {
    if (fsync(handle) == 0 || errno == EINVAL) return kOk;  // EINVAL: nothing to make durable
    return HostError(errno, IoKind::kWrite);
  }

  IoStatus Close(int handle) override {
    // A new version's descriptor that also keeps the list's lock stays open for the lock.
    if (kept_for_lock_.erase(handle) == 1) return kOk;
    facts_.erase(handle);
    locked_new_versions_.erase(handle);
#if !KESTRAVO_LINUX_EXTENSIONS
    if (classic_locks_.Keep(handle)) return kOk;
#endif
    // The descriptor is released even when close reports an error, so it is never retried.
    if (close(handle) == 0 || errno == EINTR) return kOk;
    return HostError(errno, IoKind::kWrite);
  }

  bool MayActAsOthers() override { return euid_ == 0; }

  IoStatus UseRightsOf(unsigned user, unsigned group) override {
    if (euid_ != 0) return kOk;
    Ids board;
    board.uid = user;
    board.gid = static_cast<gid_t>(-1);
    const std::string name = LookUpUser(user, &board);
    // A user the system does not know has the group of the board's files and no other:
    // never the group that happens to have the user's number.
    if (board.gid == static_cast<gid_t>(-1)) board.gid = static_cast<gid_t>(group);
    if (!board_) {
      caller_.gid = getegid();
      const int saved = getgroups(0, nullptr);
      caller_.groups.resize(static_cast<std::size_t>(std::max(saved, 0)));
      if (saved > 0 && getgroups(saved, caller_.groups.data()) < 0) caller_.groups.clear();
    }
    board_ = std::move(board);
    board_reason_ = "Permission denied to user " + name + ", whose rights a run as root has on this board's files";
    if (!using_caller_) Become(*board_);
    return kOk;
  }

  std::string NameOfUser(unsigned user) override { return LookUpUser(user, nullptr); }

  void UseCallerRights(bool caller) override {
    if (caller == using_caller_) return;
    using_caller_ = caller;
    if (board_) Become(caller ? caller_ : *board_);
  }

  bool UsingCallerRights() const override { return using_caller_; }

  bool BoardUser(unsigned* user) const override {
    if (!board_) return false;
    *user = board_->uid;
    return true;
  }

  IoStatus CreateReplacement(const std::string& name, Replacement* replacement) override {
    Plan plan;
    const bool asked_in_place = replacement->in_place;
    const IoStatus planned = PlanReplacement(name, &plan);
    replacement->in_place = plan.in_place || asked_in_place;
    if (!planned.ok()) return planned;
    if (plan.names_directory) return OpenError(name);
    const int dir = plan.place->dir;
    const std::string& file = plan.place->last;
    replacement->directory = dir;
    replacement->target = file;
    if (plan.exists) {
      replacement->target_known = true;
      replacement->target_identity =
          FileIdentity{static_cast<std::uint64_t>(plan.st.st_dev), static_cast<std::uint64_t>(plan.st.st_ino)};
      if (S_ISREG(plan.st.st_mode) && !std::exchange(plan.place->pending_looked_for, true)) {
        FinishPendingRewrite(dir, file);
      }
    }
    if (replacement->in_place) return OpenInPlace(name, plan, replacement);
    return OpenNewVersion(name, plan, replacement);
  }

  IoStatus TruncateHere(int handle) override {
    struct stat st;
    if (fstat(handle, &st) != 0) return HostError(errno, IoKind::kWrite);
    if (!S_ISREG(st.st_mode)) return kOk;
    const off_t end = lseek(handle, 0, SEEK_CUR);
    if (end < 0 || ftruncate(handle, end) != 0) return HostError(errno, IoKind::kWrite);
    return kOk;
  }

  IoStatus CommitReplacement(Replacement* replacement) override {
    if (replacement->in_place) return kOk;
    const int dir = replacement->directory;
    replacement->held_open = false;
    if (renameat(dir, replacement->temporary.c_str(), dir, replacement->target.c_str()) != 0) {
      const int err = errno;
      // Through an SMB client a rename is refused with EBUSY while the file or its new
      // version is open on that machine, and with EEXIST while another machine has the
      // file open (a rename over a file never fails with EEXIST otherwise).
      // (A disk of this machine's own refuses it with EBUSY only for a mount point: a
      // file mounted over the name, as a container's bind mount is, can only be rewritten
      // in place as well.)
      replacement->held_open = err == EBUSY || err == EEXIST;
      // An SMB client may answer ENOENT for a name another machine renamed a moment ago;
      // while the new version is there, that is tried again as well.
      struct stat source;
      if (err == ENOENT && fstatat(dir, replacement->temporary.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0) {
        replacement->held_open = true;
      }
      return IoStatus{DosCodeFromErrno(err, IoKind::kWrite, true), err};
    }
    Committed(replacement);
    return kOk;
  }

  // The new version is first renamed to the pending name beside the file: whole and
  // durable there, it is what a run killed during the copy leaves for the next run to
  // finish the copy from (FinishPendingRewrite), so a broken file lasts until the next
  // run at most. Only once the file holds it whole, cut and synced, does it go.
  IoStatus RewriteInPlace(Replacement* replacement) override {
    const int dir = replacement->directory;
    const std::string pending = PendingName(replacement->target);
    if (renameat(dir, replacement->temporary.c_str(), dir, pending.c_str()) != 0) {
      return HostError(errno, IoKind::kWrite);
    }
    replacement->temporary = pending;
    bool started = false;
    const int err = CopyPending(dir, pending, replacement->target,
                                replacement->target_known ? &replacement->target_identity : nullptr, &started);
    if (err != 0) {
      // A file the copy began to change keeps the pending version for the next run.
      if (started) replacement->temporary.clear();
      return HostError(err, IoKind::kWrite);
    }
    Committed(replacement);
    RemoveNewVersion(dir, pending);
    return kOk;
  }

  IoStatus SyncCommit(const Replacement& replacement) override {
    // The directory as the walk holds it may be open only to be passed through; its sync
    // needs a handle that may read it: the one the look for left-overs read, if any.
    const bool opened_here = replacement.readable_directory < 0;
    const int fd = opened_here ? openat(replacement.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                               : replacement.readable_directory;
    if (fd < 0) return HostError(errno, IoKind::kOpen);
    const IoStatus result = fsync(fd) == 0 || errno == EINVAL ? kOk : HostError(errno, IoKind::kWrite);
    if (opened_here) close(fd);
    return result;
  }

  void EndReplacement(Replacement* replacement) override {
    if (!replacement->in_place && !replacement->committed && !replacement->temporary.empty()) {
      RemoveNewVersion(replacement->directory, replacement->temporary);
    }
    replacement->temporary.clear();
    if (replacement->readable_directory >= 0) {
      glanced_.erase(replacement->readable_directory);
      close(replacement->readable_directory);
    }
    replacement->readable_directory = -1;
  }

  LockAttempt TryLockFile(const std::string& name, LockTry how) override {
    LockAttempt attempt;
    struct stat opened;
    attempt.status = OpenToLock(name, &attempt.handle, &opened, how == LockTry::kReadOnly);
    if (!attempt.status.ok()) return attempt;
    attempt.outcome = LockOutcome::kNoLocks;
    if (how == LockTry::kOpenOnly || how == LockTry::kReadOnly) {
      Remember(attempt.handle, opened);
      return attempt;
    }
    struct flock lock = WholeFileLock(F_WRLCK);
    if (fcntl(attempt.handle, kSetLock, &lock) == 0) {
      attempt.outcome = LockOutcome::kLocked;
#if !KESTRAVO_LINUX_EXTENSIONS
      classic_locks_.Locked(attempt.handle);
#endif
    } else if (Busy(errno)) {
      // Busy while the file system sees nobody hold it is a lock that may lie. A read
      // lock is no run's (runs take write locks, which need the list open for writing):
      // one who may only read the list makes no run wait, and the run goes on unlocked,
      // as where there are no locks.
      struct flock holder = WholeFileLock(F_WRLCK);
      const bool asked = fcntl(attempt.handle, kGetLock, &holder) == 0;
      const bool seen = !asked || holder.l_type != F_UNLCK;
      const bool readers_only = asked && holder.l_type == F_RDLCK;
      if (!readers_only && (seen || how == LockTry::kLock)) {
        Close(attempt.handle);
        return LockAttempt{seen ? LockOutcome::kBusy : LockOutcome::kBusyUnseen, kOk, -1};
      }
    }  // ENOLCK, EOPNOTSUPP, EINVAL, or EBADF for a file open read-only: no lock here
    // The name once more: the file was locked through the descriptor its open gave, which
    // a rename over the name may have left behind since.
    struct stat named;
    if (!StatName(name, &named)) {
      const IoStatus failed = HostError(errno, IoKind::kOpen, name);
      Close(attempt.handle);
      return LockAttempt{LockOutcome::kFailed, failed, -1};
    }
    if (!SameFile(opened, named)) {
      Close(attempt.handle);
      return LockAttempt{LockOutcome::kMoved, kOk, -1};
    }
    // A rewrite in place of the list that a killed run left half made is finished before
    // anything of it is read, while the lock keeps other runs out.
    if (attempt.outcome == LockOutcome::kLocked) {
      if (const auto known = places_.find(name); known != places_.end()) {
        if (!std::exchange(known->second.pending_looked_for, true)) {
          FinishPendingRewrite(known->second.dir, known->second.last);
        }
      }
    }
    // Who controls the list is asked of this descriptor next, as root.
    Remember(attempt.handle, opened);
    return attempt;
  }

  IoStatus LockOpenFile(int handle, int* holder) override {
    // A new version of this host's is locked when it is created; only one whose lock was
    // refused then is asked again.
    if (locked_new_versions_.erase(handle) == 0) {
      struct flock lock = WholeFileLock(F_WRLCK);
      if (fcntl(handle, kSetLock, &lock) != 0) return HostError(errno, IoKind::kWrite);
    }
#if KESTRAVO_LINUX_EXTENSIONS
    // The lock is the open file's: `handle` itself keeps it, and stays open when its
    // writer closes it, until the holder is closed too. (The file is open either way: a
    // second descriptor would keep it open just as well.)
    kept_for_lock_.insert(handle);
    *holder = handle;
#else
    // A second descriptor of the same open file: the lock stays when `handle` is closed.
    const int fd = fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return HostError(errno, IoKind::kOpen);
    classic_locks_.Locked(fd);
    *holder = fd;
#endif
    return kOk;
  }

  LockAttempt TryGuard(const std::string& name, bool exclusive) override {
    if (!Representable(name) || name.empty()) return LockAttempt{LockOutcome::kFailed, kUnrepresentable, -1};
    // The directory of the file the name leads to: the one its walk kept, if it was walked
    // (what the name leads to in it now does not matter here).
    int dir = AT_FDCWD;
    if (const auto known = places_.find(name); known != places_.end()) {
      dir = known->second.dir;
    } else {
      Place* place = nullptr;
      bool exists = false;
      struct stat st;
      if (const IoStatus found = Find(name, &place, &exists, &st); !found.ok()) {
        return LockAttempt{LockOutcome::kFailed, found, -1};
      }
      dir = place->dir;
    }
    // No run lets go of its lock to rename where renames over open files are never refused.
    if (KindOf(dir).own_disk) return LockAttempt{LockOutcome::kNoLocks, kOk, -1};
    // flock needs a handle that is more than a path: the directory opened for reading.
    const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LockAttempt{LockOutcome::kFailed, HostError(errno, IoKind::kOpen), -1};
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return LockAttempt{LockOutcome::kLocked, kOk, fd};
    const LockOutcome outcome = errno == EWOULDBLOCK ? LockOutcome::kBusy : LockOutcome::kNoLocks;
    close(fd);
    return LockAttempt{outcome, kOk, -1};
  }

  IoStatus ChangeDirectory(const std::string& path) override {
    if (!Representable(path)) return IoStatus{DosCode::kPathNotFound, ENOENT};
    // Every place found so far was found from the old directory.
    DropPlaces();
    if (chdir(path.c_str()) == 0) return kOk;
    return IoStatus{DosCode::kPathNotFound, errno};
  }

  IoStatus OpenDirectoryToWrite(const std::string& path, int* handle) override {
    if (!Representable(path) || path.empty()) return kUnrepresentable;
    Place place;
    bool exists = false;
    struct stat st;
    if (const IoStatus walked = Walk(path, &place, &exists, &st); !walked.ok()) return Denied(walked);
    const auto end = [&](IoStatus status) {
      Release(place);
      return status;
    };
    if (!exists) {
      // Made where the walk ended, under the rule for a file still to be created there.
      if (const IoStatus rule = FollowRule(place, st, false); !rule.ok()) return end(rule);
      if (mkdirat(place.dir, place.last.c_str(), 0777) != 0 && errno != EEXIST) {
        return end(Denied(HostError(errno, IoKind::kOpen, path)));
      }
    }
    // Never through a link: a name swapped for one since the walk fails instead.
    const int fd = openat(place.dir, place.last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return end(Denied(HostError(errno == ELOOP ? ENOTDIR : errno, IoKind::kOpen, path)));
    struct stat opened;
    IoStatus status = fstat(fd, &opened) == 0 ? FollowRule(place, opened) : HostError(errno, IoKind::kOpen, path);
    if (!status.ok()) {
      close(fd);
      return end(status);
    }
    *handle = fd;
    return end(kOk);
  }

  ReplaceCheck CheckReplaceable(const std::string& name) override {
    Plan plan;
    ReplaceCheck check;
    check.status = PlanReplacement(name, &plan);
    check.in_place = plan.in_place;
    if (!check.status.ok()) return check;
    if (plan.names_directory) {
      check.status = OpenError(name);
      return check;
    }
    const Place& place = *plan.place;
    if (!plan.in_place) {
      // Would the directory take a new version? The same question as creating one, asked.
      if (faccessat(place.dir, ".", W_OK | X_OK, AT_EACCESS) != 0 && RefusedByDirectory(errno)) {
        check.in_place = true;
        check.directory_error = errno;
      } else {
        return check;
      }
    }
    check.directory_error = check.directory_error != 0 ? check.directory_error : plan.directory_error;
    // In place, the file itself is opened for writing, and created when it does not exist.
    if (!plan.exists) {
      if (check.directory_error != 0) check.status = HostError(check.directory_error, IoKind::kOpen, name);
    } else if (S_ISDIR(plan.st.st_mode)) {
      check.status = HostError(EISDIR, IoKind::kOpen, name);
    } else if (faccessat(place.dir, place.last.c_str(), W_OK, AT_EACCESS) != 0) {
      check.status = HostError(errno, IoKind::kOpen, name);
    }
    return check;
  }

  IoStatus ListDirectory(const std::string& dir, std::vector<std::string>* names) override {
    if (!Representable(dir)) return kUnrepresentable;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return HostError(errno, IoKind::kOpen, dir + "/");
    names->clear();
    while (const dirent* entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(name);
    }
    closedir(d);
    return kOk;
  }

 private:
  // The name of a new version that a rewrite in place copies into its file: never one
  // that the sweep of new versions' names takes for a killed run's left-over.
  static std::string PendingName(const std::string& target) { return NewVersionName(target, "P", NAME_MAX); }

  // Copies the pending version `pending` into the file `target` of `dir`, in place, cut
  // to its length and synced. `*started` says whether the file was changed at all. With
  // `expected`, the file opened must be that one (else nothing is written).
  static int CopyPending(int dir, const std::string& pending, const std::string& target, const FileIdentity* expected,
                         bool* started) {
    *started = false;
    const int from = openat(dir, pending.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0) return errno;
    // Opened for reading too where it may be: an SMB client fails to cut a file open for
    // writing only.
    int to = -1;
    struct stat opened;
    int err = OpenAt(dir, target, O_RDWR | O_NOFOLLOW, true, &to, &opened);
    if (err == EACCES) err = OpenAt(dir, target, O_WRONLY | O_NOFOLLOW, true, &to, &opened);
    if (err == 0 && expected != nullptr &&
        !(FileIdentity{static_cast<std::uint64_t>(opened.st_dev), static_cast<std::uint64_t>(opened.st_ino)} ==
          *expected)) {
      close(to);
      close(from);
      return EPERM;  // the name was given to another file: nothing of it is written
    }
    if (err == 0) {
      std::vector<char> buffer(1 << 16);
      off_t length = 0;
      for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          err = n < 0 ? errno : 0;
          break;
        }
        *started = true;
        if (const int written = WriteAll(to, buffer.data(), static_cast<std::size_t>(n)); written != 0) {
          err = written;
          break;
        }
        length += n;
      }
      *started = true;
      if (err == 0 && ftruncate(to, length) != 0) err = errno;
      if (err == 0 && fsync(to) != 0 && errno != EINVAL) err = errno;
      if (close(to) != 0 && err == 0 && errno != EINTR) err = errno;
    }
    close(from);
    return err;
  }

  // Before a run's own work on the file `target` of `dir`: a pending version beside it,
  // which a run killed while it copied it in place left, is copied in once more and
  // removed. Only one of the user whose rights the run has now is: a file another user
  // put there never decides what the file holds.
  void FinishPendingRewrite(int dir, const std::string& target) {
    const std::string pending = PendingName(target);
    struct stat st;
    if (fstatat(dir, pending.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISREG(st.st_mode) || st.st_uid != Uid() || st.st_nlink != 1) return;
    bool started = false;
    if (CopyPending(dir, pending, target, nullptr, &started) == 0) unlinkat(dir, pending.c_str(), 0);
  }

  // A name walked for one open: the place kept for it when it has one (looked at afresh),
  // else a walk of its own that goes with this; then judged by the rule. The modes open
  // many names once each, and keep no directory open for any.
  struct Walked {
    Walked(PosixFileSystem& fs, const std::string& name) {
      if (fs.places_.count(name) != 0) {
        status = fs.Find(name, &place, &exists, &st);
      } else {
        status = Walk(name, &own, &exists, &st);
        place = &own;
      }
      if (!status.ok()) {
        status = fs.Denied(status);
      } else {
        status = fs.FollowRule(*place, st, exists);
      }
    }
    ~Walked() { Release(own); }
    Walked(const Walked&) = delete;
    Walked& operator=(const Walked&) = delete;

    IoStatus status;
    Place own;
    Place* place = nullptr;
    bool exists = false;
    struct stat st {};
  };

  // The new version has the file's place: the killed runs' left-overs under the other
  // names go.
  void Committed(Replacement* replacement) {
    replacement->committed = true;
    const bool exclusive = !replacement->runs_own_names;
    const int readable = exclusive ? ReadableDirectory(replacement) : -1;
    const bool rewind = readable >= 0 && !glanced_.insert(readable).second;
    PosixNewVersionNames names(replacement->directory, replacement->target, 0, DirectoryKind{exclusive, false}, clock_,
                               readable, rewind);
    RemoveLeftOvers(names, replacement->temporary, clock_);
  }

  // A handle of the replacement's directory that may read it, for a glance at its names:
  // the walk's own where it opened the directory so (otherwise reading it fails, and each
  // name is looked at instead); for the current directory, one opened here, which the
  // directory's sync then uses too.
  static int ReadableDirectory(Replacement* replacement) {
    if (replacement->directory != AT_FDCWD) return replacement->directory;
    if (replacement->readable_directory < 0) {
      replacement->readable_directory = openat(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return replacement->readable_directory;
  }

  // Removes this run's own new version. A file system that refuses to remove an open file
  // (an SMB share) may still see one of this process's handles of it: it is removed
  // again once every handle is closed, when the run ends.
  void RemoveNewVersion(int dir, const std::string& name) {
    if (unlinkat(dir, name.c_str(), 0) == 0 || errno != EBUSY) return;
    const int kept = fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (kept >= 0) removals_.emplace_back(kept, name);
  }

  // The first steps of rewriting `name`, which change nothing: where it really leads, and
  // whether it is rewritten in place, or the failure that stops it first.
  struct Plan {
    Place* place = nullptr;
    bool exists = false;
    struct stat st {};
    bool in_place = false;
    int directory_error = 0;       // in place because the directory refuses a new version
    bool names_directory = false;  // the name ends in "/"
  };

  IoStatus PlanReplacement(const std::string& name, Plan* plan) {
    if (!Representable(name) || name.empty()) return kUnrepresentable;
    if (name.back() == '/') {
      // Names a directory, never a file: the open in place says how it fails.
      plan->in_place = true;
      plan->names_directory = true;
      return kOk;
    }
    if (const IoStatus found = Find(name, &plan->place, &plan->exists, &plan->st); !found.ok()) return found;
    const bool regular = !plan->exists || S_ISREG(plan->st.st_mode);
    plan->in_place = !regular;
    if (const IoStatus rule = FollowRule(*plan->place, plan->st, plan->exists); !rule.ok()) return rule;
    if (!regular) return kOk;
    // The rename needs only the directory to be writable; a file that the sysop made
    // read-only (or immutable, or on a read-only disk) must still refuse to be changed,
    // as root too.
    // (Nothing to ask of the list, which this process opened for writing with its rights.)
    if (plan->exists && !OpenedForWriting(plan->st) &&
        faccessat(plan->place->dir, plan->place->last.c_str(), W_OK, AT_EACCESS) != 0) {
      return Denied(HostError(errno, IoKind::kOpen, name));
    }
    // In a sticky directory (/tmp, a shared upload area) only the owner of a file or of the
    // directory may rename over it.
    if (plan->exists && Uid() != 0 && Uid() != plan->st.st_uid) {
      struct stat dir;
      if (fstatat(plan->place->dir, ".", &dir, 0) == 0 && (dir.st_mode & S_ISVTX) != 0 && Uid() != dir.st_uid) {
        plan->in_place = true;
        plan->directory_error = EPERM;
      }
    }
    return kOk;
  }

  // Run as root, the program could be led by a link that anyone who may write a screens
  // directory can plant to any file of the system. No step goes from what a user other
  // than root owns to what another user owns: a link is followed only when it belongs to
  // root or to the owner of the file it leads to (or, for a file still to be created, of
  // the directory it goes into), and only when the directory holding it is root's or the
  // link's owner's, so that a link of root's (made or hard-linked there) in another
  // user's directory leads nowhere. The owner is that of the very entry the walk ended on.
  IoStatus FollowRule(const Place& place, const struct stat& st, bool exists = true) {
    if (Uid() != 0 || place.links.empty()) return kOk;
    uid_t owner = st.st_uid;
    if (!exists) {
      struct stat dir;
      if (fstatat(place.dir, ".", &dir, 0) != 0) return HostError(errno, IoKind::kOpen);
      owner = dir.st_uid;
    }
    for (const Place::LinkStep& step : place.links) {
      if (step.directory != 0 && step.directory != step.link) {
        return IoStatus{DosCode::kAccessDenied, EPERM, kLinkInAnothersDirectory, true};
      }
      if (step.link != 0 && step.link != owner) return IoStatus{DosCode::kAccessDenied, EPERM, kForeignLink, true};
    }
    return kOk;
  }

  // The place of `name`, walked once and kept: a later call on the same name works in
  // the same directory. What is in it now is looked at afresh; when a link has come to
  // stand where the file was, the name is walked again.
  IoStatus Find(const std::string& name, Place** place, bool* exists, struct stat* st) {
    const auto known = places_.find(name);
    if (known != places_.end()) {
      Place& kept = known->second;
      if (fstatat(kept.dir, kept.last.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISLNK(st->st_mode)) {
          *exists = true;
          *place = &kept;
          return kOk;
        }
      } else if (errno == ENOENT) {
        *exists = false;
        *place = &kept;
        return kOk;
      } else {
        return HostError(errno, IoKind::kOpen, name);
      }
      Release(kept);
      places_.erase(known);
    }
    Place walked;
    if (const IoStatus status = Walk(name, &walked, exists, st); !status.ok()) return status;
    Place& kept = places_[name];
    kept = std::move(walked);
    *place = &kept;
    return kOk;
  }

  void DropPlaces() {
    for (auto& [name, place] : places_) Release(place);
    places_.clear();
    current_kind_.reset();
  }

  // KindOfDirectory, asked once of the current directory (which holds the list).
  DirectoryKind KindOf(int dir) {
    if (dir != AT_FDCWD) return KindOfDirectory(dir);
    if (!current_kind_) current_kind_ = KindOfDirectory(AT_FDCWD);
    return *current_kind_;
  }

  // Facts about a file for the questions: by its kept place when it has one, else by name.
  bool StatName(const std::string& name, struct stat* st) {
    if (!Representable(name)) return false;
    const auto known = places_.find(name);
    if (known != places_.end()) return fstatat(known->second.dir, known->second.last.c_str(), st, 0) == 0;
    return stat(name.c_str(), st) == 0;
  }

  // How the open in place of `name` fails when the name ends in a slash.
  static IoStatus OpenError(const std::string& name) {
    std::string stripped = name;
    while (stripped.size() > 1 && stripped.back() == '/') stripped.pop_back();
    struct stat st;
    int err = EISDIR;
    if (stat(DirectoryOf(stripped).c_str(), &st) != 0) {
      err = errno;
    } else if (!S_ISDIR(st.st_mode)) {
      err = ENOTDIR;
    }
    return HostError(err, IoKind::kOpen, name);
  }

  // The file itself, opened for writing without truncating it: TruncateHere cuts it to
  // the new length once everything is written, so a screen that is its own welcome
  // screen is read whole while it is rewritten with the same bytes. Opened in the
  // directory the walk found and never through a link, so a name swapped for a link
  // since the walk fails instead of leading elsewhere.
  IoStatus OpenInPlace(const std::string& name, const Plan& plan, Replacement* replacement) {
    // A file that was not there is created, and never one that has come meanwhile.
    const int flags = O_WRONLY | O_NOFOLLOW | (plan.exists ? 0 : O_CREAT | O_EXCL);
    struct stat opened;
    const int err = OpenAt(replacement->directory, replacement->target, flags, false, &replacement->handle, &opened);
    if (err != 0) return Denied(HostError(err, IoKind::kOpen, name));
    // Checked against the look before a byte is written: another user who swapped the
    // name for another file since (a hard link to a file of root's) gets nothing written.
    if (plan.exists && !SameFile(opened, plan.st)) {
      close(replacement->handle);
      replacement->handle = -1;
      return IoStatus{DosCode::kAccessDenied, 0, kChangedWhileOpened};
    }
    return kOk;
  }

  // Creates the file's new version beside it, in the directory the walk kept, to be
  // renamed over it once written: its handle and name go into `replacement`.
  IoStatus OpenNewVersion(const std::string& name, const Plan& plan, Replacement* replacement) {
    const int dir = plan.place->dir;
    const std::string& file = plan.place->last;
    // The new version is created private and given the owner and permission bits of the
    // file this process read under the name (of the file there now, when it read none)
    // at once, before anything is written to it; a file that did not exist yet gets the
    // umask's bits, as any file this program creates.
    const struct stat& like = plan.place->opened ? *plan.place->opened : plan.st;
    const DirectoryKind kind = KindOf(dir);
    const bool exclusive = kind.creates_exclusively;
    PosixNewVersionNames names(dir, file, plan.exists ? 0600 : 0666, kind, clock_);
    const NewVersionMade made = CreateNewVersion(names, clock_);
    if (made.name.empty()) {
      const int err = made.failed ? names.error() : EEXIST;
      IoStatus status = HostError(err, IoKind::kOpen, DirectoryOf(name) + "/");
      replacement->directory_refused = RefusedByDirectory(err);
      if (!made.failed) {
        reasons_.push_back("every name its new version may take is held: " + made.blockers);
        status.reason = reasons_.back().c_str();
      }
      return status;
    }
    const int fd = names.fd();
    const std::string& temporary = made.name;
    if (plan.exists) {
      // The owner first, then the bits, which a change of owner could clear. A new
      // version made with the old file's owner and group already keeps them as made.
      const struct stat* made_as = names.made();
      const bool same_owner = made_as != nullptr && made_as->st_uid == like.st_uid && made_as->st_gid == like.st_gid;
      if (!same_owner && fchown(fd, like.st_uid, like.st_gid) != 0) {
        (void)!fchown(fd, static_cast<uid_t>(-1), like.st_gid);
      }
      // Never the set-user-ID, set-group-ID or sticky bit: a welcome path that is a link
      // to a program must not leave a set-ID program holding a screen.
      if (fchmod(fd, like.st_mode & 0777) != 0) {
        const int mode_err = errno;
        close(fd);
        unlinkat(dir, temporary.c_str(), 0);
        return HostError(mode_err, IoKind::kOpen, name);
      }
    }
    if (names.locked()) locked_new_versions_.insert(fd);
    replacement->handle = fd;
    replacement->temporary = temporary;
    replacement->runs_own_names = !exclusive;
    replacement->renames_over_open_files = kind.own_disk;
    return kOk;
  }

  // The user whose rights the calls have now.
  uid_t Uid() const { return board_ && !using_caller_ ? board_->uid : euid_; }

  // A refusal met with the board's rights says whose they are.
  IoStatus Denied(IoStatus status) const {
    if (board_ && !using_caller_ && (status.host_error == EACCES || status.host_error == EPERM)) {
      status.reason = board_reason_.c_str();
    }
    return status;
  }

  // Gives the process's calls the rights of `ids` (root's own when they are the caller's).
  // A process that cannot have the rights it needs must not go on with others.
  void Become(const Ids& ids) {
    ++rights_changes_;
#if KESTRAVO_LINUX_EXTENSIONS
    // The file system's view of the process only: signals and limits stay the caller's.
    if (setgroups(ids.groups.size(), ids.groups.data()) != 0) std::abort();
    setfsgid(ids.gid);
    setfsuid(ids.uid);
    if (static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) != ids.uid) std::abort();
    if (static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1))) != ids.gid) std::abort();
#else
    // The effective ids; the real and saved ones stay root's, so root's come back. The
    // groups can be set only with root's effective id, so that comes back first.
    if (geteuid() != euid_ && seteuid(euid_) != 0) std::abort();
    if (setgroups(ids.groups.size(), ids.groups.data()) != 0 || setegid(ids.gid) != 0) std::abort();
    if (ids.uid != euid_ && seteuid(ids.uid) != 0) std::abort();
#endif
  }

  // The file open as `handle`, as its open found it: the look that refused a directory
  // or a pipe serves the questions asked of that descriptor next (a regular file?
  // whose?), so that each open costs one look. Forgotten when the handle is closed.
  void Remember(int handle, const struct stat& st) { facts_[handle] = st; }
  bool FactsOf(int handle, struct stat* st) {
    if (const auto known = facts_.find(handle); known != facts_.end()) {
      *st = known->second;
      return true;
    }
    return fstat(handle, st) == 0;
  }

  // Opens the file `name` leads to so that it can be locked (only read, when
  // `read_only`); `opened` is what the open found.
  IoStatus OpenToLock(const std::string& name, int* handle, struct stat* opened, bool read_only) {
    // A write lock needs a handle open for writing; a file this process may not write
    // cannot be locked, and is refused anyway before anything of it is written. Only a
    // regular file is locked: opening a pipe for writing would keep its reader waiting
    // for ever, and a device may act on being opened. The walk is kept: the list is read
    // and replaced where it was locked.
    if (!Representable(name) || name.empty()) return kUnrepresentable;
    Place* place = nullptr;
    bool exists = false;
    struct stat st;
    if (const IoStatus found = Find(name, &place, &exists, &st); !found.ok()) return found;
    if (!exists) return IoStatus{DosCode::kFileNotFound, ENOENT};
    if (!S_ISREG(st.st_mode)) return IoStatus{DosCode::kAccessDenied, 0, NotAFile(st)};
    if (const IoStatus rule = FollowRule(*place, st); !rule.ok()) return rule;
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = read_only ? -1 : openat(place->dir, place->last.c_str(), O_RDWR | kFlags);
    const bool for_writing = fd >= 0;
    // A list that may be read but not written is read all the same, unlocked: its
    // rewrite then fails as that of any read-only list does.
    if (read_only || (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY))) {
      fd = openat(place->dir, place->last.c_str(), O_RDONLY | kFlags);
    }
    if (fd < 0) return Denied(HostError(errno, IoKind::kOpen, name));
    // Looked at again through the descriptor: the entry may have changed since the look.
    if (fstat(fd, opened) != 0 || !S_ISREG(opened->st_mode)) {
      const IoStatus refused = IoStatus{DosCode::kAccessDenied, 0, NotAFile(*opened)};
      close(fd);
      return refused;
    }
    if (for_writing) written_open_ = WrittenOpen{opened->st_dev, opened->st_ino, rights_changes_};
    place->opened = *opened;
    *handle = fd;
    return kOk;
  }

  // Whether this process opened the file `st` describes for writing, with the rights it
  // has now: then it may write it, and need not ask (see PlanReplacement).
  bool OpenedForWriting(const struct stat& st) const {
    return written_open_ && written_open_->device == st.st_dev && written_open_->inode == st.st_ino &&
           written_open_->rights_changes == rights_changes_;
  }

#if !KESTRAVO_LINUX_EXTENSIONS
  ClassicLocks classic_locks_;
#endif
  std::map<int, struct stat> facts_;   // see Remember
  std::set<int> locked_new_versions_;  // new versions locked when they were created
  std::set<int> kept_for_lock_;        // new versions whose first close keeps them open for the list's lock
  // The file a lock's attempt opened for writing last, and with which rights.
  struct WrittenOpen {
    dev_t device;
    ino_t inode;
    int rights_changes;
  };
  std::optional<WrittenOpen> written_open_;
  int rights_changes_ = 0;  // how often Become changed the rights of the file system's calls

  Clock& clock_;  // the waits for a new version's name read it
  const uid_t euid_;
  std::deque<std::string> reasons_;                    // the reasons of failures, for the whole run
  std::vector<std::pair<int, std::string>> removals_;  // new versions to remove at the end
  std::set<int> glanced_;                      // directory handles read for left-overs, whose next reading starts over
  std::optional<DirectoryKind> current_kind_;  // see KindOf
  std::map<std::string, Place> places_;
  Ids caller_{euid_, 0, {}};  // the rights the process started with (its group and groups once needed)
  std::optional<Ids> board_;  // the board's user, once the run has taken that user's rights
  bool using_caller_ = false;
  std::string board_reason_;
};

}  // namespace

FileSystem& HostFileSystem() {
  static PosixFileSystem host(RealClock());
  return host;
}
