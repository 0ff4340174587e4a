#ifndef KESTRAVO_TESTS_STARTED_PROGRAM_H_
#define KESTRAVO_TESTS_STARTED_PROGRAM_H_

#include <sys/types.h>

#include <string>
#include <vector>

/// The built program started in the background (as StartCommand in tests/run_program.h
/// starts it) in directory `dir`, with standard input
/// and output on /dev/null, for tests that run several at once. With a `gate` (the two
/// ends of a pipe), the program is only started once every writer has closed the pipe, so that many
/// runs can be let go at the same instant. The run is at KESTRAVO_TEST_DATE's date as
/// RunProgram's are, or at the machine's with `machine_clock`. The destructor kills a run
/// that is still going and waits for it.
class StartedProgram {
 public:
  StartedProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                 const int* gate = nullptr, bool machine_clock = false);
  ~StartedProgram();
  StartedProgram(StartedProgram&& other) noexcept;
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;
  StartedProgram& operator=(StartedProgram&&) = delete;

  /// True once the run has ended; does not wait.
  bool Finished();
  /// Kills the run with SIGKILL, as a crash or a sysop's kill would, and waits for it.
  void Kill();
  /// Waits for the end of the run (killing it after `timeout_seconds`) and returns its
  /// exit status, or 128 + signal when a signal ended it.
  int Wait(int timeout_seconds = 60);

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  bool dated_ = false;  // started at a test's date (tests/test_date.h)
};

#endif  // KESTRAVO_TESTS_STARTED_PROGRAM_H_
