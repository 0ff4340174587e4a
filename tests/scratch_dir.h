#ifndef KESTRAVO_TESTS_SCRATCH_DIR_H_
#define KESTRAVO_TESTS_SCRATCH_DIR_H_

#include <string>
#include <vector>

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

#endif  // KESTRAVO_TESTS_SCRATCH_DIR_H_
