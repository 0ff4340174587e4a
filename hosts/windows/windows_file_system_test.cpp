// The Windows file layer, in a scratch directory: run under Wine by the cross build, or
// on Windows itself.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/windows/windows_text.h"
#include "support/dos_text_file.h"
#include "support/file_system.h"
#include "support/mode_files.h"
#include "tests/failure_of.h"
#include "tests/scratch_dir.h"

namespace {

// Which file a name leads to, as the run asks it.
IoStatus IdentityOf(FileSystem& fs, const std::string& name, FileIdentity* identity) {
  FileFacts facts;
  const IoStatus status = fs.Look(name, &facts);
  *identity = facts.identity;
  return status;
}

std::wstring FullPathOf(const std::string& path) {
  const std::wstring wide = WideFromBytes(path);
  std::wstring full(GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
  full.resize(GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  return full;
}

class WindowsFilesTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }
  std::wstring WidePath(const std::string& name) const { return WideFromBytes(Path(name)); }
  void Put(const std::string& name, const std::string& bytes) const { dir_.Put(name, bytes); }
  std::string Get(const std::string& name) const { return dir_.Get(name); }
  std::vector<std::string> Names() const { return dir_.Names(); }
  void Replace(const std::string& name, const std::string& bytes, FileRole role = FileRole::kScreenList) const {
    DosTextFile file(HostFileSystem(), role, name, {.clock = &RealClock()});  // the host waits as a run does
    file.OpenForReplacing();
    file.WriteText(bytes);
    file.Close();
  }
  // Another program's handle on `name`, shared for reading and writing but not for
  // deletion, as a BBS node reading a screen with the C runtime holds it.
  HANDLE HoldOpen(const std::string& name) const {
    return CreateFileW(WidePath(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
  }

  ScratchDir dir_;
};

// A run killed while it rewrote a file in place (another program held it open) leaves
// the whole new version beside it as ".F.NEWP": the next run's first step on the file
// copies it in and removes it, before anything of the file is read or written.
TEST_F(WindowsFilesTest, ARewriteInPlaceThatAKilledRunLeftIsFinishedFirst) {
  for (const bool list : {false, true}) {
    const std::string name = list ? "L" : "W";
    const std::string pending = "." + name + ".NEWP";
    Put(name, "new screen\r\nthe old screen's tail\r\n");
    Put(pending, "new screen\r\n");
    FileSystem& fs = HostFileSystem();
    std::string seen;
    if (list) {
      const FileSystem::LockAttempt locked = fs.TryLockFile(Path(name), FileSystem::LockTry::kLock);
      ASSERT_EQ(locked.outcome, FileSystem::LockOutcome::kLocked);
      char buffer[256];
      std::size_t got = 0;
      ASSERT_TRUE(fs.Read(locked.handle, buffer, sizeof buffer, &got).ok());
      seen.assign(buffer, got);
      fs.Close(locked.handle);
    } else {
      FileSystem::Replacement replacement;
      ASSERT_TRUE(fs.CreateReplacement(Path(name), &replacement).ok());
      seen = Get(name);  // before this rewrite writes anything
      fs.Close(replacement.handle);
      fs.EndReplacement(&replacement);
    }
    EXPECT_EQ(seen, "new screen\r\n") << name;
    EXPECT_FALSE(std::filesystem::exists(Path(pending))) << name;
  }
}

TEST_F(WindowsFilesTest, ReplacementKeepsAttributesAndLeavesNoTemporaryFile) {
  Put("L", "old, and longer than the new");
  ASSERT_TRUE(SetFileAttributesW(WidePath("L").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  Replace(Path("L"), "new\r\n");
  EXPECT_EQ(Get("L"), "new\r\n");
  EXPECT_NE(GetFileAttributesW(WidePath("L").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"L"}));
  // A new file, and a name written with backslashes.
  std::string backslashed = Path("NEW");
  for (char& c : backslashed) c = c == '/' ? '\\' : c;
  Replace(backslashed, "fresh");
  EXPECT_EQ(Get("NEW"), "fresh");
  EXPECT_EQ(Names(), (std::vector<std::string>{"L", "NEW"}));
}

TEST_F(WindowsFilesTest, ReadOnlyFileIsRefusedWithCode5AndStaysAsItWas) {
  Put("L", "old");
  ASSERT_TRUE(SetFileAttributesW(WidePath("L").c_str(), FILE_ATTRIBUTE_READONLY));
  DosTextFile file(HostFileSystem(), FileRole::kScreenList, Path("L"),
                   {.clock = &RealClock()});  // the host waits as a run does
  const std::optional<IoFailure> failure = FailureOf([&] { file.OpenForReplacing(); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(static_cast<int>(failure->code), 5);
  EXPECT_EQ(failure->location.op, FileOp::kCreateReplacement);
  EXPECT_EQ(Get("L"), "old");
  EXPECT_EQ(Names(), (std::vector<std::string>{"L"}));
  SetFileAttributesW(WidePath("L").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsFilesTest, OpenErrorsBecomeDosCodes) {
  Put("F", "x");
  ASSERT_TRUE(CreateDirectoryW(WidePath("D").c_str(), nullptr));
  struct Case {
    const char* label;
    std::string name;
    bool write;
    int code;
    bool windows_says_why;  // the diagnostic carries Windows' own message
  };
  const Case cases[] = {
      {"missing file", Path("nope"), false, 2, true},
      {"missing directory on the way", Path("nodir/x"), false, 3, true},
      {"missing directory on the way, written", Path("nodir/x"), true, 3, true},
      {"a directory read as a file", Path("D"), false, 5, false},  // "Is a directory"
      {"a directory written as a file", Path("D"), true, 5, true},
      {"a name holding NUL", Path("F") + std::string(1, '\0') + "x", false, 2, false},
      {"the empty name", "", false, 2, false},
  };
  for (const Case& c : cases) {
    DosTextFile file(HostFileSystem(), FileRole::kScreen, c.name,
                     {.clock = &RealClock()});  // the host waits as a run does
    const std::optional<IoFailure> failure =
        FailureOf([&] { c.write ? file.OpenForReplacing() : file.OpenForReading(); });
    ASSERT_TRUE(failure) << c.label;
    EXPECT_EQ(static_cast<int>(failure->code), c.code) << c.label;
    if (c.windows_says_why) {
      EXPECT_NE(failure->reason.find("(Windows error "), std::string::npos) << c.label << ": " << failure->reason;
    }
  }
  EXPECT_EQ(Get("F"), "x");
}

// Names from lists and schedules: UTF-8 where the bytes are UTF-8, else the OEM code
// page, as DOS wrote them.
TEST_F(WindowsFilesTest, NamesAreUtf8OrTheOemCodePage) {
  struct Case {
    const char* label;
    std::string bytes;
    std::wstring wide;
  };
  const Case cases[] = {
      {"UTF-8", "\xC3\x84RGER.ANS", L"\u00C4RGER.ANS"},
      {"UTF-8 beyond Latin", "\xE2\x95\x94\xE2\x95\x90.ANS", L"\u2554\u2550.ANS"},
      {"code page 437", "\xC9\xCD\xBB.ANS", L"\u2554\u2550\u2557.ANS"},
  };
  for (const Case& c : cases) {
    if (c.bytes[0] == '\xC9' && GetOEMCP() != 437) {
      ADD_FAILURE() << "the OEM code page here is " << GetOEMCP() << ", not 437: " << c.label << " not tried";
      continue;
    }
    const std::wstring wide = WideFromBytes(dir_.path()) + L"\\" + c.wide;
    const HANDLE made = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE) << c.label;
    DWORD written = 0;
    WriteFile(made, "art", 3, &written, nullptr);
    CloseHandle(made);
    DosTextFile file(HostFileSystem(), FileRole::kScreen, Path(c.bytes),
                     {.clock = &RealClock()});  // the host waits as a run does
    ASSERT_FALSE(FailureOf([&] { file.OpenForReading(); })) << c.label;
    EXPECT_EQ(file.ReadLine(DosTextFile::kWholeLine), "art") << c.label;
  }
}

TEST_F(WindowsFilesTest, PathsLongerThan260CharactersWork) {
  std::string path = dir_.path();
  while (path.size() < 400) {
    path += "/" + std::string(100, 'd');
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + FullPathOf(path)).c_str(), nullptr)) << GetLastError();
  }
  const std::string name = path + "/WELCOME.ANS";
  Replace(name, "long", FileRole::kWelcome);
  DosTextFile file(HostFileSystem(), FileRole::kScreen, name, {.clock = &RealClock()});  // the host waits as a run does
  file.OpenForReading();
  EXPECT_EQ(file.ReadLine(DosTextFile::kWholeLine), "long");
}

TEST_F(WindowsFilesTest, NamesAreComparedAsTheFileSystemDoes) {
  Put("SCREENS.LST", "x");
  FileSystem& fs = HostFileSystem();
  Put("OTHER.LST", "y");
  FileIdentity list, lower, dotted, other;
  ASSERT_TRUE(IdentityOf(fs, Path("SCREENS.LST"), &list).ok());
  ASSERT_TRUE(IdentityOf(fs, Path("screens.lst"), &lower).ok());
  ASSERT_TRUE(IdentityOf(fs, dir_.path() + "\\.\\SCREENS.LST", &dotted).ok());
  ASSERT_TRUE(IdentityOf(fs, Path("OTHER.LST"), &other).ok());
  EXPECT_EQ(list, lower);
  EXPECT_EQ(list, dotted);
  EXPECT_FALSE(list == other);
  EXPECT_EQ(IdentityOf(fs, Path("NONE.LST"), &other).code, DosCode::kFileNotFound);
}

// A BBS node showing the welcome screen keeps it open; Windows refuses to rename over it.
TEST_F(WindowsFilesTest, WelcomeScreenHeldOpenIsReplacedOnceItIsClosed) {
  Put("WELCOME.ANS", "old");
  const HANDLE held = HoldOpen("WELCOME.ANS");
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The node lets go of it after a short while, in another thread.
  const HANDLE closer = CreateThread(
      nullptr, 0,
      [](void* handle) -> DWORD {
        Sleep(300);
        CloseHandle(static_cast<HANDLE>(handle));
        return 0;
      },
      held, 0, nullptr);
  ASSERT_NE(closer, nullptr);
  Replace(Path("WELCOME.ANS"), "new", FileRole::kWelcome);
  WaitForSingleObject(closer, INFINITE);
  CloseHandle(closer);
  EXPECT_EQ(Get("WELCOME.ANS"), "new");
  EXPECT_EQ(Names(), (std::vector<std::string>{"WELCOME.ANS"}));
}

TEST_F(WindowsFilesTest, WelcomeScreenHeldOpenForLongIsRewrittenInPlace) {
  Put("WELCOME.ANS", "the old welcome screen");
  const HANDLE held = HoldOpen("WELCOME.ANS");
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto start = std::chrono::steady_clock::now();
  Replace(Path("WELCOME.ANS"), "new", FileRole::kWelcome);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(900)) << "gave up before the bound";
  EXPECT_LT(waited, std::chrono::seconds(10));
  // The holder's own handle now reads the new bytes: the same file, rewritten.
  char buffer[64];
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(held, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "new");
  CloseHandle(held);
  EXPECT_EQ(Get("WELCOME.ANS"), "new");
  EXPECT_EQ(Names(), (std::vector<std::string>{"WELCOME.ANS"}));
}

// The lock of several nodes on one list: while another holder keeps the list's mutex a
// run finds it busy, under any spelling of the list's name; one whose holder ended
// without letting go is taken at once.
TEST_F(WindowsFilesTest, ListLockIsBusyWhileHeldAndOutlivesAKilledHolder) {
  Put("SCREENS.LST", "x");
  struct Holder {
    std::string name;
    HANDLE taken;   // set when the holder has the lock
    HANDLE finish;  // set to let the holder end, without releasing anything
  };
  Holder holder{Path("SCREENS.LST"), CreateEventW(nullptr, TRUE, FALSE, nullptr),
                CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  const HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* data) -> DWORD {
        auto* h = static_cast<Holder*>(data);
        if (HostFileSystem().TryLockFile(h->name, FileSystem::LockTry::kLock).outcome ==
            FileSystem::LockOutcome::kLocked) {
          SetEvent(h->taken);
        }
        WaitForSingleObject(h->finish, INFINITE);
        return 0;  // ends holding the mutex: as good as killed
      },
      &holder, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(holder.taken, 10000), WAIT_OBJECT_0);

  FileSystem& fs = HostFileSystem();
  // Held: busy, whichever spelling of the list's name asks.
  EXPECT_EQ(fs.TryLockFile(Path("screens.lst"), FileSystem::LockTry::kLock).outcome, FileSystem::LockOutcome::kBusy);

  SetEvent(holder.finish);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  const FileSystem::LockAttempt taken = fs.TryLockFile(Path("SCREENS.LST"), FileSystem::LockTry::kLock);
  EXPECT_EQ(taken.outcome, FileSystem::LockOutcome::kLocked) << "a killed holder's mutex counts as released";
  if (taken.handle >= 0) fs.Close(taken.handle);
  CloseHandle(holder.taken);
  CloseHandle(holder.finish);
  EXPECT_EQ(Names(), (std::vector<std::string>{"SCREENS.LST"})) << "the lock leaves no file behind";
}

// A killed run's new version, under one of the names such versions get, is one that no
// handle holds open (Windows closes a killed process's handles): it goes, however young,
// once it has not been written for a few seconds. One that a live run holds open stays,
// however old, and so does one written moments ago, which may be a live run's between
// its close and its rename.
TEST_F(WindowsFilesTest, LeftOverNewVersionsGoOnceNoHandleHoldsThem) {
  Put("L", "old");
  Put(".L.NEW0", "written moments ago");
  Put(".L.NEW1", "a killed run's, thirty seconds old");
  Put(".L.NEW2", "a killed run's, ten minutes old");
  Put(".L.NEW3", "a live run's, ten minutes old");
  Put(".L.NEW4", "a live run's copy, thirty seconds old");
  Put(".L.NEW9", "not such a name");
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const auto ago = [&](unsigned seconds) {
    ULARGE_INTEGER then{{now.dwLowDateTime, now.dwHighDateTime}};
    then.QuadPart -= seconds * 10000000ull;
    return FILETIME{then.LowPart, then.HighPart};
  };
  const struct {
    const char* name;
    unsigned seconds_ago;
  } dated[] = {{".L.NEW1", 30}, {".L.NEW2", 600}, {".L.NEW3", 600}, {".L.NEW4", 30}};
  for (const auto& d : dated) {
    const HANDLE file =
        CreateFileW(WidePath(d.name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << d.name;
    const FILETIME then = ago(d.seconds_ago);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &then)) << d.name;
    CloseHandle(file);
  }
  // As a live run holds its new version while it writes it, and while it copies it in
  // place: sharing everything.
  const DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE writing =
      CreateFileW(WidePath(".L.NEW3").c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE copying =
      CreateFileW(WidePath(".L.NEW4").c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writing, INVALID_HANDLE_VALUE);
  ASSERT_NE(copying, INVALID_HANDLE_VALUE);
  Replace(Path("L"), "new");
  CloseHandle(writing);
  CloseHandle(copying);
  EXPECT_EQ(Get("L"), "new");
  EXPECT_EQ(Names(), (std::vector<std::string>{".L.NEW0", ".L.NEW3", ".L.NEW4", ".L.NEW9", "L"}));
  EXPECT_EQ(Get(".L.NEW3"), "a live run's, ten minutes old");
}

// The question the read-only modes ask gets the answer that a replacement then meets.
TEST_F(WindowsFilesTest, CheckReplaceableForetellsTheReplacement) {
  Put("F", "x");
  Put("RO", "x");
  ASSERT_TRUE(SetFileAttributesW(WidePath("RO").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectoryW(WidePath("D").c_str(), nullptr));
  const std::string names[] = {Path("F"), Path("NEW"), Path("RO"), Path("D"), Path("nodir/x"), "NUL", ""};
  FileSystem& fs = HostFileSystem();
  for (const std::string& name : names) {
    const ModeFiles::ReplaceCheck check = CheckReplaceable(fs, name);
    FileSystem::Replacement replacement;
    const IoStatus created = fs.CreateReplacement(name, &replacement);
    EXPECT_EQ(static_cast<int>(check.status.code), static_cast<int>(created.code)) << "'" << name << "'";
    EXPECT_EQ(check.in_place, replacement.in_place) << "'" << name << "'";
    if (created.ok()) {
      fs.Close(replacement.handle);
      fs.EndReplacement(&replacement);
    }
  }
  SetFileAttributesW(WidePath("RO").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Get("F"), "x");
  EXPECT_EQ(Names(), (std::vector<std::string>{"D", "F", "RO"})) << "a new version never committed leaves nothing";
}

}  // namespace
