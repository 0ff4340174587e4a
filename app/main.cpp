// KESTRAVO: installs the next screen of the screen list as the BBS welcome screen.
#include "app/run_sequence.h"
#include "support/clock.h"
#include "support/console.h"
#include "support/file_system.h"
#include "support/host_command_line.h"
#include "support/local_date.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::vector<std::string> args = HostArguments(argc, argv);
  std::vector<const char*> arg_pointers;
  for (const std::string& arg : args) arg_pointers.push_back(arg.c_str());
  arg_pointers.push_back(nullptr);
  const bool output_open = ProtectStandardStreams();
  Console output = output_open ? Console::ForStandardOutput() : Console::Nowhere();
  Console errors = Console::ForStandardError();
  const RunConsoles consoles{output, errors, [output_open] { return output_open && StandardErrorJoinsOutput(); },
                             LocaleUsesUtf8, WaitForNextScreen};
  const int status =
      RunKestravo(static_cast<int>(args.size()), arg_pointers.data(), consoles, HostFileSystem(), Today, RealClock());
  // Standard output first: on a shared terminal or log, a diagnostic follows the lines
  // of the run it belongs to.
  output.Flush();
  errors.Flush();
  return status;
}
