// A preload library for the tests: renames and removals as an SMB share through a FUSE
// client answers them. A rename is refused with EBUSY while this process has its source
// or its target open, and a removal while it has the file open; a rename whose target's
// last part is named in KESTRAVO_HELD_OPEN is refused always, as if another program (a
// BBS node showing the welcome screen) held that file open. Every file system says it is
// the kernel's SMB client (CIFS), as the program tells one whose renames over open files
// may be refused. Everything else goes to the C library.
// (Both names of the statfs calls are defined here, each as itself.)
#undef _FILE_OFFSET_BITS
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Whether any descriptor of this process leads to the file `name` in `dir` leads to.
bool OpenHere(int dir, const char* name) {
  struct stat named;
  if (fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return false;
  const int own = dirfd(fds);
  bool open = false;
  while (const dirent* entry = readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd == own) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == named.st_dev && st.st_ino == named.st_ino) {
      open = true;
      break;
    }
  }
  closedir(fds);
  return open;
}

bool HeldElsewhere(const char* name) {
  const char* held = std::getenv("KESTRAVO_HELD_OPEN");
  if (held == nullptr || *held == '\0') return false;
  const char* slash = std::strrchr(name, '/');
  return std::strcmp(slash != nullptr ? slash + 1 : name, held) == 0;
}

int Refused() {
  errno = EBUSY;
  return -1;
}

}  // namespace

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  using Next = int (*)(int, const char*, int, const char*);
  static const Next next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "renameat"));
  if (OpenHere(from_dir, from) || OpenHere(to_dir, to) || HeldElsewhere(to)) return Refused();
  return next(from_dir, from, to_dir, to);
}

extern "C" int rename(const char* from, const char* to) { return renameat(AT_FDCWD, from, AT_FDCWD, to); }

extern "C" int unlinkat(int dir, const char* name, int flags) {
  using Next = int (*)(int, const char*, int);
  static const Next next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "unlinkat"));
  if ((flags & AT_REMOVEDIR) == 0 && OpenHere(dir, name)) return Refused();
  return next(dir, name, flags);
}

namespace {

constexpr std::uint32_t kCifs = 0xFF534D42;

template <typename Buffer>
int AsCifs(int looked, Buffer* buffer) {
  // (f_type is a signed int on 32-bit ARM: the same 32 bits.)
  if (looked == 0) buffer->f_type = static_cast<decltype(buffer->f_type)>(kCifs);
  return looked;
}

}  // namespace

// Each of the four names of the calls, as the program's build reaches them. Where and
// Buffer are types, which no parentheses may enclose.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define AS_CIFS(symbol, Where, Buffer)                                          \
  extern "C" int symbol(Where where, Buffer* buffer) {                          \
    using Next = int (*)(Where, Buffer*);                                       \
    static const Next next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, #symbol)); \
    return AsCifs(next(where, buffer), buffer);                                 \
  }

AS_CIFS(statfs, const char*, struct statfs)
AS_CIFS(fstatfs, int, struct statfs)
AS_CIFS(statfs64, const char*, struct statfs64)
AS_CIFS(fstatfs64, int, struct statfs64)
// NOLINTEND(bugprone-macro-parentheses)
