// The run's refusals: a welcome path that leads to one of the run's own files (a list,
// the schedule, a screen that a list names) would have that file replaced with a
// screen's art, and a list the schedule chose that is really the schedule or a screen
// would be rotated as a list. Each is found by the files names lead to, as the run's
// own opens reach them.
#include "rotation/refusals.h"

#include <algorithm>
#include <utility>

#include "rotation/screen_list.h"
#include "support/dos_text_file.h"
#include "support/path_form.h"
#include "support/user_rights.h"

namespace {
// Where the host takes "\" between directories (Windows), it separates the welcome path's parts too.
std::string DirectoryPart(const std::string& path) { return DirectoryPart(path, HostPathForm()); }

std::string LastPart(const std::string& path) { return LastPart(path, HostPathForm()); }

// A name from a list or the schedule as the DOS look-up reads it on every host: "\"
// separates its parts as "/" does.
std::string AsDosPath(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// Whether `name` leads to a file, and which (FileSystem::Look).
bool LookedUp(FileSystem& fs, const std::string& name, FileIdentity* id) {
  FileFacts facts;
  if (!fs.Look(name, &facts).ok()) return false;
  *id = facts.identity;
  return true;
}

// The schedule as runs found it: `schedule_name`, or SCREENS.PCK as written when they
// found none (a file a sysop may yet name so, or one that may not be read); none when
// the name was seen to lead to no file (`absent`).
std::optional<FileIdentity> ScheduleIdentity(FileSystem& fs, const std::string& schedule_name, bool absent = false) {
  if (!schedule_name.empty()) return IdentityAsDos(fs, schedule_name);
  if (absent) return std::nullopt;
  FileIdentity id;
  if (!LookedUp(fs, kScheduleName, &id)) return std::nullopt;
  return id;
}

// Whether the welcome screen, once a run has made it, is the file that later runs reach
// for `name`: a name that leads to no file as written is looked for under the welcome
// screen's name if its directory is the welcome screen's.
bool WelcomeWouldTake(FileSystem& fs, const WelcomeFile& welcome, const std::string& name) {
  if (!welcome.directory) return false;
  FileIdentity id;
  if (LookedUp(fs, name, &id)) return false;  // found as written, whatever is made beside it
  const std::string path = AsDosPath(name);
  const std::optional<FileIdentity> directory = IdentityAsDos(fs, DirectoryPart(path));
  return directory == welcome.directory && SameLetters(LastPart(path), welcome.name);
}

// The lists other than `list_name` whose screens a run must not write over: SCREENS.LST
// and every list the schedule names, each once, as the files they lead to.
std::vector<std::pair<std::string, FileIdentity>> OtherLists(FileSystem& fs, const std::string& list_name,
                                                             const std::vector<std::string>& named_lists) {
  std::optional<std::optional<FileIdentity>> rotated;  // looked up only for a list of another name
  std::vector<std::pair<std::string, FileIdentity>> others;
  std::vector<std::string> names{kDefaultList};
  names.insert(names.end(), named_lists.begin(), named_lists.end());
  for (const std::string& name : names) {
    if (name == list_name) continue;
    if (!rotated) rotated = IdentityAsDos(fs, list_name);
    const std::optional<FileIdentity> file = IdentityAsDos(fs, name);
    if (!file || file == *rotated) continue;
    if (std::any_of(others.begin(), others.end(), [&](const auto& other) { return other.second == *file; })) continue;
    others.emplace_back(name, *file);
  }
  return others;
}

// The entry, and the list, of `others` whose screen is `file`; 0 for none.
std::size_t ScreenOfOtherList(FileSystem& fs, const WelcomeFile& file,
                              const std::vector<std::pair<std::string, FileIdentity>>& others, std::string* list) {
  DosNameCache cache;
  for (const auto& [name, identity] : others) {
    std::string text;
    if (const std::size_t entry = ScreenEntryOf(fs, file, EntriesIfReadable(fs, name, text), &cache); entry != 0) {
      *list = name;
      return entry;
    }
  }
  return 0;
}

}  // namespace

int OpenListAsRunsDo(FileSystem& fs, const std::string& name) {
  const FileSystem::LockAttempt opened = fs.TryLockFile(name, FileSystem::LockTry::kReadOnly);
  CheckedIo(opened.status, kListOpen, name);
  return opened.handle;
}

std::vector<std::string_view> EntriesIfReadable(FileSystem& fs, const std::string& name, std::string& text) {
  std::vector<std::string_view> entries;
  try {
    std::optional<DosTextFile> file;
    OpenForReadingAsDos(file, fs, FileRole::kScreenList, name, {.bounds = &kListBounds});
    file->ReadAllLines(text, entries);
    file->Close();
  } catch (const IoFailure&) {
    entries.clear();
  }
  return entries;
}

std::size_t ScreenEntryOf(FileSystem& fs, const WelcomeFile& file, const std::vector<std::string_view>& entries,
                          DosNameCache* cache) {
  if (!file.file && !file.directory) return 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view screen = EntryScreenName(entries[i]);
    if (screen.empty()) continue;
    const std::string name(screen);
    if (file.file) {
      if (IdentityAsDos(fs, name, cache) == file.file) return i + 1;
      continue;
    }
    // A file still to be made has no identity yet: only an entry that ends in its name,
    // in any case, can find it once it is made.
    if (SameLetters(LastPart(AsDosPath(name)), file.name) && WelcomeWouldTake(fs, file, name)) return i + 1;
  }
  return 0;
}

// The welcome screen, which the command line names, is looked at with the rights of the
// user who started the run, as it is written; the board's names with the board's rights.
WelcomeFile FindWelcome(FileSystem& fs, const std::string& welcome_path) {
  const CallerRights caller(fs);
  WelcomeFile welcome;
  FileIdentity id;
  if (LookedUp(fs, welcome_path, &id)) {
    welcome.file = id;
  } else if (LookedUp(fs, DirectoryPart(welcome_path), &id)) {
    welcome.directory = id;
    welcome.name = LastPart(welcome_path);
  }
  return welcome;
}

std::size_t ScreenEntryOf(FileSystem& fs, const std::string& path, const std::vector<std::string_view>& entries) {
  DosNameCache cache;
  return ScreenEntryOf(fs, FindWelcome(fs, path), entries, &cache);
}

// A list the schedule chose that is really SCREENS.PCK or a screen of another list
// would be rotated as a list: its bytes after a Ctrl-Z dropped, a marker written into it.
std::string ListIsNoList(FileSystem& fs, const std::string& list_name, const std::vector<std::string>& named_lists,
                         const std::string& schedule_name) {
  const std::optional<FileIdentity> list = IdentityAsDos(fs, list_name);
  if (!list) return "";
  if (ScheduleIdentity(fs, schedule_name) == list) {
    return "the date schedule chose SCREENS.PCK itself as the screen list";
  }
  std::string other;
  if (const std::size_t entry =
          ScreenOfOtherList(fs, WelcomeFile{list, {}, ""}, OtherLists(fs, list_name, named_lists), &other);
      entry != 0) {
    return "the date schedule chose a screen as the screen list: entry " + std::to_string(entry) + " of " + other +
           " names it";
  }
  return "";
}

std::string WelcomeIsOwnFile(FileSystem& fs, const WelcomeFile& welcome, const std::string& list_name,
                             const std::vector<std::string>& named_lists, const std::string& schedule_name,
                             const KnownFiles& known) {
  if (!welcome.file) {
    // A welcome screen still to be made must not be made under a name that runs take for
    // one of their own files before the file they take for it now.
    if (WelcomeWouldTake(fs, welcome, kDefaultList))
      return "runs look for the screen list SCREENS.LST under this name first";
    if (WelcomeWouldTake(fs, welcome, kScheduleName)) {
      return "runs look for the date schedule SCREENS.PCK under this name first";
    }
    for (const std::string& named : named_lists) {
      if (WelcomeWouldTake(fs, welcome, named)) {
        return "runs look for the screen list " + named + ", which the date schedule names, under this name first";
      }
    }
    return "";
  }
  if ((known.list ? known.list : IdentityAsDos(fs, list_name)) == welcome.file) {
    return "it is the screen list " + list_name;
  }
  if (ScheduleIdentity(fs, schedule_name, known.schedule_absent) == welcome.file) {
    return "it is the date schedule SCREENS.PCK";
  }
  if (list_name != kDefaultList && IdentityAsDos(fs, kDefaultList) == welcome.file) {
    return "it is the screen list SCREENS.LST";
  }
  for (const std::string& named : named_lists) {
    if (IdentityAsDos(fs, named) == welcome.file)
      return "it is the screen list " + named + ", which the date schedule names";
  }
  return "";
}

std::string WelcomeIsScreen(FileSystem& fs, const WelcomeFile& welcome, const std::string& list_name,
                            const std::vector<std::string_view>& entries, const std::vector<std::string>& named_lists) {
  if (!welcome.file && !welcome.directory) return "";
  const auto why = [&](std::size_t entry, const std::string& list) {
    const std::string screen = "the screen that entry " + std::to_string(entry) + " of " + list + " names";
    return welcome.file ? "it is " + screen : "runs look for " + screen + " under this name first";
  };
  DosNameCache cache;
  if (const std::size_t entry = ScreenEntryOf(fs, welcome, entries, &cache); entry != 0) return why(entry, list_name);
  std::string other;
  if (const std::size_t entry = ScreenOfOtherList(fs, welcome, OtherLists(fs, list_name, named_lists), &other);
      entry != 0) {
    return why(entry, other);
  }
  return "";
}
