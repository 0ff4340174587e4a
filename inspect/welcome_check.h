#ifndef KESTRAVO_INSPECT_WELCOME_CHECK_H_
#define KESTRAVO_INSPECT_WELCOME_CHECK_H_

#include <string>
#include <vector>

#include "rotation/finding.h"
#include "support/file_system.h"

/// Checks the welcome path as runs meet it: empty, one of the run's other files (the
/// lists `named_lists` the schedule names, SCREENS.LST, SCREENS.PCK), a file or directory
/// runs cannot write, and numbered screens beside it that a BBS may show instead.
std::vector<Finding> CheckWelcomePath(FileSystem& fs, const std::string& path,
                                      const std::vector<std::string>& named_lists);

#endif  // KESTRAVO_INSPECT_WELCOME_CHECK_H_
