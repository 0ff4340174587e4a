// Names written on DOS or Windows, found on a disk that tells case apart. There MAIN.ANS,
// main.ans and Main.Ans are one file and ART\MAIN.ANS names a file in a folder; a board's
// directory unzipped or copied from a FAT disk often holds main.ans and art/ where its
// lists say MAIN.ANS and ART\MAIN.ANS. The program opens every name as it is written
// first, so a name that exists costs nothing more; only a missing one is looked up here.
// A name that matches several entries is not guessed at: which one DOS meant cannot be
// told, so it stays not found and the sysop is told which entries there are.
//
// A list written on DOS holds its names in code page 437. Read as UTF-8, some of them are
// other names (├⌐ is C3 A9, é in UTF-8), and a board copied to a disk that names its
// files in UTF-8 has its names in letters, not in DOS's bytes; so a name found in no
// other way is tried once more in its code page 437 reading.
#include "support/dos_name.h"

#include <algorithm>
#include <utility>

#include "support/console.h"
#include "support/cp437.h"
#include "support/host_names.h"
#include "support/path_form.h"

namespace {

bool NotFound(const IoStatus& status) {
  return status.code == DosCode::kFileNotFound || status.code == DosCode::kPathNotFound;
}

// `dir` is "" for the current directory. The path is one this host opens: "/" between
// its parts, whichever separator the name was written with.
std::string Join(const std::string& dir, const std::string& entry) { return JoinPath(dir, entry, PathForm::kPosix); }

}  // namespace

const DosNameCache::Listing* DosNameCache::Of(FileSystem& fs, const std::string& dir) {
  const auto [at, added] = listings_.try_emplace(dir);
  if (added) {
    std::vector<std::string> entries;
    if (fs.ListDirectory(dir, &entries).ok()) {
      Listing& listing = at->second.emplace();
      for (std::string& entry : entries) {
        listing.by_letters[UpperLetters(entry)].push_back(entry);
        listing.names.insert(std::move(entry));
      }
    }
  }
  return at->second ? &*at->second : nullptr;
}

namespace {

// The entries of the disk that `name` leads to as DOS would find it, ignoring ASCII case.
DosName FindIgnoringCase(FileSystem& fs, const std::string& name, DosNameCache* cache) {
  DosName result;
  if (StartsWithDrive(name)) {
    result.outcome = DosName::Outcome::kDriveLetter;
    return result;
  }
  // "\" separates directories as "/" does (the drive is left out above).
  const std::vector<std::string> components = PathParts(name, PathForm::kDos);
  if (components.empty()) return result;
  std::string path = IsAbsolutePath(name, PathForm::kDos) ? "/" : "";
  for (const std::string& component : components) {
    if (component == "." || component == "..") {
      path = Join(path, component);
      continue;
    }
    // Without a cache of the caller's, one of this look-up's own.
    DosNameCache own;
    const DosNameCache::Listing* listing = (cache != nullptr ? *cache : own).Of(fs, path.empty() ? "." : path);
    if (listing == nullptr) return result;
    if (listing->names.count(component) != 0) {
      path = Join(path, component);
      continue;
    }
    const auto same_letters = listing->by_letters.find(UpperLetters(component));
    if (same_letters == listing->by_letters.end()) return result;
    std::vector<std::string> matches;
    for (const std::string& entry : same_letters->second) matches.push_back(Join(path, entry));
    if (matches.size() > 1) {
      std::sort(matches.begin(), matches.end());
      result.outcome = DosName::Outcome::kSeveral;
      result.matches = std::move(matches);
      return result;
    }
    path = matches.front();
  }
  if (path == name) return result;  // there, but it could not be opened for another reason
  result.outcome = DosName::Outcome::kFound;
  result.on_disk = path;
  return result;
}

}  // namespace

DosName FindAsDos(FileSystem& fs, const std::string& name, DosNameCache* cache) {
  DosName result;
  // On Windows the open already looked the DOS way.
  if (!HostTakesDosNames()) result = FindIgnoringCase(fs, name, cache);
  if (result.outcome != DosName::Outcome::kNone) return result;
  const std::string reading = Cp437NameInUtf8(name);
  if (reading == name) return result;
  DosName as_cp437;
  if (FileExists(fs, reading)) {
    as_cp437.outcome = DosName::Outcome::kFound;
    as_cp437.on_disk = reading;
  } else if (!HostTakesDosNames()) {
    as_cp437 = FindIgnoringCase(fs, reading, cache);
  }
  if (as_cp437.outcome == DosName::Outcome::kNone) return result;
  as_cp437.as_cp437 = true;
  return as_cp437;
}

std::string WhyNotFoundAsDos(const std::string& name, const DosName& found) {
  switch (found.outcome) {
    case DosName::Outcome::kSeveral: {
      std::string list;
      for (const std::string& match : found.matches) list += (list.empty() ? "" : ", ") + VisibleOnTerminal(match);
      return std::string(found.as_cp437 ? "no file has this name, nor its reading in code page 437, and "
                                        : "no file has this name, and ") +
             std::to_string(found.matches.size()) + " match " + (found.as_cp437 ? "that" : "it") + " ignoring case (" +
             list + "), so none is taken for it; rename all but one of them";
    }
    case DosName::Outcome::kDriveLetter:
      return "drive " + name.substr(0, 2) + " is not known on this host; write the path as this host knows it, " +
             "without the drive letter and with / between its directories";
    case DosName::Outcome::kNone:
      if (const std::string reading = Cp437NameInUtf8(name); reading != name) {
        // A name that is not UTF-8 is shown in its code page 437 reading already.
        return IsUtf8(name) ? "no file has this name read as UTF-8, nor read as code page 437 ('" +
                                  VisibleOnTerminal(reading) + "')"
                            : "no file has this name, in the bytes of code page 437 or in UTF-8";
      }
      break;
    case DosName::Outcome::kFound: break;
  }
  return "";
}

bool ReachAsDos(FileSystem& fs, const std::string& name, const std::function<bool(const std::string&)>& reach,
                DosName* found, DosNameCache* cache) {
  if (reach(name)) return true;
  DosName other = FindAsDos(fs, name, cache);
  const bool reached = other.outcome == DosName::Outcome::kFound && reach(other.on_disk);
  if (found != nullptr) *found = std::move(other);
  return reached;
}

std::optional<FileIdentity> IdentityAsDos(FileSystem& fs, const std::string& name, DosNameCache* cache) {
  std::optional<FileIdentity> identity;
  ReachAsDos(
      fs, name,
      [&](const std::string& candidate) {
        FileIdentity id;
        FileFacts facts;
        const IoStatus status = fs.Look(candidate, &facts);
        id = facts.identity;
        if (status.ok()) identity = id;
        // A file that is there but cannot be looked at is not looked for under another name.
        return !NotFound(status);
      },
      nullptr, cache);
  return identity;
}

namespace {

// FileExistsAsDos, and in `*as_cp437` whether it was the code page 437 reading that found it.
bool ExistsAsDos(FileSystem& fs, std::string* name, IoStatus* refusal, std::string* why, bool* as_cp437,
                 DosNameCache* cache = nullptr) {
  bool first = true;
  std::string reached;
  DosName found;
  const bool exists = ReachAsDos(
      fs, *name,
      [&](const std::string& candidate) {
        const bool there = FileExists(fs, candidate, std::exchange(first, false) ? refusal : nullptr);
        if (there) reached = candidate;
        return there;
      },
      &found, cache);
  if (exists) {
    *as_cp437 = reached != *name && found.as_cp437;
    *name = reached;
  } else if (why != nullptr) {
    *why = WhyNotFoundAsDos(*name, found);
  }
  return exists;
}

}  // namespace

bool FileExistsAsDos(FileSystem& fs, std::string* name, IoStatus* refusal, std::string* why) {
  bool as_cp437 = false;
  return ExistsAsDos(fs, name, refusal, why, &as_cp437);
}

std::string NoteAsDos(FileSystem& fs, std::string* name, DosNameCache* cache) {
  const std::string written = *name;
  std::string why;
  bool as_cp437 = false;
  if (ExistsAsDos(fs, name, nullptr, &why, &as_cp437, cache) && *name != written) {
    std::string note = VisibleOnTerminal(written) + " is " + VisibleOnTerminal(*name) + " on this disk";
    // Which reading found it: the name's bytes as code page 437, not as UTF-8 (or, for a
    // name that is not UTF-8, and so shown in code page 437 already, its letters in UTF-8).
    if (as_cp437) {
      note += IsUtf8(written) ? ", the name read as code page 437, not as UTF-8"
                              : ", the name's code page 437 letters written in UTF-8";
    }
    return note;
  }
  if (why.empty()) return "";
  return std::string("'").append(VisibleOnTerminal(written)).append("': ").append(why);
}

void OpenForReadingAsDos(std::optional<DosTextFile>& file, FileSystem& fs, FileRole role, const std::string& name,
                         const DosTextFile::Options& options) {
  std::optional<IoFailure> not_found;  // the open of the name as written
  DosName found;
  const bool opened = ReachAsDos(
      fs, name,
      [&](const std::string& candidate) {
        file.emplace(fs, role, candidate, options);
        try {
          file->OpenForReading();
          return true;
        } catch (IoFailure& failure) {
          // The file FindAsDos found fails as it fails; only the name as written may be
          // looked for elsewhere.
          if (not_found || !NotFound(IoStatus{failure.code, failure.host_error})) throw;
          not_found = std::move(failure);
          return false;
        }
      },
      &found);
  if (opened) return;
  if (std::string why = WhyNotFoundAsDos(name, found); !why.empty()) not_found->reason = std::move(why);
  throw *not_found;
}
