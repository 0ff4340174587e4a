#ifndef KESTRAVO_TESTS_RUN_PROGRAM_H_
#define KESTRAVO_TESTS_RUN_PROGRAM_H_

#include <string>
#include <vector>

#include "tests/scratch_dir.h"

/// How the built program is started for an end-to-end test.
struct RunOptions {
  bool close_stdout = false;        // start with descriptor 1 closed
  bool close_all_standard = false;  // start with descriptors 0 to 2 closed
  bool reader_gone = false;         // standard output is a pipe nobody reads
  bool as_unprivileged = false;     // when run as root, run as "nobody" instead
  long memory_limit = 0;            // address space limit in bytes, 0 for none
  int file_limit = 0;               // limit on open descriptors, 0 for none
  bool errors_to_output = false;    // standard error on standard output's pipe, as 2>&1
  /// Standard output and standard error on one terminal (a pty whose line discipline
  /// passes the bytes through unchanged); `output` then holds what the terminal got.
  bool on_terminal = false;
  /// With `on_terminal`: standard input is that terminal too, and these bytes are typed
  /// on it as the program starts (the terminal echoes them into `output`).
  std::string typed = {};
  /// Changes to the environment: "NAME=value" sets NAME, a bare "NAME" unsets it.
  std::vector<std::string> environment = {};
  /// The date ("YYYY-MM-DD") the program runs at, for a test whose result depends on it;
  /// such a test first skips where !CanSetProgramDate. Empty: KESTRAVO_TEST_DATE's, or
  /// the machine's (tests/test_date.h).
  std::string date = {};
  /// For a test that ages files against the machine's clock: the program keeps that
  /// clock, whatever KESTRAVO_TEST_DATE says (its result cannot depend on the date).
  bool machine_clock = false;
};

/// The date ("YYYY-MM-DD") `program` is started at, as `options` and KESTRAVO_TEST_DATE
/// ask (tests/test_date.h); empty for the machine's date, which the tracers and FUSE
/// daemons a test starts always keep (and what they start with them).
std::string StartDate(const std::string& program, const RunOptions& options);

/// In a child about to start a program: its environment moved to `date`, if not empty.
void StartAtDate(const std::string& date);

struct RunResult {
  std::string output;  // standard output, as bytes
  std::string errors;  // standard error, when it has its own pipe
  int status = -1;     // exit status, or 128 + signal when killed by one
};

/// True in a cross build, whose tests run under an emulator (qemu-user) on this machine.
bool UnderEmulator();

/// The words that start `program`: in a cross build, a program built for the target (an
/// ELF file for the machine these tests were built for) is started by the emulator, which
/// comes first; a host program (strace, a shell) and every program of a native build are
/// started alone.
std::vector<std::string> StartCommand(const std::string& program);

/// Runs `program` (as StartCommand starts it) with `args` in directory `dir`, standard
/// input from /dev/null, and waits for it (at most 30 seconds, after which it is killed).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                     const RunOptions& options = {});

/// The program to start with `as_unprivileged`: when running as root, a copy of `program`
/// in a directory of its own under /tmp that every user may enter, since the build tree
/// may sit where user nobody cannot reach (a clone under /root or in a 0700 directory).
/// Otherwise `program` itself. Returns "" and sets `why_not` when nobody cannot run the
/// copy either (a /tmp mounted noexec, say). The copy is removed when the process ends.
std::string ProgramForUnprivileged(const std::string& program, std::string* why_not);

#endif  // KESTRAVO_TESTS_RUN_PROGRAM_H_
