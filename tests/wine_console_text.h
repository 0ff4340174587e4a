#ifndef KESTRAVO_TESTS_WINE_CONSOLE_TEXT_H_
#define KESTRAVO_TESTS_WINE_CONSOLE_TEXT_H_

#include <string>

/// Console text of kestravo.exe as the POSIX build writes it, so that the end-to-end tests
/// compare it with the same expected lines. Every line the Windows build writes must end
/// in CR LF exactly once: a CR CR LF in `text` fails the current test, naming `stream`.
/// Each CR LF then becomes LF, except at the end of the failure report, which ends in
/// CR LF on every host. An LF alone stays: it is a byte of a name, written as it is (the
/// tests of tests/wine_end_to_end_test.cpp compare whole outputs byte for byte).
std::string AsPosixConsoleText(const std::string& text, const char* stream);

#endif  // KESTRAVO_TESTS_WINE_CONSOLE_TEXT_H_
