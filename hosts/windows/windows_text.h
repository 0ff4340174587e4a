#ifndef KESTRAVO_HOSTS_WINDOWS_WINDOWS_TEXT_H_
#define KESTRAVO_HOSTS_WINDOWS_WINDOWS_TEXT_H_

#include <string>
#include <string_view>

/// Names and console text between the program's bytes and Windows' UTF-16. Bytes that
/// are valid UTF-8 are read as UTF-8; any others as the OEM code page, as DOS and the
/// BBS software of its day wrote them (code page 437 on most machines).
std::wstring WideFromBytes(std::string_view bytes);

/// UTF-16 text from Windows in UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

#endif  // KESTRAVO_HOSTS_WINDOWS_WINDOWS_TEXT_H_
