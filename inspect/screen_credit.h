#ifndef KESTRAVO_INSPECT_SCREEN_CREDIT_H_
#define KESTRAVO_INSPECT_SCREEN_CREDIT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspect/sauce.h"
#include "inspect/screen_check.h"
#include "rotation/finding.h"
#include "support/file_system.h"

/// The SAUCE record of the screen `name`, found as a run finds the screen (as written,
/// else as DOS would) and read to its end in bounded memory; nothing when it has none,
/// cannot be read, or is a device or a pipe, which are not read.
std::optional<SauceRecord> ReadSauce(FileSystem& fs, const std::string& name);

/// The credit of `record` as the sysop's terminal may show it: translated from code
/// page 437 when `utf8`, and with control bytes made visible (VisibleOnTerminal).
std::string ShownCredit(const SauceRecord& record, bool utf8);

/// What the check says of the screen `name` from its record: the credit as a note, and a
/// warning for each thing the record asks that callers will not see as drawn (more than
/// 80 columns, iCE colours where the art blinks, a font other than the PC's), for a file
/// size that is not the art's, and for a record that callers get as text; a date that is
/// no date is a note. `scan` has
/// read the screen up to its first Ctrl-Z, which is `copied` bytes into the file.
std::vector<Finding> SauceFindings(const std::string& name, const SauceRecord& record, const ScreenScan& scan,
                                   std::uint64_t copied, bool utf8);

#endif  // KESTRAVO_INSPECT_SCREEN_CREDIT_H_
