#ifndef KESTRAVO_SUPPORT_HOST_COMMAND_LINE_H_
#define KESTRAVO_SUPPORT_HOST_COMMAND_LINE_H_

#include <string>
#include <vector>

/// The program's arguments, argv[0] first, as the bytes the rest of the program works
/// with: on POSIX the bytes of `argv` themselves; on Windows the command line as the
/// system keeps it (UTF-16), in UTF-8, so that no name is lost to the ANSI code page.
std::vector<std::string> HostArguments(int argc, char** argv);

/// Whether `arg` asks for the help in this host's own way, besides --help: "/?" on
/// Windows, as its programs take it; nothing on POSIX, where "/?" is a file name.
bool IsHostHelpRequest(const char* arg);

/// Whether `arg` is shaped as a switch of this host's programs and so never names a
/// welcome screen: on Windows a "/" followed by letters only ("/q", "/help"), which
/// would otherwise be a file at the root of the current drive; nothing on POSIX, where
/// "/q" is a path.
bool IsHostSwitch(const char* arg);

/// The host's own way to ask for the help ("/?" on Windows), or nullptr where there is
/// none beyond --help.
const char* HostHelpSwitch();

/// Where the manual is, as the help text names it: the manual page on POSIX, the text
/// file beside the program on Windows.
const char* HostManualName();

#endif  // KESTRAVO_SUPPORT_HOST_COMMAND_LINE_H_
