#include "tests/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#ifdef KESTRAVO_UNDER_WINE
#include "tests/wine_console_text.h"
#endif
#include "tests/test_date.h"

namespace {

constexpr uid_t kNobody = 65534;

// The machine an ELF file is for (its class, data encoding and e_machine), empty for a
// file that is no ELF file or cannot be read.
std::string ElfMachine(const std::string& path) {
  char header[20] = {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  const ssize_t got = read(fd, header, sizeof header);
  close(fd);
  if (got != static_cast<ssize_t>(sizeof header) || std::string(header, 4) !=
                                                        "\x7f"
                                                        "ELF")
    return "";
  return std::string(header + 4, 2) + std::string(header + 18, 2);
}

// Splits the setting at each bar: "a|-L|b" gives "a", "-L" and "b". An empty setting gives no
// words, which UnderEmulator reads as a native build. A bar at the very end adds no empty word,
// but two in a row do.
std::vector<std::string> EmulatorWords() {
  std::vector<std::string> words;
  const std::string joined = KESTRAVO_EMULATOR;
  std::size_t start = 0;
  while (start < joined.size()) {
    const std::size_t bar = std::min(joined.find('|', start), joined.size());
    words.push_back(joined.substr(start, bar - start));
    start = bar + 1;
  }
  return words;
}

void ApplyEnvironment(const std::vector<std::string>& changes) {
  for (const std::string& change : changes) {
    // Only the first equals sign separates, so "A=b=c" sets A to "b=c", and "A=" sets A to an
    // empty value instead of unsetting it.
    const auto equals = change.find('=');
    if (equals == std::string::npos) {
      unsetenv(change.c_str());
    } else {
      setenv(change.substr(0, equals).c_str(), change.substr(equals + 1).c_str(), 1);
    }
  }
}

// A pty master, with the name of its terminal in `*terminal`.
int OpenPty(std::string* terminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("pty");
  *terminal = ptsname(master);
  return master;
}

// In the child: the terminal as descriptors 1 and 2 (and 0 with `input`), passing bytes
// through unchanged (no LF to CR LF), so the test sees exactly what the program wrote.
void UseTerminal(const std::string& terminal, bool input) {
  setsid();
  const int fd = open(terminal.c_str(), O_RDWR);
  if (fd < 0) _exit(126);
  termios modes{};
  if (tcgetattr(fd, &modes) != 0) _exit(126);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (tcsetattr(fd, TCSANOW, &modes) != 0) _exit(126);
  if (input) dup2(fd, 0);
  dup2(fd, 1);
  dup2(fd, 2);
  if (fd > 2) close(fd);
}

// A copy of the program that user nobody can reach; removed at exit.
class UnprivilegedCopy {
 public:
  // Sets path_ only once all steps have succeeded, so an empty path goes with a reason in
  // why_not_. dir_ is set as soon as the directory exists, which lets the destructor remove it
  // after a later failure too.
  explicit UnprivilegedCopy(const std::string& program) {
    char pattern[] = "/tmp/kestravo-program-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      why_not_ = "cannot make a directory under /tmp for a copy of the program";
      return;
    }
    dir_ = pattern;
    const std::string copy = dir_ + "/kestravo";
    std::error_code error;
    std::filesystem::copy_file(program, copy, error);
    // mkdtemp makes the directory with mode 0700, which would keep nobody out.
    if (error || chmod(dir_.c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0) {
      why_not_ = "cannot copy the program to " + dir_;
      return;
    }
    if (!NobodyMayRun(copy)) {
      why_not_ = "user nobody may not run " + copy + " (is /tmp mounted noexec?)";
      return;
    }
    path_ = copy;
  }
  ~UnprivilegedCopy() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& path() const { return path_; }
  const std::string& why_not() const { return why_not_; }

 private:
  // Tries it in a child, since a process that has given up root cannot take it back. The child
  // leaves through _exit, so the test process's exit handlers do not run twice.
  static bool NobodyMayRun(const std::string& program) {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
      _exit(access(program.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::string dir_;
  std::string path_;
  std::string why_not_;
};

}  // namespace

bool UnderEmulator() {
#ifdef KESTRAVO_UNDER_WINE
  return true;  // the program runs under Wine, whose clock faketime does not move either
#endif
  return !EmulatorWords().empty();
}

std::vector<std::string> StartCommand(const std::string& program) {
  // Under qemu-user this process's own executable is the target's, so a program of the
  // same machine is one of this build's.
  static const std::string own_machine = ElfMachine("/proc/self/exe");
  std::vector<std::string> words;
  // Without the check for empty, a script, whose machine is also empty, would match when this
  // executable's own header could not be read.
  if (UnderEmulator() && !own_machine.empty() && ElfMachine(program) == own_machine) words = EmulatorWords();
  words.push_back(program);
  return words;
}

std::string StartDate(const std::string& program, const RunOptions& options) {
  // libfaketime takes descriptors of its own as it starts, which a limit on them counts.
  if (options.machine_clock || options.file_limit > 0) return "";
  const std::string base = program.substr(program.rfind('/') + 1);
  // A tracer would be moved with what it traces and count libfaketime's calls as the
  // program's; a FUSE daemon under libfaketime deadlocks.
  if (base == "strace" || base == "bindfs" || base == "smbnetfs") return "";
  return ProgramDate(options.date);
}

void StartAtDate(const std::string& date) {
  if (!date.empty()) ApplyEnvironment(DateEnvironment(date));
}

std::string ProgramForUnprivileged(const std::string& program, std::string* why_not) {
#ifdef KESTRAVO_UNDER_WINE
  *why_not = "not under Wine: Wine cannot run as user nobody, its prefix is root's";
  return "";
#endif
  if (geteuid() != 0) return program;
  // Made on the first call as root; later calls get the same path and reason.
  static const UnprivilegedCopy copy(program);
  *why_not = copy.why_not();
  return copy.path();
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                     const RunOptions& options) {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  std::string terminal;
  const bool errors_apart = !options.errors_to_output && !options.on_terminal;
  if (options.on_terminal) {
    out[0] = OpenPty(&terminal);
  } else if (pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  if (errors_apart && pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> command = StartCommand(program);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  const std::string date = StartDate(program, options);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    ApplyEnvironment(options.environment);
    StartAtDate(date);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    close(null);
    if (options.on_terminal) {
      UseTerminal(terminal, !options.typed.empty());
    } else if (options.reader_gone) {
      int gone[2];
      if (pipe(gone) != 0) _exit(126);
      close(gone[0]);
      dup2(gone[1], 1);
      close(gone[1]);
    } else {
      dup2(out[1], 1);
    }
    if (errors_apart) dup2(err[1], 2);
    if (options.errors_to_output) dup2(1, 2);
    if (options.close_stdout) close(1);
    if (options.close_all_standard) {
      close(0);
      close(1);
      close(2);
    }
    // Nothing the test process holds open (ctest's own pipes, say) reaches the program,
    // so a descriptor limit means the same under ctest as anywhere.
    close_range(3, ~0U, 0);
    if (options.as_unprivileged && geteuid() == 0) {
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    }
    if (options.memory_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(options.memory_limit), static_cast<rlim_t>(options.memory_limit)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    if (options.file_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_limit), static_cast<rlim_t>(options.file_limit)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    signal(SIGPIPE, SIG_DFL);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (out[1] >= 0) close(out[1]);
  if (err[1] >= 0) close(err[1]);
  // Typed ahead: the terminal keeps the lines until the program reads them.
  if (options.on_terminal && !options.typed.empty() &&
      write(out[0], options.typed.data(), options.typed.size()) != static_cast<ssize_t>(options.typed.size())) {
    throw std::runtime_error("typing on the terminal");
  }
  RunResult result;
  struct Stream {
    int fd;
    std::string* text;
  };
  std::vector<Stream> open_streams = {{out[0], &result.output}};
  if (errors_apart) open_streams.push_back({err[0], &result.errors});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  char buffer[65536];
  while (!open_streams.empty()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    std::vector<pollfd> polls;
    for (const Stream& s : open_streams) polls.push_back(pollfd{s.fd, POLLIN, 0});
    if (poll(polls.data(), polls.size(), static_cast<int>(left.count())) <= 0) continue;
    for (std::size_t i = polls.size(); i-- > 0;) {
      if (polls[i].revents == 0) continue;
      const ssize_t n = read(open_streams[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        open_streams[i].text->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // The end of a pipe, or EIO from a pty master once the program has closed it.
        open_streams.erase(open_streams.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  close(out[0]);
  if (err[0] >= 0) close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!date.empty()) RemoveDateLeftOvers(pid);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#ifdef KESTRAVO_UNDER_WINE
  if (program == KESTRAVO_BINARY) {
    result.output = AsPosixConsoleText(result.output, "standard output");
    result.errors = AsPosixConsoleText(result.errors, "standard error");
  }
#endif
  return result;
}
