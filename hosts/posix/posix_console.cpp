// The console on POSIX hosts: terminals are told apart with isatty, text goes out with
// write(2), and a line ends in LF, as terminals and logs there expect.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/console.h"

namespace {

Display DisplayOf(int fd) { return ChooseDisplay(isatty(fd) == 1, std::getenv("TERM"), std::getenv("NO_COLOR")); }

}  // namespace

Console Console::ForStandardOutput() { return Console(STDOUT_FILENO, DisplayOf(STDOUT_FILENO)); }

// Diagnostics are read line by line, in event logs as much as on a terminal: a name's
// control bytes (an LF, an ESC) are made visible wherever standard error goes, so each
// diagnostic stays one line and a log cannot carry a live escape sequence.
Console Console::ForStandardError() { return Console(STDERR_FILENO, Display::kTerminal); }

int Console::Flush() {
  if (fd_ < 0) return 0;  // kept in Pending, for whoever made a console without a descriptor
  std::size_t done = 0;
  int failed = 0;
  while (done < pending_.size()) {
    const ssize_t n = write(fd_, pending_.data() + done, pending_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      failed = n < 0 ? errno : EIO;  // gone or full: the rest of the console text is dropped
      break;
    }
  }
  pending_.clear();
  return failed;
}

bool ProtectStandardStreams() {
  bool output_open = true;
  // One question for the three: poll marks a descriptor that is not open POLLNVAL.
  struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const bool polled = poll(standard, 3, 0) >= 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (polled ? (standard[fd].revents & POLLNVAL) == 0 : fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) output_open = false;
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  signal(SIGPIPE, SIG_IGN);
  return output_open;
}

bool StandardErrorJoinsOutput() {
  // One file, or two terminals (a terminal is a character device: nothing else is asked).
  struct stat out, err;
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
  if (out.st_dev == err.st_dev && out.st_ino == err.st_ino) return true;
  return S_ISCHR(out.st_mode) && S_ISCHR(err.st_mode) && isatty(STDOUT_FILENO) == 1 && isatty(STDERR_FILENO) == 1;
}

bool WaitForNextScreen(std::string_view prompt) {
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) return true;
  for (std::size_t done = 0; done < prompt.size();) {
    const ssize_t n = write(STDOUT_FILENO, prompt.data() + done, prompt.size() - done);
    if (n <= 0 && errno != EINTR) return true;  // nobody to show it to: nobody to wait for
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  // The line as the terminal hands it over; only its first byte counts.
  char first = 0, c = 0;
  for (bool any = false;;) {
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (!any) first = c;
    any = true;
    if (c == '\n') break;
  }
  return first != 'q' && first != 'Q';
}

bool LocaleUsesUtf8() {
  // Asked once, and the program's own locale put back: nothing else in it depends on one.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}
