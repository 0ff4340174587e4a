#ifndef KESTRAVO_SUPPORT_COMPANION_PROGRAM_H_
#define KESTRAVO_SUPPORT_COMPANION_PROGRAM_H_

#include <string>
#include <vector>

/// Replaces this process by the program `name`, looked for beside this program's own file
/// and then in each of `directories` in turn (a relative one is taken from the directory
/// this program's file is in), and runs it with `args` (its own name first). A file found
/// is run only when it is a regular file that may be executed and, in a process of root,
/// belongs to root and may be written by no one else; it is run from the descriptor it
/// was checked on. Returns only when no program was started, with why in words.
std::string StartCompanion(const std::string& name, const std::vector<std::string>& directories,
                           const std::vector<std::string>& args);

#endif  // KESTRAVO_SUPPORT_COMPANION_PROGRAM_H_
