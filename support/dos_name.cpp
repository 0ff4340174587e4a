// Names written on DOS or Windows, found on a disk that tells case apart. There MAIN.ANS,
// main.ans and Main.Ans are one file and ART\MAIN.ANS names a file in a folder; a board's
// directory unzipped or copied from a FAT disk often holds main.ans and art/ where its
// lists say MAIN.ANS and ART\MAIN.ANS. The program opens every name as it is written
// first, so a name that exists costs nothing more; only a missing one is looked up here.
// A name that matches several entries is not guessed at: which one DOS meant cannot be
// told, so it stays not found and the sysop is told which entries there are.
#include "support/dos_name.h"

#include <algorithm>
#include <utility>

#include "support/host_names.h"

namespace {

// ASCII only: DOS folded no other letters the same way on every code page.
std::string UpperLetters(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

bool NotFound(const IoStatus& status) {
  return status.code == DosCode::kFileNotFound || status.code == DosCode::kPathNotFound;
}

bool HasDriveLetter(const std::string& name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// The names of a path between its separators, "/" and "\" alike: its directories, then its file.
std::vector<std::string> NamesBetweenSeparators(const std::string& name) {
  std::vector<std::string> components;
  std::string component;
  for (const char c : name) {
    if (c == '/' || c == '\\') {
      if (!component.empty()) components.push_back(component);
      component.clear();
    } else {
      component += c;
    }
  }
  if (!component.empty()) components.push_back(component);
  return components;
}

// `dir` is "" for the current directory.
std::string Join(const std::string& dir, const std::string& entry) {
  if (dir.empty()) return entry;
  return dir == "/" ? "/" + entry : dir + "/" + entry;
}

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

DosName FindAsDos(FileSystem& fs, const std::string& name, DosNameCache* cache) {
  DosName result;
  if (HostTakesDosNames()) return result;  // the open already looked the DOS way
  if (HasDriveLetter(name)) {
    result.outcome = DosName::Outcome::kDriveLetter;
    return result;
  }
  const std::vector<std::string> components = NamesBetweenSeparators(name);
  if (components.empty()) return result;
  std::string path = name[0] == '/' || name[0] == '\\' ? "/" : "";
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

std::string WhyNotFoundAsDos(const std::string& name, const DosName& found) {
  switch (found.outcome) {
    case DosName::Outcome::kSeveral: {
      std::string list;
      for (const std::string& match : found.matches) list += (list.empty() ? "" : ", ") + match;
      return "no file has this name, and " + std::to_string(found.matches.size()) +
             " match it ignoring case (" + list + "), so none is taken for it; rename all but one of them";
    }
    case DosName::Outcome::kDriveLetter:
      return "drive " + name.substr(0, 2) + " is not known on this host; write the path as this host knows it, " +
             "without the drive letter and with / between its directories";
    case DosName::Outcome::kFound:
    case DosName::Outcome::kNone:
      break;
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
        const IoStatus status = fs.IdentityOf(candidate, &id);
        if (status.ok()) identity = id;
        // A file that is there but cannot be looked at is not looked for under another name.
        return !NotFound(status);
      },
      nullptr, cache);
  return identity;
}

bool FileExistsAsDos(FileSystem& fs, std::string* name, IoStatus* refusal, std::string* why) {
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
      &found);
  if (exists) {
    *name = reached;
  } else if (why != nullptr) {
    *why = WhyNotFoundAsDos(*name, found);
  }
  return exists;
}

std::string NoteAsDos(FileSystem& fs, std::string* name) {
  const std::string written = *name;
  std::string why;
  if (FileExistsAsDos(fs, name, nullptr, &why) && *name != written) return written + " is " + *name + " on this disk";
  return why.empty() ? "" : "'" + written + "': " + why;
}

void OpenForReadingAsDos(std::optional<DosTextFile>& file, FileSystem& fs, FileRole role, const std::string& name) {
  std::optional<IoFailure> not_found;  // the open of the name as written
  DosName found;
  const bool opened = ReachAsDos(
      fs, name,
      [&](const std::string& candidate) {
        file.emplace(fs, role, candidate);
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
