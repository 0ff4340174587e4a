#ifndef KESTRAVO_SUPPORT_MODE_FILES_H_
#define KESTRAVO_SUPPORT_MODE_FILES_H_

#include <string>

#include "support/file_system.h"

/// What the modes other than a run (the checks, the rehearsals, the gallery) ask of the
/// host besides a run's own operations. None of them is on a run's way.
class ModeFiles {
 public:
  virtual ~ModeFiles() = default;

  /// What CreateReplacement(name) would do, found without doing it: the failure it would
  /// meet (ok when none), and whether it would rewrite the file in place; when that is
  /// because the file's directory takes no new version from this process,
  /// `directory_error` is why (the host's error number).
  struct ReplaceCheck {
    IoStatus status;
    bool in_place = false;
    int directory_error = 0;
  };
  virtual ReplaceCheck CheckReplaceable(const std::string& name) = 0;

  /// Opens the directory `path` leads to for a program that writes files of its own
  /// there by descriptor (the gallery): walked as a welcome screen's path is, with every
  /// link on the way followed by hand under the same rule, and its last part made (never
  /// its parents) when it is missing. `*handle` is the host's descriptor of it, which the
  /// caller closes. Code 5 on a host that offers none.
  virtual IoStatus OpenDirectoryToWrite(const std::string& path, int* handle) = 0;
};

/// The modes' questions of the host behind `fs`; null where it has none.
ModeFiles* ModeFilesOf(FileSystem& fs);
/// ModeFiles::CheckReplaceable of the host behind `fs`; where it has none, a rewrite that
/// meets no failure.
ModeFiles::ReplaceCheck CheckReplaceable(FileSystem& fs, const std::string& name);

/// What kind of file `name` leads to, as FileSystem::Look finds it, for the modes that
/// say so: missing where the look finds nothing, unknown where it fails otherwise.
enum class FileKind { kUnknown, kMissing, kRegular, kDirectory, kFifo, kDevice, kOther };
FileKind KindOf(FileSystem& fs, const std::string& name);

#endif  // KESTRAVO_SUPPORT_MODE_FILES_H_
