// A preload library for the tests: every fcntl record-lock request says yes and locks
// nothing, as on file systems that grant locks without keeping anyone out (a FUSE mount
// forwarding locks, NFS mounted without its lock service on nodes of two machines). With
// KESTRAVO_LOCKS_ANSWER=busy in the environment, every request to lock says "busy"
// instead (EAGAIN and EACCES by turns), while the question who holds a lock still says
// nobody, as on file systems whose locks always fail so. Every other fcntl request goes
// to the C library.
//
// The library defines both fcntl and fcntl64, so it is built with the C library's own
// names for each, whatever file offsets the rest of the build asks for.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using Fcntl = int (*)(int, int, ...);

bool IsRecordLock(int cmd) {
  switch (cmd) {
    case F_SETLK:
    case F_SETLKW:
    case F_GETLK:
#if defined(F_SETLK64) && F_SETLK64 != F_SETLK
    // 32-bit machines: the requests of a program built with 64-bit file offsets.
    case F_SETLK64:
    case F_SETLKW64:
    case F_GETLK64:
#endif
#ifdef F_OFD_SETLK
    case F_OFD_SETLK:
    case F_OFD_SETLKW:
    case F_OFD_GETLK:
#endif
      return true;
    default: return false;
  }
}

int Forward(bool is_fcntl64, int fd, int cmd, void* arg) {
  static Fcntl next_fcntl = reinterpret_cast<Fcntl>(dlsym(RTLD_NEXT, "fcntl"));
  static Fcntl next_fcntl64 = reinterpret_cast<Fcntl>(dlsym(RTLD_NEXT, "fcntl64"));
  const Fcntl next = is_fcntl64 && next_fcntl64 != nullptr ? next_fcntl64 : next_fcntl;
  if (IsRecordLock(cmd)) {
    auto* lock = static_cast<struct flock*>(arg);
    if (cmd == F_GETLK
#ifdef F_OFD_GETLK
        || cmd == F_OFD_GETLK
#endif
    ) {
      lock->l_type = F_UNLCK;  // nobody holds it, says the lying file system
      return 0;
    }
    static const bool busy = std::getenv("KESTRAVO_LOCKS_ANSWER") != nullptr &&
                             std::strcmp(std::getenv("KESTRAVO_LOCKS_ANSWER"), "busy") == 0;
    if (busy && lock->l_type != F_UNLCK) {
      static int answers = 0;
      errno = ++answers % 2 == 0 ? EAGAIN : EACCES;
      return -1;
    }
    return 0;
  }
  return next(fd, cmd, arg);
}

}  // namespace

extern "C" int fcntl(int fd, int cmd, ...) {
  // Every request takes one argument or none; read as a pointer, it is passed on as given.
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  return Forward(false, fd, cmd, arg);
}

extern "C" int fcntl64(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  return Forward(true, fd, cmd, arg);
}
