// A preload library for the tests: the new version named in KESTRAVO_SWEPT (its last
// part) is removed the moment this process has created it, before the run can lock it,
// once, as another run's look for killed runs' left-overs could remove it in that
// instant. Everything else goes to the C library.
// Both names of the open call are defined here, each as itself.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool swept = false;

int Sweep(int fd, int dir, const char* name, int flags) {
  const char* wanted = std::getenv("KESTRAVO_SWEPT");
  if (fd < 0 || swept || wanted == nullptr || (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL)) return fd;
  const char* slash = std::strrchr(name, '/');
  if (std::strcmp(slash != nullptr ? slash + 1 : name, wanted) != 0) return fd;
  swept = true;
  unlinkat(dir, name, 0);
  return fd;
}

using Open = int (*)(int, const char*, int, ...);

int OpenAndSweep(const char* symbol, int dir, const char* name, int flags, mode_t mode) {
  const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, symbol));
  return Sweep(next(dir, name, flags, mode), dir, name, flags);
}

mode_t ModeOf(int flags, va_list args) { return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0; }

}  // namespace

// The program reaches the call under either name, as its build chose.
#define SWEEPING_OPEN(symbol)                                        \
  extern "C" int symbol(int dir, const char* name, int flags, ...) { \
    va_list args;                                                    \
    va_start(args, flags);                                           \
    const mode_t mode = ModeOf(flags, args);                         \
    va_end(args);                                                    \
    return OpenAndSweep(#symbol, dir, name, flags, mode);            \
  }

SWEEPING_OPEN(openat)
SWEEPING_OPEN(openat64)
