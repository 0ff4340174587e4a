// The usage and version texts. They follow the GNU layout (a "Usage:" line, option lines
// with their arguments, one exit status per line) because help2man, shell completion
// helpers and sysops used to other tools read them that way. Their only output is the
// text itself: when standard output cannot take it, the caller asked for nothing else,
// so the failure is said on standard error and becomes the exit status.
#include "app/help_text.h"

#include <cstring>
#include <string>

#include "support/dos_error.h"
#include "support/host_command_line.h"

namespace {

// The option line of the host's own help switch, on a host whose programs take one.
void WriteHostHelpLine(Console& console) {
  if (const char* help_switch = HostHelpSwitch(); help_switch != nullptr) {
    console.Write(std::string("      ") + help_switch + "                     the same as --help\n");
  }
}

// The help's last words, which send the sysop to the manual.
void WriteManualPointer(Console& console) {
  // One line where it fits in 80 columns, as "kestravo(1)" does.
  const std::string pointer = std::string("See ") + HostManualName() + " for the list, the date schedule";
  const std::string rest = "and the failure report.\n";
  console.Write(pointer.size() + 1 + rest.size() <= 80 ? pointer + " " + rest : pointer + "\n" + rest);
}

}  // namespace

void ShowHelp(Console& console) {
  console.Write(
      "Usage: kestravo [OPTION]... WELCOME-SCREEN\n"
      "  or:  kestravo [OPTION]... --check [WELCOME-SCREEN]\n"
      "  or:  kestravo [OPTION]... --calendar [YEAR]\n"
      "  or:  kestravo [OPTION]... --preview [N]\n"
      "  or:  kestravo [OPTION]... --gallery[=YEAR] DIR\n"
      "Installs the next screen of the screen list as the BBS welcome screen.\n"
      "WELCOME-SCREEN is the full path and file name of the welcome screen; it is\n"
      "created, or overwritten, with a copy of the screen file that is next in turn.\n"
      "\n"
      "Files, in the current directory (or the -C directory):\n"
      "  SCREENS.LST   the screen list: one screen file per line, CR LF line ends;\n"
      "                the entry installed last starts with the marker byte 0x10\n"
      "  SCREENS.PCK   the date schedule (optional): lines such as\n"
      "                12-20 XMAS.LST 12-31 choose another list in a date window\n"
      "\n"
      "Options:\n"
      "  -C, --directory=DIR        change to DIR first, where the screen lists are\n"
      "  -q, --quiet                nothing on standard output (with --check and\n"
      "                             --preview: only what is wrong); failures still\n"
      "                             go to standard error\n"
      "      --check[=WELCOME-SCREEN]  check the schedule, the lists it uses, their\n"
      "                             screens and WELCOME-SCREEN's place, and say what\n"
      "                             the next run does\n"
      "      --calendar[=YEAR]      show YEAR (this year) with the list each date uses\n"
      "      --preview[=N]          show the screens the next N runs (1) would install\n"
      "      --gallery[=YEAR]       write YEAR's (this year's) screens as pictures\n"
      "                             and a web page, index.html, into the directory\n"
      "                             DIR (the package kestravo-gallery)\n"
      "  -h, --help                 display this help and exit\n");
  WriteHostHelpLine(console);
  console.Write(
      "  -V, --version              output version information and exit\n"
      "\n"
      "--check, --calendar, --preview and --gallery change no file of the board. Their\n"
      "argument may also be given as the next argument (--calendar 2027). After --\n"
      "the next argument is the welcome screen even when it starts with '-'.\n"
      "\n"
      "Exit status:\n"
      "  0    the screen was installed, or a usage message was shown\n"
      "  1    a usage error (unknown option, bad YEAR or N); for --check and --preview:\n"
      "       a problem found that makes a run fail\n"
      "  2    file not found\n"
      "  3    path not found (also: a -C directory cannot be entered)\n"
      "  4    too many open files\n"
      "  5    access denied\n"
      "  100  disk read error\n"
      "  101  disk write error (also: this help or the version cannot be written)\n"
      "  103  file not open\n"
      "  104  file not open for input\n"
      "  105  file not open for output\n"
      "  203  out of memory\n"
      "\n");
  WriteManualPointer(console);
}

void ShowVersion(Console& console) {
  console.Write("kestravo " KESTRAVO_VERSION
                "\n"
                "Copyright (C) 2026 the kestravo developers.\n"
                "License MIT: <https://opensource.org/license/mit>.\n"
                "This is free software: you are free to change and redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n");
}

int FinishAbout(Console& console, Console& errors) {
  // The flush must come before the verdict, since a full disk may show only when the held text is
  // really written.
  const int host_error = console.Flush();
  if (host_error == 0) return 0;
  // The message is only put on `errors`; flushing that console is left to the caller, as main()
  // does after standard output.
  errors.Write(std::string("kestravo: write error: ") + std::strerror(host_error));
  errors.EndLine();
  // The same code as a failed disk write during a run, so a script sees one status for both.
  return static_cast<int>(DosCode::kDiskWriteError);
}
