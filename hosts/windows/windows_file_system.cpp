// The host side of the file layer on Windows: the only code that calls Win32 for files.
// Each failed call becomes an IoStatus at once: its DOS code, the nearest errno value and
// the Windows message, which names the real reason (another program has the file open,
// say) better than any errno text.
//
// Names are the program's bytes: UTF-8 where they are valid UTF-8 (the command line is
// carried so), else the OEM code page, as DOS wrote the names in lists and schedules. A
// full path longer than Windows' classic limit gets the \\?\ prefix, so long paths work.
// Whether two names are one file is left to the file system, which knows its own rules of
// case; the program has none.
//
// A file is rewritten as a new version beside it, flushed to the disk and moved over the
// old one with MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH): one rename
// on the volume, so the name always leads to the whole old file or the whole new one.
// ReplaceFileW is not used: it is not one step (it can fail half-way with the old file
// moved to a backup name or gone), it needs the old file to exist, and it wants rights on
// the old file's security that a sysop's account may lack. The price is that the new
// version gets the directory's inherited security and not an explicit one of the old
// file; its attributes (hidden, system, archive) are carried over.
//
// A BBS node that shows the welcome screen to a caller may hold it open without delete
// sharing, and Windows then refuses every rename over it: the rename reports the file as
// held open, and the policy of support/new_version.cpp tries again and then rewrites the
// file in place, which such a reader allows.
//
// Runs of several nodes on one list take turns by a named mutex whose name comes from the
// list's full final path, case-folded. A lock on the list file itself, as on POSIX, does
// not carry over: any handle open on the list would make Windows refuse the rename of its
// new version over it. A mutex belongs to no file, so renames are free, and Windows hands
// the mutex of a killed run to the next waiter (WAIT_ABANDONED), so no run can leave it
// held.
#include <windows.h>
// After <windows.h>, whose types it uses.
#include <sddl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "hosts/windows/windows_error.h"
#include "hosts/windows/windows_path.h"
#include "hosts/windows/windows_text.h"
#include "support/clock.h"
#include "support/file_system.h"
#include "support/mode_files.h"
#include "support/new_version.h"

namespace {

constexpr IoStatus kOk{};

// Windows' message for `error`, with its number.
std::string Message(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = n > 0 ? Utf8FromWide(std::wstring_view(text, n)) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  message += (message.empty() ? "" : " ") + std::string("(Windows error ") + std::to_string(error) + ")";
  return message;
}

// The reasons of one file system's failures, in words (Windows' messages among them),
// kept for as long as it lives: IoStatus points at them.
class Reasons {
 public:
  IoStatus HostError(DWORD error, IoKind kind) {
    const WindowsErrorMeaning meaning = MeaningOfWindowsError(error, kind);
    return IoStatus{meaning.code, meaning.errno_value, Keep(Message(error))};
  }
  IoStatus LastError(IoKind kind) { return HostError(GetLastError(), kind); }
  // An empty name, or one with a NUL, is refused as Windows refuses a name it cannot
  // find, in its words like every other refusal.
  IoStatus Unrepresentable() { return HostError(ERROR_FILE_NOT_FOUND, IoKind::kOpen); }
  const char* Keep(std::string text) {
    texts_.push_back(std::move(text));
    return texts_.back().c_str();
  }

 private:
  std::deque<std::string> texts_;
};

// A name is its exact bytes: one that holds a NUL cannot name any file.
bool Representable(const std::string& name) { return name.find('\0') == std::string::npos; }

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// The full path of `name`, "/" and "." resolved, relative to the current directory.
std::wstring FullPath(const std::wstring& name) {
  if (StartsWith(name, L"\\\\?\\")) return name;
  const DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (n == 0) return name;
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(name.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return name;
  full.resize(got);
  return full;
}

const IoStatus kTooLong{DosCode::kPathNotFound, ENAMETOOLONG, "the name is longer than Windows allows"};

bool TooLong(const std::wstring& name) { return !FitsWindows(name); }

std::wstring HostName(const std::string& name) {
  const std::wstring wide = WideFromBytes(name);
  return Win32Name(wide, FullPath(wide));
}

std::wstring DirectoryOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return L".";
  return path.substr(0, slash);
}

std::wstring BaseOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens a file or directory only to ask about it.
HANDLE OpenToAsk(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

// The path at the end of any links, as Windows names it (with the long-path prefix);
// `path` itself when that cannot be asked.
std::wstring FinalPath(HANDLE handle, const std::wstring& path) {
  const DWORD n = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
  if (n == 0) return FullPath(path);
  std::wstring final_path(n, L'\0');
  const DWORD got = GetFinalPathNameByHandleW(handle, final_path.data(), n, FILE_NAME_NORMALIZED);
  if (got == 0 || got >= n) return FullPath(path);
  final_path.resize(got);
  return final_path;
}

struct HandleIdentity {
  DWORD volume = 0, high = 0, low = 0;
  bool operator==(const HandleIdentity&) const = default;
};

bool IdentityOfHandle(HANDLE handle, HandleIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  *identity = HandleIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

bool IdentityOfName(const std::wstring& path, HandleIdentity* identity) {
  const HANDLE handle = OpenToAsk(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = IdentityOfHandle(handle, identity);
  CloseHandle(handle);
  return known;
}

// What the file open as `handle` is: GetFileType tells a disk's files and directories from
// pipes and from character devices (NUL, CON, a COM or LPT port).
FileKind KindOfOpenFile(HANDLE handle) {
  using Kind = FileKind;
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info{};
      if (!GetFileInformationByHandle(handle, &info)) return Kind::kUnknown;
      return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::kDirectory : Kind::kRegular;
    }
    case FILE_TYPE_PIPE: return Kind::kFifo;
    case FILE_TYPE_CHAR: return Kind::kDevice;
    default: return GetLastError() == NO_ERROR ? Kind::kOther : Kind::kUnknown;
  }
}

// What the program asks of a file, from a handle opened on it; false (GetLastError says
// why) where a disk's file does not tell which it is.
bool FactsOfHandle(HANDLE handle, FileFacts* facts) {
  *facts = FileFacts{};
  switch (KindOfOpenFile(handle)) {
    case FileKind::kRegular: facts->kind = FileFacts::Kind::kRegular; break;
    case FileKind::kDirectory: facts->kind = FileFacts::Kind::kDirectory; break;
    case FileKind::kFifo: facts->kind = FileFacts::Kind::kFifo; break;
    case FileKind::kDevice: facts->kind = FileFacts::Kind::kDevice; break;
    default: break;
  }
  HandleIdentity found;
  if (IdentityOfHandle(handle, &found)) {
    facts->identity = FileIdentity{found.volume, (static_cast<std::uint64_t>(found.high) << 32) | found.low};
  } else if (facts->kind == FileFacts::Kind::kRegular || facts->kind == FileFacts::Kind::kDirectory) {
    return false;
  }
  return true;
}

// The kind of file a name leads to where the name alone says it, with nothing opened: a
// pipe's name (\\.\pipe\...), and a device's name that Windows keeps in every directory
// (NUL, CON, COM1, LPT1, also NUL.ANS or C:\BBS\NUL), whose full path is \\.\NUL. Opening a
// port would raise its lines under a modem, or fail while the BBS holds it.
FileKind KindOfDeviceName(const std::wstring& name) {
  const auto starts = [](const std::wstring& text, std::wstring_view prefix) {
    return text.size() >= prefix.size() &&
           CompareStringOrdinal(text.data(), static_cast<int>(prefix.size()), prefix.data(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
  };
  const std::wstring full = FullPath(name);
  if (starts(full, L"\\\\.\\pipe\\") || starts(full, L"\\\\?\\pipe\\")) return FileKind::kFifo;
  // A path written from "\\" is a share's or leads through the device names to anything
  // (\\.\C:\BBS\A.ANS is a file): only an open can tell.
  const bool from_root_of_names = starts(name, L"\\\\") || starts(name, L"//");
  if (!from_root_of_names && starts(full, L"\\\\.\\")) return FileKind::kDevice;
  return FileKind::kUnknown;
}

// Why a list or a screen of this kind is refused, in the words the POSIX host uses too.
const char* NotAFile(FileKind kind) {
  switch (kind) {
    case FileKind::kFifo: return "it is a named pipe (FIFO), not a file";
    case FileKind::kDevice: return "it is a device, not a file";
    case FileKind::kDirectory: return "it is a directory, not a file";
    default: return "it is not a regular file";
  }
}

// What the rewrite of a name meets, found without changing anything.
struct ReplacementPlan {
  IoStatus status;
  std::wstring target;  // the file really meant
  bool exists = false;
  bool in_place = false;
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;  // of the old file, carried to the new one
};

ReplacementPlan PlanReplacement(const std::string& name, Reasons& reasons) {
  ReplacementPlan plan;
  if (!Representable(name) || name.empty()) {
    plan.status = reasons.Unrepresentable();
    return plan;
  }
  const std::wstring path = HostName(name);
  plan.target = path;
  if (TooLong(path)) {
    plan.status = kTooLong;
    return plan;
  }
  if (name.back() == '/' || name.back() == '\\') {
    plan.in_place = true;  // names a directory: the open in place says how it fails
    return plan;
  }
  const HANDLE handle = OpenToAsk(path);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) plan.status = reasons.HostError(error, IoKind::kOpen);
    return plan;  // a new file, created beside where it is to be
  }
  plan.exists = true;
  plan.target = FinalPath(handle, path);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool disk_file = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!disk_file) {
    plan.in_place = true;  // a device (NUL, COM1, a printer) is written as it is
    plan.target = path;
    return plan;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    plan.in_place = true;  // the open in place fails, as it must
    return plan;
  }
  // A rename needs only the directory's consent; a file the sysop made read-only must
  // still refuse to be changed.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    plan.status = reasons.HostError(ERROR_ACCESS_DENIED, IoKind::kOpen);
    return plan;
  }
  plan.attributes = info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                             FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (plan.attributes == 0) plan.attributes = FILE_ATTRIBUTE_NORMAL;
  return plan;
}

// No name in a directory is longer than 255 UTF-16 units.
constexpr std::size_t kLongestName = 255;

// Seconds since 1970 of a file time (100 ns steps since 1601).
std::int64_t UnixSeconds(const FILETIME& time) {
  const ULONGLONG ticks = static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
}

// Opens what is under `path` itself, never what a link or junction of that name leads
// to, with `access`.
HANDLE OpenEntry(const std::wstring& path, DWORD access) {
  return CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::string IdentityText(const BY_HANDLE_FILE_INFORMATION& info) {
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
         std::to_string(info.nFileIndexLow) + ":" + std::to_string(info.nFileSizeLow) + ":" +
         std::to_string(info.ftLastWriteTime.dwLowDateTime);
}

// The new-version names of one file, for the policy in support/new_version.cpp. Windows'
// runs take turns by a mutex and lock no new version; what tells a killed run's from a
// live one's is whether any handle is open on it: a live run holds its new version open
// while it writes or copies it, and Windows closes every handle of a killed process. The
// file is opened sharing nothing, which Windows refuses while anyone else has it open
// (the server of a share enforces this for every client). What is looked at is opened as
// itself (never through a link), and removed through the handle that was checked.
class WindowsNewVersionNames final : public NewVersionNames {
 public:
  WindowsNewVersionNames(const std::wstring& target, DWORD attributes) : target_(target), attributes_(attributes) {}

  HANDLE file() const { return file_; }
  DWORD error() const { return error_; }

  // CREATE_NEW is exclusive on the server for every client, on a share too.
  bool CreatesExclusively() override { return true; }

  std::string NameWith(std::string_view tag) override {
    return Known(NewVersionName(BaseOf(target_), tag, kLongestName));
  }

  Made Create(const std::string& name) override {
    // Delete sharing, so that the new version can be renamed while a handle is open.
    file_ = CreateFileW(PathOf(name).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, attributes_, nullptr);
    if (file_ != INVALID_HANDLE_VALUE) return Made::kMade;
    error_ = GetLastError();
    return error_ == ERROR_FILE_EXISTS || error_ == ERROR_ALREADY_EXISTS ? Made::kTaken : Made::kFailed;
  }

  std::vector<std::string> Beside() override {
    std::vector<std::string> names;
    const std::wstring base = BaseOf(target_);
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileExW((DirectoryOf(target_) + L"\\." + base + L"*").c_str(), FindExInfoBasic,
                                           &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      if (IsNewVersionName(base, entry.cFileName, kLongestName)) names.push_back(Known(entry.cFileName));
    } while (names.size() < kMostLeftOversLooked && FindNextFileW(search, &entry));
    FindClose(search);
    return names;
  }

  Found Look(const std::string& name) override {
    Found found;
    const HANDLE entry = OpenEntry(PathOf(name), FILE_READ_ATTRIBUTES);
    if (entry == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return found;
      found.kind = Found::Kind::kOther;
      found.what = "cannot be looked at";
      return found;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(entry, &info) != 0;
    CloseHandle(entry);
    found.kind = Found::Kind::kOther;
    if (!known) {
      found.what = "cannot be looked at";
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      found.what = "a symbolic link";
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      found.what = "a directory";
    } else if (info.nNumberOfLinks != 1) {
      found.what = "a file with other names";
    } else {
      found.kind = Found::Kind::kRegular;
      found.modified = UnixSeconds(info.ftLastWriteTime);
      found.identity = IdentityText(info);
    }
    return found;
  }

  // Shared with nobody, the file is this run's alone while the handle is open: no live
  // run has it open, and none can open it meanwhile. That is so only where sharing is
  // enforced, which a second open, refused, shows; elsewhere the age rule decides.
  Claim ClaimByLock(const std::string& name, const Found& found, std::int64_t now) override {
    const std::wstring path = PathOf(name);
    const HANDLE alone = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (alone == INVALID_HANDLE_VALUE) {
      return GetLastError() == ERROR_SHARING_VIOLATION ? Claim::kLive : Claim::kCannotTell;
    }
    const HANDLE second = OpenEntry(path, DELETE);
    const bool enforced = second == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    Claim claim = Claim::kCannotTell;
    BY_HANDLE_FILE_INFORMATION info{};
    if (enforced && GetFileInformationByHandle(alone, &info)) {
      if (IdentityText(info) != found.identity || info.nNumberOfLinks != 1 ||
          (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
          WrittenMomentsAgo(UnixSeconds(info.ftLastWriteTime), now)) {
        claim = Claim::kLive;  // written since it was looked at, or moments ago
      } else {
        // Nobody else has it open: a killed run's, removed through this very handle.
        FILE_DISPOSITION_INFO disposition{TRUE};
        if (SetFileInformationByHandle(alone, FileDispositionInfo, &disposition, sizeof disposition)) {
          claim = Claim::kDead;
        }
      }
    }
    CloseHandle(alone);
    return claim;
  }

  bool Remove(const std::string& name, const Found& found) override {
    const HANDLE entry = OpenEntry(PathOf(name), DELETE | FILE_READ_ATTRIBUTES);
    if (entry == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    bool removed = false;
    if (GetFileInformationByHandle(entry, &info) && info.nNumberOfLinks == 1 &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
        IdentityText(info) == found.identity) {
      FILE_DISPOSITION_INFO disposition{TRUE};
      removed = SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition) != 0;
    }
    CloseHandle(entry);
    return removed;
  }

  /// The path of the new version `name` (a name NameWith or Beside gave).
  std::wstring PathOf(const std::string& name) const {
    const auto known = wide_.find(name);
    return DirectoryOf(target_) + L"\\" + (known != wide_.end() ? known->second : std::wstring());
  }

 private:
  // A name as the policy sees it (UTF-8), kept with the name as the directory holds it.
  std::string Known(const std::wstring& name) {
    std::string shown = Utf8FromWide(name);
    wide_[shown] = name;
    return shown;
  }

  std::map<std::string, std::wstring> wide_;
  const std::wstring target_;
  const DWORD attributes_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  DWORD error_ = ERROR_SUCCESS;
};

// Bytes from `from` to `to` in place: the file keeps its name, handles and security.
IoStatus CopyInPlace(const std::wstring& from, const std::wstring& to, Reasons& reasons, bool* started = nullptr) {
  if (started != nullptr) *started = false;
  const HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return reasons.LastError(IoKind::kOpen);
  const HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    const IoStatus status = reasons.LastError(IoKind::kOpen);
    CloseHandle(in);
    return status;
  }
  IoStatus status = kOk;
  if (started != nullptr) *started = true;  // from here on the file may be changed
  std::vector<char> buffer(1 << 16);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      status = reasons.LastError(IoKind::kRead);
      break;
    }
    if (got == 0) break;
    DWORD written = 0;
    if (!WriteFile(out, buffer.data(), got, &written, nullptr) || written != got) {
      status = written != got && GetLastError() == ERROR_SUCCESS ? reasons.HostError(ERROR_DISK_FULL, IoKind::kWrite)
                                                                 : reasons.LastError(IoKind::kWrite);
      break;
    }
  }
  if (status.ok() && !SetEndOfFile(out)) status = reasons.LastError(IoKind::kWrite);
  if (status.ok() && !FlushFileBuffers(out)) status = reasons.LastError(IoKind::kWrite);
  CloseHandle(out);
  CloseHandle(in);
  return status;
}

// The new version that a rewrite in place copies into the file `target`, kept beside it
// whole until the file holds it: never a name the sweep of killed runs' new versions
// takes for one of theirs.
std::wstring PendingPathOf(const std::wstring& target) {
  return DirectoryOf(FullPath(target)) + L"\\" + NewVersionName(BaseOf(target), "P", kLongestName);
}

// Before a run's own work on the file `target`: the pending version a run killed while it
// copied it in place left is copied in once more, and removed.
void FinishPendingRewrite(const std::wstring& target, Reasons& reasons) {
  const std::wstring pending = PendingPathOf(target);
  const DWORD attributes = GetFileAttributesW(pending.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return;
  }
  if (CopyInPlace(pending, target, reasons).ok()) DeleteFileW(pending.c_str());
}

// Another program has the file open in a way that keeps it from being renamed over.
bool HeldOpen(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// 128 bits of the case-folded path: a mutex name may hold no backslash and is limited in
// length, and two lists that share a name would only take turns needlessly.
std::wstring MutexName(std::wstring path) {
  if (!path.empty()) {
    CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
  }
  std::uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
  for (const wchar_t c : path) {
    a = (a ^ static_cast<std::uint16_t>(c)) * 0x100000001b3ull;
    b = (b ^ static_cast<std::uint16_t>(c)) * 0x100000001b3ull + 0x9E3779B97F4A7C15ull;
  }
  wchar_t text[64];
  swprintf(text, 64, L"kestravo-list-%016llx%016llx", static_cast<unsigned long long>(a),
           static_cast<unsigned long long>(b));
  return text;
}

// The mutex for `path`, in the Global namespace so that nodes in other sessions (a
// service and a desktop) share it, open to every user of the machine; the session's own
// namespace where the Global one is refused.
HANDLE OpenListMutex(const std::wstring& path) {
  const std::wstring name = MutexName(path);
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, FALSE};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Everyone may wait for and release it (SYNCHRONIZE | MUTEX_MODIFY_STATE).
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;0x00100001;;;WD)", SDDL_REVISION_1, &descriptor,
                                                           nullptr)) {
    security.lpSecurityDescriptor = descriptor;
  }
  HANDLE mutex = CreateMutexW(&security, FALSE, (L"Global\\" + name).c_str());
  if (mutex == nullptr) mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, (L"Global\\" + name).c_str());
  if (mutex == nullptr) mutex = CreateMutexW(&security, FALSE, (L"Local\\" + name).c_str());
  if (descriptor != nullptr) LocalFree(descriptor);
  return mutex;
}

class WindowsFileSystem final : public FileSystem, public ModeFiles {
 public:
  explicit WindowsFileSystem(Clock& clock) : clock_(clock) {}

  IoStatus OpenForReading(const std::string& name, int* handle) override {
    if (!Representable(name) || name.empty()) return Unrepresentable();
    const std::wstring path = HostName(name);
    if (TooLong(path)) return kTooLong;
    // A device's name (CON, LPT1, COM1, NUL) or a pipe's is refused as such before any
    // open, whatever opening it would do: all of them alike, and no port is touched.
    if (const FileKind by_name = KindOfDeviceName(path); by_name != FileKind::kUnknown) {
      return IoStatus{DosCode::kAccessDenied, 0, NotAFile(by_name), true};
    }
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      IoStatus status = HostError(error, IoKind::kOpen);
      // A name Windows cannot take (an entry of a list saved with LF line ends, whose
      // name holds the line feeds) is no file to read, as on every other host: code 2.
      if (error == ERROR_INVALID_NAME) status = IoStatus{DosCode::kFileNotFound, ENOENT};
      // A directory is refused with "access denied"; the errno says what it is.
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        status.host_error = EISDIR;
        status.reason = nullptr;  // "is a directory" says it better than "access denied"
      }
      return status;
    }
    // Only a disk's file is a list or a screen: a pipe could hang the run, a device never
    // end. (Their names are refused above; this is what a name does not tell.)
    if (const FileKind kind = KindOfOpenFile(file); kind != FileKind::kRegular) {
      const IoStatus refused = kind == FileKind::kUnknown ? LastError(IoKind::kRead)
                                                          : IoStatus{DosCode::kAccessDenied, 0, NotAFile(kind), true};
      CloseHandle(file);
      return refused;
    }
    *handle = Add(file, Kind::kFile);
    return kOk;
  }

  IoStatus FactsOf(int handle, FileFacts* facts) override {
    HANDLE file = Get(handle);
    if (KindOf(handle) == Kind::kNone) return HostError(ERROR_INVALID_HANDLE, IoKind::kRead);
    if (KindOf(handle) == Kind::kMutex) {
      if (const IoStatus opened = ListOfMutex(handle, &file); !opened.ok()) return opened;
    }
    if (!FactsOfHandle(file, facts)) return LastError(IoKind::kRead);
    return kOk;
  }

  IoStatus Look(const std::string& name, FileFacts* facts) override {
    if (!Representable(name) || name.empty()) return Unrepresentable();
    const std::wstring path = HostName(name);
    if (TooLong(path)) return kTooLong;
    if (const FileKind by_name = KindOfDeviceName(path); by_name != FileKind::kUnknown) {
      *facts = FileFacts{};
      facts->kind = by_name == FileKind::kFifo ? FileFacts::Kind::kFifo : FileFacts::Kind::kDevice;
      return kOk;
    }
    const HANDLE file = OpenToAsk(path);
    if (file == INVALID_HANDLE_VALUE) return LastError(IoKind::kOpen);
    const IoStatus status = FactsOfHandle(file, facts) ? kOk : LastError(IoKind::kOpen);
    CloseHandle(file);
    return status;
  }

  IoStatus Read(int handle, char* buffer, std::size_t size, std::size_t* got) override {
    HANDLE file = Get(handle);
    if (KindOf(handle) == Kind::kMutex) {
      if (const IoStatus opened = ListOfMutex(handle, &file); !opened.ok()) return opened;
    }
    DWORD n = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(file, buffer, ask, &n, nullptr)) {
      const DWORD error = GetLastError();
      if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) return HostError(error, IoKind::kRead);
      n = 0;  // a pipe whose writer is gone has ended
    }
    *got = n;
    return kOk;
  }

  IoStatus Write(int handle, const char* data, std::size_t size) override {
    while (size > 0) {
      DWORD n = 0;
      const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      if (!WriteFile(Get(handle), data, ask, &n, nullptr)) return LastError(IoKind::kWrite);
      if (n == 0) return HostError(ERROR_DISK_FULL, IoKind::kWrite);
      data += n;
      size -= n;
    }
    return kOk;
  }

  IoStatus Sync(int handle) override {
    // Only a disk file has anything to make durable; on a pipe FlushFileBuffers would
    // wait for its reader.
    const HANDLE file = Get(handle);
    if (GetFileType(file) != FILE_TYPE_DISK) return kOk;
    if (FlushFileBuffers(file)) return kOk;
    return LastError(IoKind::kWrite);
  }

  IoStatus Close(int handle) override {
    if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) return kOk;
    Entry& entry = handles_[static_cast<std::size_t>(handle)];
    const HANDLE h = entry.handle;
    const bool owned = entry.kind == Kind::kMutex && entry.owned;
    if (entry.list != INVALID_HANDLE_VALUE) CloseHandle(entry.list);
    entry = Entry{};
    if (h == nullptr) return kOk;
    if (owned) ReleaseMutex(h);
    if (CloseHandle(h)) return kOk;
    return LastError(IoKind::kWrite);
  }

  IoStatus CreateReplacement(const std::string& name, Replacement* replacement) override {
    const ReplacementPlan plan = PlanReplacement(name, reasons_);
    replacement->in_place = plan.in_place || replacement->in_place;
    if (!plan.status.ok()) return plan.status;
    replacement->target = Utf8FromWide(plan.target);
    if (plan.exists && !plan.in_place) FinishPendingRewrite(plan.target, reasons_);
    if (replacement->in_place) return OpenInPlace(plan.target, replacement);
    // Windows has no file without a name: the new version is named from the start.
    WindowsNewVersionNames names(plan.target, plan.attributes);
    const NewVersionMade made = CreateNewVersion(names, clock_);
    if (made.name.empty()) {
      const DWORD error = made.failed ? names.error() : ERROR_FILE_EXISTS;
      IoStatus status = HostError(error, IoKind::kOpen);
      replacement->directory_refused = error == ERROR_ACCESS_DENIED;  // it takes no new file from this process
      if (!made.failed) {
        status.reason = reasons_.Keep("every name its new version may take is held: " + made.blockers);
      }
      return status;
    }
    replacement->handle = Add(names.file(), Kind::kFile);
    replacement->temporary = Utf8FromWide(names.PathOf(made.name));
    // CommitReplacement closes the list's own reading handle first: the run's handles
    // never refuse its renames, and waiting runs only open the list for a moment.
    replacement->own_handles_closed = true;
    return kOk;
  }

  IoStatus TruncateHere(int handle) override {
    const HANDLE file = Get(handle);
    if (GetFileType(file) != FILE_TYPE_DISK) return kOk;
    if (SetEndOfFile(file)) return kOk;
    return LastError(IoKind::kWrite);
  }

  IoStatus CommitReplacement(Replacement* replacement) override {
    if (replacement->in_place) return kOk;
    const std::wstring source = HostName(replacement->temporary);
    const std::wstring target = HostName(replacement->target);
    replacement->held_open = false;
    CloseListsReadAt(target);
    if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = GetLastError();
      replacement->held_open = HeldOpen(error) && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
      return HostError(error, IoKind::kWrite);
    }
    Committed(replacement);
    return kOk;
  }

  // The new version takes the pending name first: a run killed during the copy leaves it
  // whole for the next run to finish the copy from (FinishPendingRewrite).
  IoStatus RewriteInPlace(Replacement* replacement) override {
    const std::wstring target = HostName(replacement->target);
    const std::wstring pending = PendingPathOf(target);
    if (!MoveFileExW(HostName(replacement->temporary).c_str(), pending.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return LastError(IoKind::kWrite);
    }
    replacement->temporary = Utf8FromWide(pending);
    bool started = false;
    const IoStatus copied = CopyInPlace(pending, target, reasons_, &started);
    if (!copied.ok()) {
      // A file the copy began to change keeps the pending version for the next run;
      // one it could not open is as it was, and the version goes with the replacement.
      if (started) replacement->temporary.clear();
      return copied;
    }
    DeleteFileW(pending.c_str());
    Committed(replacement);
    return kOk;
  }

  // MOVEFILE_WRITE_THROUGH has made the rename durable before MoveFileExW returned.
  IoStatus SyncCommit(const Replacement&) override { return kOk; }

  void EndReplacement(Replacement* replacement) override {
    if (!replacement->in_place && !replacement->committed && !replacement->temporary.empty()) {
      DeleteFileW(HostName(replacement->temporary).c_str());
    }
    replacement->temporary.clear();
  }

  // The lock of a list is its named mutex, which stands for the list's name whatever file
  // it leads to: renames over the list are free, and there is no name to look at again.
  LockAttempt TryLockFile(const std::string& name, LockTry how) override {
    LockAttempt attempt;
    attempt.status = OpenMutexOfList(name, &attempt.handle);
    if (!attempt.status.ok()) return attempt;
    attempt.outcome = LockOutcome::kNoLocks;
    if (how == LockTry::kOpenOnly || how == LockTry::kReadOnly) return attempt;
    Entry& entry = handles_[static_cast<std::size_t>(attempt.handle)];
    switch (WaitForSingleObject(entry.handle, 0)) {
      // A run killed while it held the mutex has left the list as its rename left it:
      // whole, old or new. Its mutex counts as released.
      case WAIT_OBJECT_0:
      case WAIT_ABANDONED:
        entry.owned = true;
        attempt.outcome = LockOutcome::kLocked;
        // A rewrite in place of the list that a killed run left half made is finished
        // before anything of it is read.
        FinishPendingRewrite(HostName(name), reasons_);
        return attempt;
      case WAIT_TIMEOUT: Close(attempt.handle); return LockAttempt{LockOutcome::kBusy, kOk, -1};
      default: return attempt;
    }
  }

  // The list's mutex covers its new versions too: nothing more to lock.
  IoStatus LockOpenFile(int, int* holder) override {
    *holder = -1;
    return kOk;
  }

  IoStatus ChangeDirectory(const std::string& path) override {
    if (!Representable(path) || path.empty()) return HostError(ERROR_PATH_NOT_FOUND, IoKind::kOpen);
    if (SetCurrentDirectoryW(HostName(path).c_str())) return kOk;
    IoStatus status = LastError(IoKind::kOpen);
    status.code = DosCode::kPathNotFound;
    return status;
  }

  // A rename over the file needs it opened for deletion, a rewrite in place opened for
  // writing; a holder that shares neither keeps both out, however long the run tries.
  IoStatus WaitUntilReplaceable(const std::string& name) override {
    const ReplacementPlan plan = PlanReplacement(name, reasons_);
    if (!plan.status.ok() || !plan.exists || plan.in_place) return kOk;
    const auto give_up = clock_.SteadyNow() + kHeldOpenWait;
    for (;;) {
      bool held = true;
      for (const DWORD rights : {DWORD{GENERIC_WRITE}, DWORD{DELETE}}) {
        const HANDLE file = CreateFileW(plan.target.c_str(), rights, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) held = false;
      }
      if (!held) return kOk;
      if (clock_.SteadyNow() >= give_up) return HostError(ERROR_SHARING_VIOLATION, IoKind::kOpen);
      clock_.Pause(kHeldOpenPause);
    }
  }

  ReplaceCheck CheckReplaceable(const std::string& name) override {
    const ReplacementPlan plan = PlanReplacement(name, reasons_);
    ReplaceCheck check{plan.status, plan.in_place, 0};
    if (!plan.status.ok()) return check;
    if (plan.in_place) {
      const DWORD attributes = GetFileAttributesW(plan.target.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        check.status = IoStatus{DosCode::kAccessDenied, EISDIR};
      }
      return check;
    }
    // The directory must exist for the new version.
    const std::wstring dir = DirectoryOf(FullPath(plan.target));
    const DWORD attributes = GetFileAttributesW(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      check.status = HostError(ERROR_PATH_NOT_FOUND, IoKind::kOpen);
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      check.status = HostError(ERROR_DIRECTORY, IoKind::kOpen);
    }
    return check;
  }

  IoStatus OpenDirectoryToWrite(const std::string&, int*) override {
    return IoStatus{DosCode::kAccessDenied, 0};  // the gallery is not built for Windows
  }

  IoStatus ListDirectory(const std::string& dir, std::vector<std::string>* names) override {
    if (!Representable(dir)) return Unrepresentable();
    std::wstring pattern = HostName(dir.empty() ? "." : dir);
    if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return LastError(IoKind::kOpen);
    names->clear();
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names->push_back(Utf8FromWide(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return kOk;
  }

 private:
  // The handle is the list's mutex; a name that leads to no file on a disk (a device, a
  // pipe) gets none.
  IoStatus OpenMutexOfList(const std::string& name, int* handle) {
    if (!Representable(name) || name.empty()) return Unrepresentable();
    const std::wstring path = HostName(name);
    if (TooLong(path)) return kTooLong;
    if (const FileKind by_name = KindOfDeviceName(path); by_name != FileKind::kUnknown) {
      return IoStatus{DosCode::kAccessDenied, 0, NotAFile(by_name)};
    }
    // A run waiting for the mutex tries again and again, and any open of the list, however
    // short, keeps the holder's rename out: the list is opened to find its final path at
    // the first try only.
    auto known = list_paths_.find(name);
    if (known == list_paths_.end()) {
      const HANDLE file = OpenToAsk(path);
      if (file == INVALID_HANDLE_VALUE) return LastError(IoKind::kOpen);
      const FileKind kind = KindOfOpenFile(file);
      const std::wstring final_path = FinalPath(file, path);
      CloseHandle(file);
      if (kind != FileKind::kRegular) return IoStatus{DosCode::kAccessDenied, 0, NotAFile(kind)};
      known = list_paths_.emplace(name, final_path).first;
    }
    const std::wstring& final_path = known->second;
    const HANDLE mutex = OpenListMutex(final_path);
    if (mutex == nullptr) return LastError(IoKind::kOpen);
    *handle = Add(mutex, Kind::kMutex);
    handles_[static_cast<std::size_t>(*handle)].list_path = final_path;
    return kOk;
  }

  // The new version has the file's place: the killed runs' left-overs under the other
  // names go.
  void Committed(Replacement* replacement) {
    replacement->committed = true;
    WindowsNewVersionNames names(HostName(replacement->target), FILE_ATTRIBUTE_NORMAL);
    RemoveLeftOvers(names, Utf8FromWide(BaseOf(HostName(replacement->temporary))), clock_);
  }

  enum class Kind { kNone, kFile, kMutex };
  struct Entry {
    HANDLE handle = nullptr;
    Kind kind = Kind::kNone;
    bool owned = false;  // a mutex this process holds
    // A mutex's list, read through the mutex's handle as the run reads it through a lock.
    std::wstring list_path;              // its final path
    HANDLE list = INVALID_HANDLE_VALUE;  // open for reading from the first read on
    bool list_closed = false;            // closed for a rename over it: nothing more to read
  };

  int Add(HANDLE handle, Kind kind) {
    Entry added;
    added.handle = handle;
    added.kind = kind;
    for (std::size_t i = 0; i < handles_.size(); ++i) {
      if (handles_[i].kind == Kind::kNone) {
        handles_[i] = std::move(added);
        return static_cast<int>(i);
      }
    }
    handles_.push_back(std::move(added));
    return static_cast<int>(handles_.size() - 1);
  }

  HANDLE Get(int handle) const {
    if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) return INVALID_HANDLE_VALUE;
    return handles_[static_cast<std::size_t>(handle)].handle;
  }

  Kind KindOf(int handle) const {
    if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) return Kind::kNone;
    return handles_[static_cast<std::size_t>(handle)].kind;
  }

  // The list that the mutex `handle` stands for, opened at its first read or the first
  // question of its identity: by then the run holds the mutex. A node that waits for the
  // mutex must not have the list open, or Windows would refuse the holder's rename over it.
  IoStatus ListOfMutex(int handle, HANDLE* file) {
    Entry& entry = handles_[static_cast<std::size_t>(handle)];
    if (entry.list == INVALID_HANDLE_VALUE) {
      if (entry.list_closed) return HostError(ERROR_INVALID_HANDLE, IoKind::kRead);
      const HANDLE list = CreateFileW(entry.list_path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
      if (list == INVALID_HANDLE_VALUE) return LastError(IoKind::kRead);
      entry.list = list;
    }
    *file = entry.list;
    return kOk;
  }

  // A list read through its mutex is closed before its new version is renamed over it:
  // Windows renames over no file that is open. It has been read whole by then.
  void CloseListsReadAt(const std::wstring& target) {
    HandleIdentity replaced;
    bool known = false;
    for (Entry& entry : handles_) {
      if (entry.kind != Kind::kMutex || entry.list == INVALID_HANDLE_VALUE) continue;
      if (!known && !(known = IdentityOfName(target, &replaced))) return;
      HandleIdentity read;
      if (IdentityOfHandle(entry.list, &read) && read == replaced) {
        CloseHandle(entry.list);
        entry.list = INVALID_HANDLE_VALUE;
        entry.list_closed = true;
      }
    }
  }

  // The file itself, opened for writing without truncating it: TruncateHere cuts it to
  // the new length once everything is written.
  IoStatus OpenInPlace(const std::wstring& path, Replacement* replacement) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError(IoKind::kOpen);
    replacement->handle = Add(file, Kind::kFile);
    return kOk;
  }

  Clock& clock_;  // the waits for a new version's name and for a file held open read it
  IoStatus HostError(DWORD error, IoKind kind) { return reasons_.HostError(error, kind); }
  IoStatus LastError(IoKind kind) { return reasons_.LastError(kind); }
  IoStatus Unrepresentable() { return reasons_.Unrepresentable(); }

  std::vector<Entry> handles_;
  Reasons reasons_;
  std::map<std::string, std::wstring> list_paths_;  // a list's name, and its final path
};

}  // namespace

FileSystem& HostFileSystem() {
  static WindowsFileSystem host(RealClock());
  return host;
}
