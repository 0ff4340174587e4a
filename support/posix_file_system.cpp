// The host side of the file layer: the only code that calls the operating system for
// files. Each failed call becomes an IoStatus at once: its DOS code and the errno behind it.
//
// Files are opened with O_NONBLOCK and switched back to blocking right away, so that a
// name that turns out to be a pipe or a device cannot hang the run on the open itself.
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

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

  IoStatus OpenForWriting(const std::string& name, int* handle) override {
    return OpenFile(name, O_WRONLY | O_CREAT | O_TRUNC, false, handle);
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

  IoStatus CreateReplacement(const std::string& name, int* handle, std::string* temporary,
                             std::string* target) override {
    if (!Representable(name)) return kUnrepresentable;
    std::unique_ptr<char, decltype(&std::free)> real(realpath(name.c_str(), nullptr), &std::free);
    if (!real) return HostError(errno, IoKind::kOpen, name);
    const std::string file = real.get();

    // The rename needs only the directory to be writable; a list that the sysop made
    // read-only (or immutable, or on a read-only disk) must still refuse to be changed.
    if (faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) return HostError(errno, IoKind::kOpen, file);
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return HostError(errno, IoKind::kOpen, file);

    const std::string dir = DirectoryOf(file);
    std::string pattern = (dir == "/" ? "" : dir) + "/." + file.substr(file.rfind('/') + 1) + ".XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return HostError(errno, IoKind::kOpen, pattern);
    // The owner first: changing it clears set-id bits that fchmod then puts back.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    if (fchmod(fd, st.st_mode & 07777) != 0) {
      const int err = errno;
      close(fd);
      unlink(pattern.c_str());
      return HostError(err, IoKind::kOpen, pattern);
    }
    *handle = fd;
    *temporary = pattern;
    *target = file;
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

  IoStatus LockFile(const std::string& name, std::chrono::steady_clock::time_point deadline, int* handle,
                    LockOutcome* outcome) override {
    // A write lock needs a handle open for writing; a file this process may not write
    // cannot be locked, and is refused anyway before anything of it is written.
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
};

}  // namespace

FileSystem& HostFileSystem() {
  static PosixFileSystem host;
  return host;
}
