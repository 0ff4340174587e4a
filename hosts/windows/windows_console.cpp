// The console on Windows. Text goes out with WriteFile to a file or a pipe, byte for byte,
// and with WriteConsoleW to a console, where the bytes are read as UTF-8 when they are
// valid UTF-8 and as the OEM code page otherwise. The C runtime's stdout is not used: in
// its text mode each LF becomes CR LF, and the program's CR LF would come out CR CR LF.
// A line ends in CR LF, as every Windows program and log expects.
//
// Colours: a console that accepts virtual-terminal sequences is given them for the time of
// each write; an older one gets the same colours as text attributes.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hosts/windows/windows_error.h"
#include "hosts/windows/windows_text.h"
#include "support/console.h"
#include "support/console_attributes.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

HANDLE StandardHandle(int fd) {
  switch (fd) {
    case 1: return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2: return GetStdHandle(STD_ERROR_HANDLE);
    default: return INVALID_HANDLE_VALUE;
  }
}

bool Usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return Usable(handle) && GetConsoleMode(handle, &mode) != 0;
}

// The errno value for the last failed write, as the POSIX console reports it.
int WriteError() {
  const DWORD error = GetLastError();
  return error == ERROR_SUCCESS ? EIO : MeaningOfWindowsError(error, IoKind::kWrite).errno_value;
}

int WriteAllBytes(HANDLE handle, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    SetLastError(ERROR_SUCCESS);
    if (!WriteFile(handle, bytes.data() + done, size, &written, nullptr) || written == 0) {
      return WriteError();  // gone or full: the rest of the console text is dropped
    }
    done += written;
  }
  return 0;
}

int WriteText(HANDLE handle, std::string_view bytes) {
  const std::wstring text = WideFromBytes(bytes);
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
    SetLastError(ERROR_SUCCESS);
    if (!WriteConsoleW(handle, text.data() + done, size, &written, nullptr) || written == 0) return WriteError();
    done += written;
  }
  return 0;
}

void ClearScreen(HANDLE handle, WORD attribute) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handle, &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done = 0;
  FillConsoleOutputCharacterW(handle, L' ', cells, COORD{0, 0}, &done);
  FillConsoleOutputAttribute(handle, attribute, cells, COORD{0, 0}, &done);
  SetConsoleCursorPosition(handle, COORD{0, 0});
}

int WriteWithAttributes(HANDLE handle, const std::string& text, ConsoleAttributes& state) {
  if (!state.known) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(handle, &info)) state.normal = static_cast<std::uint8_t>(info.wAttributes & 0xFF);
    state.current = state.normal;
    state.known = true;
  }
  for (const ConsoleStep& step : SplitForConsoleAttributes(text, &state.current, state.normal)) {
    switch (step.kind) {
      case ConsoleStep::Kind::kText:
        if (const int failed = WriteText(handle, step.text); failed != 0) return failed;
        break;
      case ConsoleStep::Kind::kAttribute: SetConsoleTextAttribute(handle, step.attribute); break;
      case ConsoleStep::Kind::kClear: ClearScreen(handle, state.current); break;
    }
  }
  return 0;
}

Display DisplayOf(int fd) {
  // A console is always able to show colours one way or the other; TERM means nothing here.
  return ChooseDisplay(IsConsole(StandardHandle(fd)), "windows-console", std::getenv("NO_COLOR"));
}

}  // namespace

Console Console::ForStandardOutput() { return Console(1, DisplayOf(1), kLineEnd); }

// Diagnostics are read line by line, in event logs as much as on a console: a name's
// control bytes are made visible wherever standard error goes.
Console Console::ForStandardError() { return Console(2, Display::kTerminal, kLineEnd); }

int Console::Flush() {
  if (fd_ < 0) return 0;  // kept in Pending, for whoever made a console without a descriptor
  const HANDLE handle = StandardHandle(fd_);
  int failed = 0;
  DWORD mode = 0;
  if (!Usable(handle)) {
    failed = EBADF;
  } else if (pending_.empty()) {
  } else if (!GetConsoleMode(handle, &mode)) {
    failed = WriteAllBytes(handle, pending_);
  } else if (SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    // The console's own mode comes back afterwards: the shell that started the run may
    // not expect sequences to work.
    failed = WriteText(handle, pending_);
    SetConsoleMode(handle, mode);
  } else {
    failed = WriteWithAttributes(handle, pending_, attributes_);
  }
  pending_.clear();
  return failed;
}

bool ProtectStandardStreams() {
  // A program started without a standard output (from a service, or with its handle
  // closed) has a null handle; nothing the program opens can take its place, so only
  // whether it is there needs telling.
  return Usable(GetStdHandle(STD_OUTPUT_HANDLE));
}

bool StandardErrorJoinsOutput() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (IsConsole(out) && IsConsole(err)) return true;
  if (!Usable(out) || !Usable(err)) return false;
  if (out == err) return true;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  return GetFileInformationByHandle(out, &a) && GetFileInformationByHandle(err, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// The console is written in UTF-16, made from UTF-8: a screen shown there is best given as
// UTF-8. A file or a pipe gets the bytes unchanged, as on any host.
bool LocaleUsesUtf8() { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }

bool WaitForNextScreen(std::string_view prompt) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsConsole(in) || !IsConsole(out)) return true;
  if (WriteAllBytes(out, std::string(prompt)) != 0) return true;
  // The console's line, as it hands it over with CR LF; only its first byte counts.
  char first = 0, c = 0;
  for (bool any = false;;) {
    DWORD got = 0;
    if (!ReadFile(in, &c, 1, &got, nullptr) || got == 0) return false;
    if (!any) first = c;
    any = true;
    if (c == '\n') break;
  }
  return first != 'q' && first != 'Q';
}
