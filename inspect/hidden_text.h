#ifndef KESTRAVO_INSPECT_HIDDEN_TEXT_H_
#define KESTRAVO_INSPECT_HIDDEN_TEXT_H_

#include <cstddef>
#include <optional>
#include <string>

#include "support/checked_io.h"
#include "support/file_system.h"

/// The number of bytes after the first 0x1A of the file `name` that are more than
/// padding (further 0x1A bytes and line ends); 0 when there are none. The file is read
/// as a DosTextFile of `role`; a failure is `*failure`'s, with 0.
std::size_t BytesHiddenByCtrlZ(FileSystem& fs, FileRole role, const std::string& name,
                               std::optional<IoFailure>* failure);

#endif  // KESTRAVO_INSPECT_HIDDEN_TEXT_H_
