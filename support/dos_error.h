#ifndef KESTRAVO_SUPPORT_DOS_ERROR_H_
#define KESTRAVO_SUPPORT_DOS_ERROR_H_

#include <string>

/// What kind of request failed; it settles the code of an error number that DOS has no
/// closer match for.
enum class IoKind { kOpen, kRead, kWrite };

/// The DOS error code for the host error number `err` from a request of `kind` on `path`.
/// ENOENT becomes 3 instead of 2 when a directory on the way to `path` is missing.
int DosCodeFromErrno(int err, IoKind kind, const std::string& path);

#endif  // KESTRAVO_SUPPORT_DOS_ERROR_H_
