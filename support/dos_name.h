#ifndef KESTRAVO_SUPPORT_DOS_NAME_H_
#define KESTRAVO_SUPPORT_DOS_NAME_H_

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/checked_io.h"
#include "support/dos_text_file.h"
#include "support/file_system.h"

/// What FindAsDos made of a name.
struct DosName {
  enum class Outcome {
    kFound,        // `on_disk` is the file DOS would open for the name
    kNone,         // no entry matches, not even ignoring case
    kSeveral,      // `matches` holds the entries that match ignoring case, none exactly
    kDriveLetter,  // the name starts with a drive ("C:"), which this host has not
  };
  Outcome outcome = Outcome::kNone;
  std::string on_disk;
  std::vector<std::string> matches;  // as paths the program can open, sorted
  bool as_cp437 = false;             // found (or the several matches) for the name read as code page 437
};

/// The directories FindAsDos has read, kept for one step that looks up many names (the
/// check of every entry of a list against the welcome screen): each directory is read
/// once, and a name is found in it ignoring case without a pass over all its entries.
class DosNameCache {
 public:
  struct Listing {
    std::set<std::string> names;
    std::map<std::string, std::vector<std::string>> by_letters;  // upper-case name: the entries
  };
  /// The listing of `dir` ("." for the current directory), read on first use; null when
  /// it cannot be read.
  const Listing* Of(FileSystem& fs, const std::string& dir);

 private:
  std::map<std::string, std::optional<Listing>> listings_;
};

/// The one place where a name that a list or the schedule gives (or SCREENS.LST,
/// SCREENS.PCK) is resolved when it cannot be opened as it is written; every step that
/// opens or checks such a name comes here, so they all find the same file.
///
/// First as DOS would find it: "\" separates directories as "/" does, and each part of
/// the path, the directories' included, is the entry of its directory with exactly that
/// name or else the one entry equal to it ignoring ASCII case (not on Windows, whose open
/// already looked that way). Then, when that finds nothing, the name's bytes read as code
/// page 437 and written in UTF-8 (Cp437NameInUtf8), opened as they are and then looked up
/// the same DOS way: the name of a board written on DOS whose bytes happen to be UTF-8 as
/// well (C3 A9, "├⌐" in code page 437, is "é" in UTF-8), or whose files were copied to a
/// disk that names them in UTF-8. Reads directories with ListDirectory and opens only the
/// code page 437 reading, to see whether it is there. kFound only for a name other than
/// `name` itself. With `cache`, directories are read through it.
DosName FindAsDos(FileSystem& fs, const std::string& name, DosNameCache* cache = nullptr);

/// How every step that takes a name from a list or the schedule reaches its file: `reach`
/// is tried with `name` as written and, only when it finds no file of that name (returns
/// false), with the name FindAsDos finds for it, if any. Returns whether an attempt found
/// the file; `*found` (if given) receives FindAsDos's answer when it was asked.
bool ReachAsDos(FileSystem& fs, const std::string& name, const std::function<bool(const std::string&)>& reach,
                DosName* found = nullptr, DosNameCache* cache = nullptr);

/// The identity of the file `name` (from a list or the schedule) leads to, reached as a
/// run's open reaches it (ReachAsDos); nothing when it leads to none.
std::optional<FileIdentity> IdentityAsDos(FileSystem& fs, const std::string& name, DosNameCache* cache = nullptr);

/// For the sysop, why `name` was not found as DOS would find it: the several matches, the
/// drive letter, or that its code page 437 reading is not there either; empty for kFound
/// and for kNone of a name that has no other reading.
std::string WhyNotFoundAsDos(const std::string& name, const DosName& found);

/// FileExists for a name that a list or the schedule gives: when no file has the name
/// `*name` as written, the file FindAsDos finds for it counts, and `*name` becomes that
/// file's name. When neither is there, `*why` (if given) receives WhyNotFoundAsDos's text
/// and `*refusal` (if given) FileExists's refusal of the name as written.
bool FileExistsAsDos(FileSystem& fs, std::string* name, IoStatus* refusal = nullptr, std::string* why = nullptr);

/// For the sysop's check of the files: FileExistsAsDos on `*name`, and what to say of it:
/// "MAIN.ANS is main.ans on this disk" for a name found only as DOS would find it, which
/// reading found it for a name found as code page 437, why none was taken where
/// WhyNotFoundAsDos gives a reason, "" otherwise. Names in it are shown visibly
/// (VisibleOnTerminal). With `cache`, directories are read through it.
std::string NoteAsDos(FileSystem& fs, std::string* name, DosNameCache* cache = nullptr);

/// Emplaces `file` with `role`, `name` and `options` and opens it for reading; when no
/// file has that name, the file FindAsDos finds for it instead (`file` then carries that
/// name). Throws the failed open's IoFailure when neither can be opened, with
/// WhyNotFoundAsDos's text as its reason where there is one.
void OpenForReadingAsDos(std::optional<DosTextFile>& file, FileSystem& fs, FileRole role, const std::string& name,
                         const DosTextFile::Options& options = {});

#endif  // KESTRAVO_SUPPORT_DOS_NAME_H_
