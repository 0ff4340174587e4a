#ifndef KESTRAVO_INSPECT_LIST_CHECK_H_
#define KESTRAVO_INSPECT_LIST_CHECK_H_

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rotation/finding.h"
#include "support/checked_io.h"
#include "support/file_system.h"

/// What the check of one screen list found.
struct ListCheck {
  std::vector<Finding> findings;  // in the order the checks find them, not by line
  /// The screens its entries name that can be opened, each with its first entry.
  std::map<std::string, std::size_t> screens;
};

/// Checks the list `name` as runs that rotate it meet it: that it can be read and
/// rewritten, its line ends, empty entries, screens that cannot be opened, its markers,
/// text hidden behind a Ctrl-Z and, when `welcome_path` is given, a welcome screen that
/// is one of its screens. Entries are read as the rotation reads them.
ListCheck CheckList(FileSystem& fs, const std::string& name, const std::string* welcome_path);

/// The finding of a welcome screen `welcome_path` that is a screen one of `entries` (the
/// lines of the list `name`) names, as a run finds it; nothing when it is none.
std::optional<Finding> WelcomeAmongScreensOf(FileSystem& fs, const std::string& name,
                                             const std::vector<std::string_view>& entries,
                                             const std::string& welcome_path);
/// The same for the list `name` read as a run reads it; nothing when it cannot be read.
std::optional<Finding> WelcomeAmongScreensOf(FileSystem& fs, const std::string& name, const std::string& welcome_path);

#endif  // KESTRAVO_INSPECT_LIST_CHECK_H_
