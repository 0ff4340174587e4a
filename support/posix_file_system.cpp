// The host side of the file layer: the only code that calls the operating system for
// files. Each failed call becomes an IoStatus at once: its DOS code and the errno behind it.
//
// Files are opened with O_NONBLOCK and switched back to blocking right away, so that a
// name that turns out to be a pipe or a device cannot hang the run on the open itself.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "support/file_system.h"

namespace {

// A name is its exact bytes: one that holds a NUL cannot name any file, and must not be
// cut short to the bytes before it.
bool Representable(const std::string& name) {
  return name.find('\0') == std::string::npos;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// ENOENT says "no such file" for the file itself and for any directory on its way; DOS
// tells the two apart, so the directory part of the name is looked at.
bool DirectoryExists(const std::string& path) {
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

// Opens `name` with `flags`; a directory is refused when `refuse_directory`, and a file
// that is not a regular file is made blocking again once it is open.
IoStatus OpenFile(const std::string& name, int flags, bool refuse_directory, int* handle) {
  if (!Representable(name)) return kUnrepresentable;
  const int fd = open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return HostError(errno, IoKind::kOpen, name);
  struct stat st;
  int err = fstat(fd, &st) != 0 ? errno : 0;
  if (err == 0 && refuse_directory && S_ISDIR(st.st_mode)) err = EISDIR;
  if (err == 0 && !S_ISREG(st.st_mode)) err = Blocking(fd);  // regular files never block
  if (err != 0) {
    close(fd);
    return HostError(err, IoKind::kOpen, name);
  }
  *handle = fd;
  return kOk;
}

// Where a name really leads: the path with every symbolic link on the way resolved, and
// the owners of those links.
struct Resolved {
  std::string path;  // absolute, free of links, "." and ".."
  bool exists = false;
  struct stat st {};  // of the file, when it exists
  std::vector<uid_t> link_owners;
};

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

// Follows `name` one component at a time, as the kernel would, so that each link on the
// way is seen. A last component that does not exist is fine (the file is to be created);
// any other failure is the errno returned.
int Resolve(const std::string& name, Resolved* out) {
  std::string done;  // "" stands for the root
  if (name.front() != '/') {
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    if (!cwd) return errno;
    done = cwd.get();
    if (done == "/") done.clear();
  }
  std::vector<std::string> to_do = ComponentsOf(name);  // in reverse: the next one last
  std::reverse(to_do.begin(), to_do.end());
  const auto trivial = [](const std::string& part) { return part == "."; };
  int links = 0;
  while (!to_do.empty()) {
    const std::string part = to_do.back();
    to_do.pop_back();
    if (trivial(part)) continue;
    if (part == "..") {
      done.erase(std::min(done.size(), done.rfind('/')));
      continue;
    }
    const bool last = std::all_of(to_do.begin(), to_do.end(), trivial);
    const std::string next = done + "/" + part;
    struct stat st;
    if (lstat(next.c_str(), &st) != 0) {
      if (errno == ENOENT && last) {
        out->path = next;
        out->exists = false;
        return 0;
      }
      return errno;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > 40) return ELOOP;
      // One byte more than the link's size, to see that it did not grow meanwhile.
      std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size + 1 : PATH_MAX), '\0');
      const ssize_t n = readlink(next.c_str(), target.data(), target.size());
      if (n < 0) return errno;
      if (static_cast<std::size_t>(n) >= target.size()) return ENAMETOOLONG;  // changed meanwhile
      target.resize(static_cast<std::size_t>(n));
      out->link_owners.push_back(st.st_uid);
      if (!target.empty() && target.front() == '/') done.clear();
      std::vector<std::string> parts = ComponentsOf(target);
      to_do.insert(to_do.end(), parts.rbegin(), parts.rend());
      continue;
    }
    if (!last && !S_ISDIR(st.st_mode)) return ENOTDIR;
    done = next;
    if (last) {
      out->st = st;
      out->exists = true;
    }
  }
  out->path = done.empty() ? "/" : done;
  if (!out->exists) {
    // Only "." and ".." were left: the name is a directory.
    if (stat(out->path.c_str(), &out->st) != 0) return errno;
    out->exists = true;
  }
  return 0;
}

// Run as root, the program could be led by a link that anyone who may write a screens
// directory can plant to any file of the system. It follows a link only when the link
// belongs to root or to the owner of the file it leads to (or, for a file still to be
// created, of the directory it goes into).
bool LinksMayBeFollowed(const Resolved& resolved) {
  if (geteuid() != 0 || resolved.link_owners.empty()) return true;
  uid_t owner = resolved.st.st_uid;
  if (!resolved.exists) {
    struct stat dir;
    if (stat(DirectoryOf(resolved.path).c_str(), &dir) != 0) return false;
    owner = dir.st_uid;
  }
  return std::all_of(resolved.link_owners.begin(), resolved.link_owners.end(),
                     [owner](uid_t uid) { return uid == 0 || uid == owner; });
}

const char* const kForeignLink =
    "a symbolic link on the way belongs to another user, and a run as root follows only links "
    "of root or of the file's owner";

// The errors of a directory that takes no new file from this process.
bool RefusedByDirectory(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// Why this process may not create a file in `dir` and rename it over `file` there (the
// errno: EACCES, EPERM or EROFS), or 0 when it may. When it may not, the file is
// rewritten in place, as it could always be before.
int DirectoryRefusal(const std::string& dir, const struct stat* file) {
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && RefusedByDirectory(errno)) return errno;
  // In a sticky directory (/tmp, a shared upload area) only the owner of a file or of the
  // directory may rename over it.
  struct stat st;
  const uid_t me = geteuid();
  if (file != nullptr && me != 0 && stat(dir.c_str(), &st) == 0 && (st.st_mode & S_ISVTX) != 0 &&
      me != file->st_uid && me != st.st_uid) {
    return EPERM;
  }
  return 0;
}

// The first steps of rewriting `name`, which change nothing: where it really leads, and
// whether it is rewritten in place (and why), or the failure that stops it first.
struct ReplacementPlan {
  IoStatus status;
  Resolved resolved;
  bool in_place = false;
  int directory_error = 0;  // in place because the directory refuses a new version
  bool names_directory = false;  // the name ends in "/"
};

ReplacementPlan PlanReplacement(const std::string& name) {
  ReplacementPlan plan;
  if (!Representable(name) || name.empty()) {
    plan.status = kUnrepresentable;
    return plan;
  }
  if (name.back() == '/') {
    // Names a directory, never a file: the open in place says how it fails.
    plan.in_place = true;
    plan.names_directory = true;
    plan.resolved.path = name;
    return plan;
  }
  if (const int err = Resolve(name, &plan.resolved); err != 0) {
    // Resolve takes a missing last part for a file to create, so ENOENT from it means a
    // directory on the way, wherever a link led: path not found.
    plan.status = err == ENOENT ? IoStatus{DosCode::kPathNotFound, ENOENT} : HostError(err, IoKind::kOpen, name);
    return plan;
  }
  const Resolved& resolved = plan.resolved;
  const std::string& file = resolved.path;
  const bool regular = !resolved.exists || S_ISREG(resolved.st.st_mode);
  plan.in_place = !regular;
  if (!LinksMayBeFollowed(resolved)) {
    plan.status = IoStatus{DosCode::kAccessDenied, EPERM, kForeignLink};
    return plan;
  }
  if (!regular) return plan;

  // The rename needs only the directory to be writable; a file that the sysop made
  // read-only (or immutable, or on a read-only disk) must still refuse to be changed.
  if (resolved.exists && faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
    plan.status = HostError(errno, IoKind::kOpen, file);
    return plan;
  }
  plan.directory_error = DirectoryRefusal(DirectoryOf(file), resolved.exists ? &resolved.st : nullptr);
  plan.in_place = plan.directory_error != 0;
  return plan;
}

// The name a new version of `file` gets beside it: ".NAME.XXXXXX", with NAME cut short
// where the whole would be longer than a file name may be.
std::string ReplacementPrefix(const std::string& file) {
  const std::string dir = DirectoryOf(file);
  std::string base = file.substr(file.rfind('/') + 1);
  constexpr std::size_t kDecoration = 8;  // the dots and the six characters
  if (base.size() + kDecoration > NAME_MAX) base.resize(NAME_MAX - kDecoration);
  return (dir == "/" ? "" : dir) + "/." + base + ".";
}

constexpr char kNameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kUniqueLength = 6;

std::string UniqueEnding() {
  static std::uint64_t state = 0;
  if (state == 0) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    state = (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(now.tv_sec) ^
            (static_cast<std::uint64_t>(getpid()) << 40) ^ 0x9E3779B97F4A7C15ull;
  }
  std::string ending;
  for (std::size_t i = 0; i < kUniqueLength; ++i) {
    state ^= state << 13;  // xorshift: names need only differ, not be secret
    state ^= state >> 7;
    state ^= state << 17;
    ending += kNameCharacters[state % (sizeof kNameCharacters - 1)];
  }
  return ending;
}

// The name of the new version of a file that only one process at a time replaces (its
// lock says so): always the same, so that one left by a killed run is found at once.
std::string ExclusiveReplacementName(const std::string& file) { return ReplacementPrefix(file) + "NEWVER"; }

// Removes a new version that a killed run left under the exclusive name; only a regular
// file, never what a link there would lead to.
void RemoveLeftOver(const std::string& name) {
  struct stat st;
  if (lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(name.c_str());
}

// An unnamed new file can be linked to a name later only through /proc.
bool UnnamedFilesCanBeNamed() {
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
}

mode_t NewFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
  }();
  return mode;
}

void IgnoreAlarm(int) {}

// Waits for the open-file-description lock on `fd` until `deadline`. The wait is cut
// short by SIGALRM; the timer repeats every few milliseconds after the deadline's first
// shot, so a signal that comes just before the wait begins cannot leave it unbounded.
FileSystem::LockOutcome WaitForLock(int fd, struct flock* lock, std::chrono::steady_clock::time_point deadline) {
  struct sigaction quiet {}, old {};
  quiet.sa_handler = IgnoreAlarm;
  sigemptyset(&quiet.sa_mask);
  quiet.sa_flags = 0;  // no SA_RESTART: the signal must end the wait
  sigaction(SIGALRM, &quiet, &old);
  FileSystem::LockOutcome outcome = FileSystem::LockOutcome::kTimedOut;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(left.count() / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
    timer.it_interval.tv_usec = 10000;
    setitimer(ITIMER_REAL, &timer, nullptr);
    const int result = fcntl(fd, F_OFD_SETLKW, lock);
    const int err = errno;
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    if (result == 0) {
      outcome = FileSystem::LockOutcome::kLocked;
      break;
    }
    if (err != EINTR) {
      outcome = FileSystem::LockOutcome::kRefused;
      break;
    }
  }
  sigaction(SIGALRM, &old, nullptr);
  return outcome;
}

struct flock ExclusiveLock() {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;  // from the start to the end, whatever the file's size
  return lock;
}

class PosixFileSystem final : public FileSystem {
 public:
  IoStatus OpenForReading(const std::string& name, int* handle) override {
    return OpenFile(name, O_RDONLY, true, handle);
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
    // The descriptor is released even when close reports an error, so it is never retried.
    if (close(handle) == 0 || errno == EINTR) return kOk;
    return HostError(errno, IoKind::kWrite);
  }

  IoStatus CreateReplacement(const std::string& name, Replacement* replacement) override {
    const ReplacementPlan plan = PlanReplacement(name);
    replacement->in_place = plan.in_place;
    if (!plan.status.ok()) return plan.status;
    const Resolved& resolved = plan.resolved;
    const std::string& file = resolved.path;
    replacement->target = file;
    if (plan.in_place) return OpenInPlace(replacement);

    const std::string dir = DirectoryOf(file);
    int fd = -1;
    std::string temporary;
    if (UnnamedFilesCanBeNamed()) fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (!UnnamedFilesCanBeNamed() || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      // No unnamed files here: a named one, which a killed run leaves behind.
      if (replacement->exclusive) {
        temporary = ExclusiveReplacementName(file);
        RemoveLeftOver(temporary);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      }
      if (fd < 0 && (!replacement->exclusive || errno == EEXIST)) {  // not ours to remove
        replacement->exclusive = false;
        temporary = ReplacementPrefix(file) + std::string(kUniqueLength, 'X');
        fd = mkostemp(temporary.data(), O_CLOEXEC);
      }
    }
    if (fd < 0) {
      const int err = errno;
      if (RefusedByDirectory(err)) {
        replacement->in_place = true;
        return OpenInPlace(replacement);
      }
      return HostError(err, IoKind::kOpen, dir + "/");
    }
    mode_t mode = NewFileMode();
    if (resolved.exists) {
      mode = resolved.st.st_mode & 07777;
      // The owner first: changing it clears set-id bits that fchmod then puts back.
      if (fchown(fd, resolved.st.st_uid, resolved.st.st_gid) != 0) {
        (void)!fchown(fd, static_cast<uid_t>(-1), resolved.st.st_gid);
      }
    }
    if (fchmod(fd, mode) != 0) {
      const int err = errno;
      close(fd);
      if (!temporary.empty()) unlink(temporary.c_str());
      return HostError(err, IoKind::kOpen, file);
    }
    replacement->handle = fd;
    replacement->temporary = temporary;
    return kOk;
  }

  IoStatus NameReplacement(Replacement* replacement) override {
    if (replacement->in_place || !replacement->temporary.empty()) return kOk;
    const std::string self = "/proc/self/fd/" + std::to_string(replacement->handle);
    const auto link_as = [&](std::string name) {
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
      replacement->temporary = std::move(name);
      return 0;
    };
    if (replacement->exclusive) {
      const std::string name = ExclusiveReplacementName(replacement->target);
      int err = link_as(name);
      if (err == EEXIST) {
        RemoveLeftOver(name);  // a killed run's version goes; anything else of that name stays
        err = link_as(name);
      }
      if (err != EEXIST) return err == 0 ? kOk : HostError(err, IoKind::kWrite, name);
      replacement->exclusive = false;
    }
    for (int tries = 0; tries < 100; ++tries) {
      const std::string name = ReplacementPrefix(replacement->target) + UniqueEnding();
      const int err = link_as(name);
      if (err != EEXIST) return err == 0 ? kOk : HostError(err, IoKind::kWrite, name);
    }
    return HostError(EEXIST, IoKind::kWrite);
  }

  IoStatus TruncateHere(int handle) override {
    struct stat st;
    if (fstat(handle, &st) != 0) return HostError(errno, IoKind::kWrite);
    if (!S_ISREG(st.st_mode)) return kOk;
    const off_t end = lseek(handle, 0, SEEK_CUR);
    if (end < 0 || ftruncate(handle, end) != 0) return HostError(errno, IoKind::kWrite);
    return kOk;
  }

  IoStatus Rename(const std::string& from, const std::string& to) override {
    if (rename(from.c_str(), to.c_str()) == 0) return kOk;
    return HostError(errno, IoKind::kWrite, to);
  }

  IoStatus SyncDirectoryOf(const std::string& path) override {
    const std::string dir = DirectoryOf(path);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return HostError(errno, IoKind::kOpen, dir);
    const IoStatus result = fsync(fd) == 0 || errno == EINVAL ? kOk : HostError(errno, IoKind::kWrite);
    close(fd);
    return result;
  }

  void Remove(const std::string& name) override { unlink(name.c_str()); }

  bool SameFile(const std::string& a, const std::string& b) override {
    if (!Representable(a) || !Representable(b)) return false;
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
  }

  IoStatus LockFile(const std::string& name, std::chrono::steady_clock::time_point deadline, int* handle,
                    LockOutcome* outcome) override {
    // A write lock needs a handle open for writing; a file this process may not write
    // cannot be locked, and is refused anyway before anything of it is written. Only a
    // regular file is locked: opening a pipe for writing would keep its reader waiting
    // for ever, and a device may act on being opened.
    if (!Representable(name)) return kUnrepresentable;
    struct stat st;
    if (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      *outcome = LockOutcome::kRefused;
      return kOk;
    }
    int fd = -1;
    const IoStatus opened = OpenFile(name, O_RDWR, true, &fd);
    if (!opened.ok()) return opened;
    struct flock lock = ExclusiveLock();
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) {
      *outcome = LockOutcome::kLocked;
    } else if (errno == EAGAIN || errno == EACCES) {
      *outcome = WaitForLock(fd, &lock, deadline);
    } else {
      *outcome = LockOutcome::kRefused;  // ENOLCK, EOPNOTSUPP, EINVAL: no locks here
    }
    if (*outcome != LockOutcome::kLocked) {
      close(fd);
      return kOk;
    }
    *handle = fd;
    return kOk;
  }

  IoStatus IsSameFile(int handle, const std::string& name, bool* same) override {
    if (!Representable(name)) return kUnrepresentable;
    struct stat open_file, named;
    if (fstat(handle, &open_file) != 0) return HostError(errno, IoKind::kRead);
    if (stat(name.c_str(), &named) != 0) return HostError(errno, IoKind::kOpen, name);
    *same = open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
    return kOk;
  }

  IoStatus LockOpenFile(int handle, int* holder) override {
    struct flock lock = ExclusiveLock();
    if (fcntl(handle, F_OFD_SETLK, &lock) != 0) return HostError(errno, IoKind::kWrite);
    // A second descriptor of the same open file: the lock stays when `handle` is closed.
    const int fd = fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return HostError(errno, IoKind::kOpen);
    *holder = fd;
    return kOk;
  }

  IoStatus ChangeDirectory(const std::string& path) override {
    if (!Representable(path)) return IoStatus{DosCode::kPathNotFound, ENOENT};
    if (chdir(path.c_str()) == 0) return kOk;
    return IoStatus{DosCode::kPathNotFound, errno};
  }

  ReplaceCheck CheckReplaceable(const std::string& name) override {
    const ReplacementPlan plan = PlanReplacement(name);
    ReplaceCheck check{plan.status, plan.in_place, plan.directory_error};
    if (!plan.status.ok() || !plan.in_place) return check;
    // In place, the file itself is opened for writing, and created when it does not exist.
    const Resolved& resolved = plan.resolved;
    if (plan.names_directory) {
      // The open to create it fails: "is a directory" when the way to its last part
      // leads to a directory, else as that way fails.
      std::string stripped = name;
      while (stripped.size() > 1 && stripped.back() == '/') stripped.pop_back();
      struct stat st;
      int err = EISDIR;
      if (stat(DirectoryOf(stripped).c_str(), &st) != 0) {
        err = errno;
      } else if (!S_ISDIR(st.st_mode)) {
        err = ENOTDIR;
      }
      check.status = HostError(err, IoKind::kOpen, name);
    } else if (!resolved.exists) {
      if (plan.directory_error != 0) check.status = HostError(plan.directory_error, IoKind::kOpen, resolved.path);
    } else if (S_ISDIR(resolved.st.st_mode)) {
      check.status = HostError(EISDIR, IoKind::kOpen, resolved.path);
    } else if (faccessat(AT_FDCWD, resolved.path.c_str(), W_OK, AT_EACCESS) != 0) {
      check.status = HostError(errno, IoKind::kOpen, resolved.path);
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
  // The file itself, opened for writing without truncating it: TruncateHere cuts it to
  // the new length once everything is written, so a screen that is its own welcome
  // screen is read whole while it is rewritten with the same bytes.
  static IoStatus OpenInPlace(Replacement* replacement) {
    return OpenFile(replacement->target, O_WRONLY | O_CREAT, false, &replacement->handle);
  }
};

}  // namespace

FileSystem& HostFileSystem() {
  static PosixFileSystem host;
  return host;
}
