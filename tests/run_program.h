#ifndef KESTRAVO_TESTS_RUN_PROGRAM_H_
#define KESTRAVO_TESTS_RUN_PROGRAM_H_

#include <string>
#include <vector>

/// How the built program is started for an end-to-end test.
struct RunOptions {
  bool close_stdout = false;       // start with descriptor 1 closed
  bool close_all_standard = false;  // start with descriptors 0 to 2 closed
  bool reader_gone = false;        // standard output is a pipe nobody reads
  bool as_unprivileged = false;    // when run as root, run as "nobody" instead
  long memory_limit = 0;           // address space limit in bytes, 0 for none
};

struct RunResult {
  std::string output;  // standard output, as bytes
  int status = -1;     // exit status, or 128 + signal when killed by one
};

/// Runs `program` with `args` in directory `dir`, standard input from /dev/null, and
/// waits for it (at most 30 seconds, after which it is killed).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options = {});

/// A fresh scratch directory under /tmp, removed with its contents by the destructor.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) const;
  std::string Get(const std::string& name) const;
  bool Has(const std::string& name) const;
  /// The names in the directory, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

#endif  // KESTRAVO_TESTS_RUN_PROGRAM_H_
