#ifndef KESTRAVO_SUPPORT_DOS_TEXT_FILE_H_
#define KESTRAVO_SUPPORT_DOS_TEXT_FILE_H_

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/checked_io.h"
#include "support/file_system.h"

/// A file read and written by DOS text rules: a line ends at CR (an LF right after it
/// belongs to the line end), the byte 0x1A ends the file for every reader, and a line end
/// is written as CR LF. Every operation is checked: a failure throws IoFailure with this
/// file's role and the failing operation, and never returns.
class DosTextFile {
 public:
  static constexpr std::size_t kWholeLine = std::numeric_limits<std::size_t>::max();

  /// The file system must outlive the file.
  DosTextFile(FileSystem& fs, FileRole role);
  /// Closes without reporting; an unfinished replacement is abandoned, so the old file
  /// stays as it was and no temporary file is left.
  ~DosTextFile();
  DosTextFile(const DosTextFile&) = delete;
  DosTextFile& operator=(const DosTextFile&) = delete;

  void Bind(std::string name);
  const std::string& Name() const { return name_; }

  /// Each open first closes the file if it is open.
  void OpenForReading();
  /// Creates the file, or truncates it, and writes it in place.
  void OpenForWriting();
  /// Writes a new version of an existing file; Close puts it in the old one's place in
  /// one step, so the file is always either the old version or the whole new one.
  void OpenForReplacing();

  /// True when no byte is left or the next byte is 0x1A.
  bool Eof();
  /// The next byte; 0x1A, without moving, when no byte is left.
  char ReadChar();
  /// Bytes up to the next CR or 0x1A, at most `limit` of them; the CR stays unread.
  std::string ReadText(std::size_t limit);
  /// Moves past the next CR and an LF right after it; stops in front of 0x1A.
  void SkipLine();
  /// ReadText then SkipLine: whatever of a line lies beyond `limit` is lost.
  std::string ReadLine(std::size_t limit);
  /// Reads the rest of the file into `text` and splits it into `lines`, each whole, as
  /// ReadLine with no limit would until Eof. The views point into `text`.
  void ReadAllLines(std::string& text, std::vector<std::string_view>& lines);
  /// Writes every byte still to be read, up to the first 0x1A, to `out`.
  void CopyTo(DosTextFile& out);

  void WriteText(std::string_view text);
  void WriteChar(char c);
  void WriteLineEnd() { WriteText("\r\n"); }

  /// Writes out pending output and closes; a replacement takes the old file's place here.
  void Close();

 private:
  enum class Mode { kClosed, kReading, kWriting, kReplacing };
  // Big enough that a large screen is copied in few, large system calls (which costs the
  // kernel measurably less than many small ones); only the pages used are touched.
  static constexpr std::size_t kBufferSize = 1024 * 1024;

  void RequireReading();
  void RequireWriting();
  void Check(int code, FileOp op) { CheckedIo(code, Location{role_, op}); }
  // Makes at least one unread byte available; false at the end of the file.
  bool Fill();
  void FlushOutput();
  // Writes `size` bytes straight to the file, past the buffer.
  void WriteThrough(const char* data, std::size_t size);
  char* AllocatedBuffer();
  void CloseFile();
  void Abandon() noexcept;
  void GiveBackBuffer() noexcept;

  FileSystem& fs_;
  const FileRole role_;
  std::string name_;
  Mode mode_ = Mode::kClosed;
  int handle_ = -1;
  std::string temporary_;  // replacing: the new version, renamed over target_ on Close
  std::string target_;
  struct FreeBuffer {
    void operator()(char* p) const { std::free(p); }
  };
  using Buffer = std::unique_ptr<char[], FreeBuffer>;
  // A buffer given back by a closed or destroyed file, for the next one. It is kept to the
  // end of the process and never freed: unmapping it would only cost the run time.
  static char* spare_buffer_;
  Buffer buffer_;  // allocated on first use, never cleared
  std::size_t begin_ = 0;  // reading: unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;    // writing: pending bytes are buffer_[0, end_)
  bool at_ctrl_z_ = false;  // reading: end_ stands at a 0x1A, nothing more is read
};

/// True when a file of that name can be opened for reading; false when it is not there,
/// may not be read or is a directory, and for an empty name. An error that cannot tell
/// (a disk error, no free handle) counts as present, so that the caller's checked open
/// reports it. Never reports a failure itself.
bool FileExists(FileSystem& fs, const std::string& name);

#endif  // KESTRAVO_SUPPORT_DOS_TEXT_FILE_H_
