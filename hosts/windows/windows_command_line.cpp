// The command line on Windows. The C runtime's argv holds the arguments in the ANSI code
// page, where a name outside it is turned into question marks; the system's own UTF-16
// copy of the command line holds every character, so the arguments are taken from it.
#include "support/host_command_line.h"

#include <windows.h>
// After <windows.h>, whose types it uses.
#include <shellapi.h>

#include <cstring>

#include "hosts/windows/windows_text.h"

std::vector<std::string> HostArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

bool IsHostHelpRequest(const char* arg) { return std::strcmp(arg, HostHelpSwitch()) == 0; }

bool IsHostSwitch(const char* arg) {
  if (arg[0] != '/' || arg[1] == '\0') return false;
  for (const char* c = arg + 1; *c != '\0'; ++c) {
    if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z'))) return false;
  }
  return true;
}

const char* HostHelpSwitch() { return "/?"; }

const char* HostManualName() { return "kestravo-manual.txt beside kestravo.exe"; }
