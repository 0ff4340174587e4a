#ifndef KESTRAVO_ROTATION_FINDING_H_
#define KESTRAVO_ROTATION_FINDING_H_

#include <cstddef>
#include <string>
#include <string_view>

/// How bad a finding of the read-only checks is: an error is something a run gets wrong
/// (a failure, a screen that is never shown), a warning something callers may see wrongly,
/// a note what a run will do that the sysop may not expect.
enum class Severity { kError, kWarning, kNote };

/// One thing a check found in one file, with what will happen and how to mend it.
struct Finding {
  std::string file;
  std::size_t line = 0;  // from 1; 0 when no one line is meant
  Severity severity = Severity::kWarning;
  std::string text;
};

/// `text` with its control bytes shown as ^J, ^[ and the like, so that a name or a line
/// quoted in a finding keeps the finding on one line and cannot move the cursor.
inline std::string Visible(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += '^';
      out += static_cast<char>(byte ^ 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

#endif  // KESTRAVO_ROTATION_FINDING_H_
