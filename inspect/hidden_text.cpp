// Text a sysop wrote behind a file's Ctrl-Z, which runs never read: the schedule's and
// the lists' checks both count it.
#include "inspect/hidden_text.h"

#include <string_view>
#include <utility>

#include "support/dos_text_file.h"

std::size_t BytesHiddenByCtrlZ(FileSystem& fs, FileRole role, const std::string& name,
                               std::optional<IoFailure>* failure) {
  failure->reset();
  std::size_t behind = 0, meaningful_end = 0;
  try {
    DosTextFile file(fs, role, name);
    file.OpenForReading();
    file.ReadBehindCtrlZ([&](std::string_view piece) {
      // The Ctrl-Z itself, the first byte behind the text, is no byte hidden.
      for (const char c : piece) {
        if (behind++ > 0 && c != kCtrlZ && c != '\r' && c != '\n') meaningful_end = behind;
      }
    });
    // Left to close without a report: runs never read this far.
  } catch (IoFailure& failed) {
    *failure = std::move(failed);
    return 0;
  }
  return meaningful_end > 0 ? behind - 1 : 0;
}
