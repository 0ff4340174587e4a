#ifndef KESTRAVO_SUPPORT_PATH_FORM_H_
#define KESTRAVO_SUPPORT_PATH_FORM_H_

#include <string>
#include <string_view>
#include <vector>

/// How a host writes paths. POSIX: "/" between directories, and a path that starts with
/// "/" is absolute. DOS (Windows): "\" and "/" both separate directories and "\" is
/// written; a path that starts with either, or with a drive ("C:"), does not go on from
/// the current directory.
enum class PathForm { kPosix, kDos };

/// The form of this host's paths.
PathForm HostPathForm();

/// Whether `path` starts with a drive letter and a colon ("C:").
bool StartsWithDrive(std::string_view path);

/// Whether `path` names its file without the current directory's help.
bool IsAbsolutePath(std::string_view path, PathForm form);

/// The directory `path` names its file in: "." where it names none, the root itself
/// ("/", or "\", "C:\" in DOS form) for a file there, and a drive alone ("C:") for
/// "C:NAME".
std::string DirectoryPart(std::string_view path, PathForm form);

/// The file's own name in `path`: what follows its last separator (or its drive).
std::string LastPart(std::string_view path, PathForm form);

/// The path of `path` from where `directory` leads ("" for the current directory):
/// `path` itself where it is absolute, else the two with a separator between them where
/// `directory` does not end in one: "/" on POSIX; on DOS the one `directory` uses, "\"
/// where it has none.
std::string JoinPath(std::string_view directory, std::string_view path, PathForm form);

/// The names between the separators of `path`, in order: its directories, then its file.
/// Empty ones (of "//" or a separator at either end) are left out; a drive stays part of
/// the first name.
std::vector<std::string> PathParts(std::string_view path, PathForm form);

/// `name` with its ASCII letters in upper case, as DOS folds a name (it folded no other
/// letters the same way on every code page).
std::string UpperLetters(std::string_view name);

/// True when `a` and `b` are the same text but for the case of ASCII letters: file
/// names as DOS and BBS software compare them.
bool SameLetters(std::string_view a, std::string_view b);

#endif  // KESTRAVO_SUPPORT_PATH_FORM_H_
