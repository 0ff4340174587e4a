// The command line on POSIX: the arguments are already the bytes the program works with.
#include "support/host_command_line.h"

std::vector<std::string> HostArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

bool IsHostHelpRequest(const char*) { return false; }

bool IsHostSwitch(const char*) { return false; }

const char* HostHelpSwitch() { return nullptr; }

const char* HostManualName() { return "kestravo(1)"; }
