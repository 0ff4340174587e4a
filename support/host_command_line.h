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

#endif  // KESTRAVO_SUPPORT_HOST_COMMAND_LINE_H_
