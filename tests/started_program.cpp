/*
 * Forks a child that sets its directory, streams and date and then becomes the program, while the
 * parent returns at once with the pid. A status_ below 0 means the child has not been reaped;
 * whichever of Finished, Kill or Wait reaps it stores the status, so no later call signals a pid
 * that the system may have reused.
 */
#include "tests/started_program.h"

#include "tests/run_program.h"
#include "tests/test_date.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// Never negative, so it cannot be taken for the -1 of an unreaped run: exit 5 gives 5, SIGKILL (9)
// gives 137.
int StatusOf(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                               const int* gate, bool machine_clock) {
  std::vector<std::string> command = StartCommand(program);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of command, which must stay unchanged until execvp.
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const std::string date = StartDate(program, RunOptions{.machine_clock = machine_clock});
  dated_ = !date.empty();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (null > 2) close(null);
    if (gate != nullptr) {
      // The child's own copy of the write end would keep the pipe open, and the read below would
      // never see its end.
      close(gate[1]);
      char byte;
      while (read(gate[0], &byte, 1) > 0) {
      }
      close(gate[0]);
    }
    StartAtDate(date);
    execvp(argv[0], argv.data());
    _exit(127);
  }
}

StartedProgram::StartedProgram(StartedProgram&& other) noexcept
    : pid_(other.pid_), status_(other.status_), dated_(other.dated_) {
  // The destructor then leaves the run alone when a growing vector moves its elements.
  other.pid_ = -1;
}

StartedProgram::~StartedProgram() {
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    int wait_status = 0;
    waitpid(pid_, &wait_status, 0);
  }
  if (pid_ > 0 && dated_) RemoveDateLeftOvers(pid_);
}

bool StartedProgram::Finished() {
  if (status_ >= 0) return true;
  int wait_status = 0;
  if (waitpid(pid_, &wait_status, WNOHANG) != pid_) return false;
  status_ = StatusOf(wait_status);
  return true;
}

void StartedProgram::Kill() {
  if (Finished()) return;
  kill(pid_, SIGKILL);
  int wait_status = 0;
  waitpid(pid_, &wait_status, 0);
  status_ = StatusOf(wait_status);
}

int StartedProgram::Wait(int timeout_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (!Finished()) {
    if (std::chrono::steady_clock::now() > deadline) {
      // A run that ended just before this is still unreaped, so the signal changes nothing and its
      // real status is returned.
      kill(pid_, SIGKILL);
      int wait_status = 0;
      waitpid(pid_, &wait_status, 0);
      status_ = StatusOf(wait_status);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status_;
}
