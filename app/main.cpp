// KESTRAVO: installs the next screen of the screen list as the BBS welcome screen.
#include "app/run_sequence.h"
#include "support/console.h"
#include "support/file_system.h"
#include "support/local_date.h"

int main(int argc, char** argv) {
  const bool output_open = ProtectStandardStreams();
  Console console = output_open ? Console::ForStandardOutput() : Console::Nowhere();
  const int status = RunKestravo(argc, argv, console, HostFileSystem(), Today);
  console.Flush();
  return status;
}
