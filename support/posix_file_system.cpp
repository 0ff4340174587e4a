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
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if KESTRAVO_LINUX_EXTENSIONS
#include <sys/fsuid.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "support/file_system.h"

namespace {

// A name is its exact bytes: one that holds a NUL cannot name any file, and must not be
// cut short to the bytes before it.
bool Representable(const std::string& name) { return name.find('\0') == std::string::npos; }

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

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

int Blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return errno;
  return 0;
}

// Opens `name` relative to `dir` with `flags`; a directory is refused when
// `refuse_directory`, and a file that is not a regular file is made blocking again once
// it is open.
int OpenAt(int dir, const std::string& name, int flags, bool refuse_directory, int* handle) {
  const int fd = openat(dir, name.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return errno;
  struct stat st;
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

std::vector<std::string> ComponentsOf(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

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
  std::vector<uid_t> link_owners;
};

void Release(Place& place) {
  if (place.dir != AT_FDCWD) close(place.dir);
  place.dir = AT_FDCWD;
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
  std::vector<std::string> to_do = ComponentsOf(name);  // in reverse: the next one last
  std::reverse(to_do.begin(), to_do.end());
  Place walked;
  const auto to_root = [&]() {
    const int fd = open("/", kDirectoryFlags);
    if (fd < 0) return errno;
    Release(walked);
    walked.dir = fd;
    return 0;
  };
  if (!name.empty() && name.front() == '/') {
    if (const int err = to_root(); err != 0) return fail(err);
  }
  int links = 0;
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
      if (fstatat(walked.dir, part.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return give_up(errno);
        *exists = false;
        walked.last = part;
        *place = std::move(walked);
        return kOk;
      }
      if (!S_ISLNK(st->st_mode)) {
        *exists = true;
        walked.last = part;
        *place = std::move(walked);
        return kOk;
      }
    }
    // A link, or a file where a directory should be.
    std::string target;
    uid_t owner = 0;
    const int err = ReadLink(walked.dir, part, &target, &owner);
    if (err == EINVAL) return give_up(ENOTDIR);
    if (err != 0) return give_up(err);
    if (++links > 40) return give_up(ELOOP);
    walked.link_owners.push_back(owner);
    if (target.empty()) return give_up(ENOENT);
    if (target.front() == '/') {
      if (const int root_err = to_root(); root_err != 0) return give_up(root_err);
    }
    const std::vector<std::string> parts = ComponentsOf(target);
    to_do.insert(to_do.end(), parts.rbegin(), parts.rend());
    if (parts.empty()) to_do.push_back(".");  // a link to "/" names the root itself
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

// The errors of a directory that takes no new file from this process.
bool RefusedByDirectory(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// A new version gets one of these names beside the file: ".NAME.NEW0" to ".NAME.NEW7". A
// run takes the first that is free; a file under such a name that is older than any run
// can be was left by a killed run and is removed. Once its own new version is in place,
// a run looks at the other names too, so that every name a killed run can leave is
// looked at by the next run. Few names, since each costs every run a look; enough that
// only eight runs killed while writing within two minutes make the next one wait.
constexpr int kNewVersionNames = 8;
// Well past the longest wait for the list's lock (30 seconds) and a copy's few seconds.
constexpr time_t kLeftOverAge = 120;
// A run that finds every name taken by live runs waits for one of them to finish.
constexpr std::chrono::milliseconds kNameRetryPause{5};
constexpr std::chrono::seconds kNameWait{30};

std::string NewVersionName(const std::string& file, int number) {
  std::string base = file;
  constexpr std::size_t kDecoration = 6;  // the two dots and "NEW0"
  if (base.size() + kDecoration > NAME_MAX) base.resize(NAME_MAX - kDecoration);
  return "." + base + ".NEW" + std::to_string(number);
}

// Removes the new version `name` in `dir` if a killed run left it: a regular file last
// changed longer ago than any run lasts. Returns whether it did.
bool RemoveLeftOver(int dir, const std::string& name) {
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_mtime > time(nullptr) - kLeftOverAge) return false;
  return unlinkat(dir, name.c_str(), 0) == 0;
}

// Creates a new version of `file` in `dir`, exclusively, under the first free name.
int CreateNewVersion(int dir, const std::string& file, mode_t mode, int* fd, std::string* name) {
  const auto give_up = std::chrono::steady_clock::now() + kNameWait;
  for (;;) {
    for (int number = 0; number < kNewVersionNames; ++number) {
      const std::string candidate = NewVersionName(file, number);
      for (int attempt = 0; attempt < 2; ++attempt) {
        *fd = openat(dir, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (*fd >= 0) {
          *name = candidate;
          return 0;
        }
        if (errno != EEXIST) return errno;
        if (attempt == 0 && !RemoveLeftOver(dir, candidate)) break;
      }
    }
    if (std::chrono::steady_clock::now() >= give_up) return EEXIST;
    std::this_thread::sleep_for(kNameRetryPause);
  }
}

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
  struct passwd entry {}, *found = nullptr;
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

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() : euid_(geteuid()), egid_(getegid()) {}
  ~PosixFileSystem() override { DropPlaces(); }

  IoStatus OpenForReading(const std::string& name, int* handle) override {
    if (!Representable(name)) return kUnrepresentable;
    const auto place = places_.find(name);
    const int dir = place != places_.end() ? place->second.dir : AT_FDCWD;
    const std::string& leaf = place != places_.end() ? place->second.last : name;
    const int err = OpenAt(dir, leaf, O_RDONLY, true, handle);
    return err == 0 ? kOk : Denied(HostError(err, IoKind::kOpen, name));
  }

  IoStatus RequireRegularFile(int handle) override {
    struct stat st;
    if (fstat(handle, &st) != 0) return HostError(errno, IoKind::kRead);
    if (S_ISREG(st.st_mode)) return kOk;
    return IoStatus{DosCode::kAccessDenied, 0, NotAFile(st)};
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
    while (size > 0) {
      const ssize_t n = write(handle, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return HostError(errno, IoKind::kWrite);
      }
      if (n == 0) return HostError(ENOSPC, IoKind::kWrite);
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return kOk;
  }

  IoStatus Sync(int handle) override {
    if (fsync(handle) == 0 || errno == EINVAL) return kOk;  // EINVAL: nothing to make durable
    return HostError(errno, IoKind::kWrite);
  }

  IoStatus Close(int handle) override {
#if !KESTRAVO_LINUX_EXTENSIONS
    if (KeepForLock(handle)) return kOk;
#endif
    // The descriptor is released even when close reports an error, so it is never retried.
    if (close(handle) == 0 || errno == EINTR) return kOk;
    return HostError(errno, IoKind::kWrite);
  }

  bool MayActAsOthers() override { return euid_ == 0; }

  IoStatus ControlOfCurrentDirectory(Control* control) override {
    struct stat st;
    if (stat(".", &st) != 0) return HostError(errno, IoKind::kOpen);
    *control = Control{st.st_uid, static_cast<unsigned>(st.st_mode & 07777)};
    return kOk;
  }

  IoStatus ControlOf(int handle, Control* control) override {
    struct stat st;
    if (fstat(handle, &st) != 0) return HostError(errno, IoKind::kRead);
    *control = Control{st.st_uid, static_cast<unsigned>(st.st_mode & 07777)};
    return kOk;
  }

  IoStatus UseRightsOf(unsigned user) override {
    if (euid_ != 0) return kOk;
    Ids board;
    board.uid = user;
    board.gid = static_cast<gid_t>(-1);
    const std::string name = LookUpUser(user, &board);
    // A user the system does not know has no groups: only what every user may do.
    if (board.gid == static_cast<gid_t>(-1)) board.gid = static_cast<gid_t>(user);
    if (board.groups.empty()) board.groups.push_back(board.gid);
    if (!board_) {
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
    const IoStatus planned = PlanReplacement(name, &plan);
    replacement->in_place = plan.in_place;
    if (!planned.ok()) return planned;
    if (plan.names_directory) return OpenError(name);
    const int dir = plan.place->dir;
    const std::string& file = plan.place->last;
    replacement->directory = dir;
    replacement->target = file;
    if (plan.in_place) return OpenInPlace(name, replacement);

    // The new version is created private and given the old file's owner and permission
    // bits at once, before anything is written to it; a file that did not exist yet gets
    // the umask's bits, as any file this program creates.
    int fd = -1;
    std::string temporary;
    const int err = CreateNewVersion(dir, file, plan.exists ? 0600 : 0666, &fd, &temporary);
    if (err != 0) {
      if (RefusedByDirectory(err)) {
        replacement->in_place = true;
        return OpenInPlace(name, replacement);
      }
      return HostError(err, IoKind::kOpen, DirectoryOf(name) + "/");
    }
    if (plan.exists) {
      // The owner first, then the bits, which a change of owner could clear.
      if (fchown(fd, plan.st.st_uid, plan.st.st_gid) != 0) {
        (void)!fchown(fd, static_cast<uid_t>(-1), plan.st.st_gid);
      }
      // Never the set-user-ID, set-group-ID or sticky bit: a welcome path that is a link
      // to a program must not leave a set-ID program holding a screen.
      if (fchmod(fd, plan.st.st_mode & 0777) != 0) {
        const int mode_err = errno;
        close(fd);
        unlinkat(dir, temporary.c_str(), 0);
        return HostError(mode_err, IoKind::kOpen, name);
      }
    }
    replacement->handle = fd;
    replacement->temporary = temporary;
    return kOk;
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
    if (renameat(dir, replacement->temporary.c_str(), dir, replacement->target.c_str()) == 0) {
      replacement->committed = true;
      for (int number = 0; number < kNewVersionNames; ++number) {
        const std::string name = NewVersionName(replacement->target, number);
        if (name != replacement->temporary) RemoveLeftOver(dir, name);
      }
      return kOk;
    }
    const int err = errno;
    unlinkat(dir, replacement->temporary.c_str(), 0);
    replacement->temporary.clear();
    return IoStatus{DosCodeFromErrno(err, IoKind::kWrite, true), err};
  }

  IoStatus SyncCommit(const Replacement& replacement) override {
    // The directory as the walk holds it may be open only to be passed through; its sync
    // needs a handle that may read it.
    const int fd = openat(replacement.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return HostError(errno, IoKind::kOpen);
    const IoStatus result = fsync(fd) == 0 || errno == EINVAL ? kOk : HostError(errno, IoKind::kWrite);
    close(fd);
    return result;
  }

  void EndReplacement(Replacement* replacement) override {
    if (!replacement->in_place && !replacement->committed && !replacement->temporary.empty()) {
      unlinkat(replacement->directory, replacement->temporary.c_str(), 0);
    }
    replacement->temporary.clear();
  }

  IoStatus IdentityOf(const std::string& name, FileIdentity* identity) override {
    if (!Representable(name) || name.empty()) return kUnrepresentable;
    struct stat st;
    if (!StatName(name, &st)) return HostError(errno, IoKind::kOpen, name);
    *identity = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return kOk;
  }

  IoStatus NameLeadsToOpenFile(const std::string& name, int handle, bool* same) override {
    if (!Representable(name)) return kUnrepresentable;
    struct stat open_file, named;
    if (fstat(handle, &open_file) != 0) return HostError(errno, IoKind::kRead);
    if (!StatName(name, &named)) return HostError(errno, IoKind::kOpen, name);
    *same = open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
    return kOk;
  }

  IoStatus OpenForLocking(const std::string& name, int* handle) override {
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
    int fd = openat(place->dir, place->last.c_str(), O_RDWR | kFlags);
    // A list that may be read but not written is read all the same, unlocked: its
    // rewrite then fails as that of any read-only list does.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
      fd = openat(place->dir, place->last.c_str(), O_RDONLY | kFlags);
    }
    if (fd < 0) return Denied(HostError(errno, IoKind::kOpen, name));
    // Looked at again through the descriptor: the entry may have changed since the look.
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      const IoStatus refused = IoStatus{DosCode::kAccessDenied, 0, NotAFile(opened)};
      close(fd);
      return refused;
    }
    *handle = fd;
    return kOk;
  }

  LockOutcome TryLock(int handle) override {
    struct flock lock = ExclusiveLock();
    if (fcntl(handle, kSetLock, &lock) == 0) {
      Locked(handle);
      return LockOutcome::kLocked;
    }
    if (errno == EAGAIN || errno == EACCES) return LockOutcome::kBusy;
    return LockOutcome::kRefused;  // ENOLCK, EOPNOTSUPP, EINVAL: no locks here
  }

  IoStatus LockOpenFile(int handle, int* holder) override {
    struct flock lock = ExclusiveLock();
    if (fcntl(handle, kSetLock, &lock) != 0) return HostError(errno, IoKind::kWrite);
    // A second descriptor of the same open file: the lock stays when `handle` is closed.
    const int fd = fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return HostError(errno, IoKind::kOpen);
    Locked(fd);
    *holder = fd;
    return kOk;
  }

  IoStatus ChangeDirectory(const std::string& path) override {
    if (!Representable(path)) return IoStatus{DosCode::kPathNotFound, ENOENT};
    // Every place found so far was found from the old directory.
    DropPlaces();
    if (chdir(path.c_str()) == 0) return kOk;
    return IoStatus{DosCode::kPathNotFound, errno};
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

  FileKind KindOf(const std::string& name) override {
    struct stat st;
    if (!Representable(name)) return FileKind::kUnknown;
    if (stat(name.c_str(), &st) != 0) return errno == ENOENT ? FileKind::kMissing : FileKind::kUnknown;
    if (S_ISREG(st.st_mode)) return FileKind::kRegular;
    if (S_ISDIR(st.st_mode)) return FileKind::kDirectory;
    if (S_ISFIFO(st.st_mode)) return FileKind::kFifo;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return FileKind::kDevice;
    return FileKind::kOther;
  }

  bool RootFileOthersMayWrite(const std::string& name, std::string* why) override {
    struct stat file, dir;
    if (!Representable(name) || stat(name.c_str(), &file) != 0 || file.st_uid != 0) return false;
    if ((file.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      *why = (file.st_mode & S_IWOTH) != 0 ? "every user may write it" : "its group may write it";
      return true;
    }
    // A directory others may write lets them rename another file over this one, unless
    // it is sticky and this one is root's.
    if (stat(DirectoryOf(name).c_str(), &dir) != 0) return false;
    const bool sticky = (dir.st_mode & S_ISVTX) != 0;
    if (!sticky && (dir.st_uid != 0 || (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
      *why = dir.st_uid != 0 ? "its directory belongs to another user" : "other users may write its directory";
      return true;
    }
    return false;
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
#if KESTRAVO_LINUX_EXTENSIONS
  // The lock of the open file itself: other handles of this process are kept out too,
  // and closing one of them lets nothing go.
  static constexpr int kSetLock = F_OFD_SETLK;
#else
  // The classic lock belongs to the process, and closing any of its descriptors of the
  // file lets it go: Close keeps such descriptors open while the lock is held.
  static constexpr int kSetLock = F_SETLK;
#endif

  static struct flock ExclusiveLock() {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;  // from the start to the end, whatever the file's size
    return lock;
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
    if (plan->exists && faccessat(plan->place->dir, plan->place->last.c_str(), W_OK, AT_EACCESS) != 0) {
      return HostError(errno, IoKind::kOpen, name);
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
  // directory can plant to any file of the system. It follows a link only when the link
  // belongs to root or to the owner of the file it leads to (or, for a file still to be
  // created, of the directory it goes into). The owner is that of the very entry the
  // walk ended on.
  IoStatus FollowRule(const Place& place, const struct stat& st, bool exists = true) {
    if (Uid() != 0 || place.link_owners.empty()) return kOk;
    uid_t owner = st.st_uid;
    if (!exists) {
      struct stat dir;
      if (fstatat(place.dir, ".", &dir, 0) != 0) return HostError(errno, IoKind::kOpen);
      owner = dir.st_uid;
    }
    const bool allowed = std::all_of(place.link_owners.begin(), place.link_owners.end(),
                                     [owner](uid_t uid) { return uid == 0 || uid == owner; });
    return allowed ? kOk : IoStatus{DosCode::kAccessDenied, EPERM, kForeignLink};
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
  IoStatus OpenInPlace(const std::string& name, Replacement* replacement) {
    const int err = OpenAt(replacement->directory, replacement->target, O_WRONLY | O_CREAT | O_NOFOLLOW, false,
                           &replacement->handle);
    return err == 0 ? kOk : HostError(err, IoKind::kOpen, name);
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

  void Locked([[maybe_unused]] int handle) {
#if !KESTRAVO_LINUX_EXTENSIONS
    struct stat st;
    if (fstat(handle, &st) == 0) lock_holders_[handle] = {st.st_dev, st.st_ino};
#endif
  }

#if !KESTRAVO_LINUX_EXTENSIONS
  // With classic locks, closing a descriptor of a locked file would let the lock go: a
  // descriptor of such a file that does not hold the lock itself stays open until the
  // last that does is closed. Returns whether `handle` was kept (or closed with them).
  bool KeepForLock(int handle) {
    if (lock_holders_.empty()) return false;
    const auto holder = lock_holders_.find(handle);
    if (holder != lock_holders_.end()) {
      const auto file = holder->second;
      lock_holders_.erase(holder);
      const bool last = std::none_of(lock_holders_.begin(), lock_holders_.end(),
                                     [&](const auto& other) { return other.second == file; });
      if (last) {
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
    const std::pair<dev_t, ino_t> file{st.st_dev, st.st_ino};
    if (std::none_of(lock_holders_.begin(), lock_holders_.end(), [&](const auto& h) { return h.second == file; })) {
      return false;
    }
    kept_open_.emplace_back(handle, file);
    return true;
  }

  std::map<int, std::pair<dev_t, ino_t>> lock_holders_;
  std::vector<std::pair<int, std::pair<dev_t, ino_t>>> kept_open_;
#endif

  const uid_t euid_;
  const gid_t egid_;
  std::map<std::string, Place> places_;
  Ids caller_{euid_, egid_, {}};  // the rights the process started with
  std::optional<Ids> board_;      // the board's user, once the run has taken that user's rights
  bool using_caller_ = false;
  std::string board_reason_;
};

}  // namespace

FileSystem& HostFileSystem() {
  static PosixFileSystem host;
  return host;
}
