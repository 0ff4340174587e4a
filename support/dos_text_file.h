#ifndef KESTRAVO_SUPPORT_DOS_TEXT_FILE_H_
#define KESTRAVO_SUPPORT_DOS_TEXT_FILE_H_

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "support/board_rights.h"
#include "support/checked_io.h"
#include "support/clock.h"
#include "support/file_lock.h"
#include "support/file_system.h"
#include "support/new_version.h"

/// The DOS end-of-file mark (Ctrl-Z): no reader of a text file reads past the first one.
inline constexpr char kCtrlZ = 0x1A;

/// How much of a file of names may be read: a file beyond these bounds cannot be what it
/// is read as (a list of file names, say), and reading it is refused (code 5 at the read,
/// with a reason that names `line` and `text`) before it can take all the memory.
struct TextBounds {
  std::size_t longest_line;  // bytes of one line, its line end not counted
  std::size_t most_lines;
  std::size_t most_bytes;  // up to the end of the file or its first 0x1A
  const char* line;        // what a line is called: "entry"
  const char* lines;       // and more than one: "entries"
  const char* text;        // what the file is: "screen list"
};

/// A file read and written by DOS text rules: a line ends at CR (an LF right after it
/// belongs to the line end), the byte 0x1A ends the file for every reader, and a line end
/// is written as CR LF. Every operation is checked: a failure throws IoFailure with this
/// file's role, the failing operation and the name, and never returns.
class DosTextFile {
 public:
  static constexpr std::size_t kWholeLine = std::numeric_limits<std::size_t>::max();

  /// What the file is given when it is made. Every pointer, and the handle, must outlive
  /// the file. Left out, the file is opened by its name, read without bounds, and never
  /// rewritten: a rewrite needs `clock`.
  struct Options {
    /// The file already open as this handle (the list's locked descriptor, a regular
    /// file), which OpenForReading reads from where it stands instead of opening the name
    /// again. The handle stays the caller's: Close leaves it open.
    int opened_handle = -1;
    /// Each open for reading is taken into the run's decision of whose rights it has
    /// (BoardRights::Admit) before anything is read.
    BoardRights* admit_to = nullptr;
    /// Reads are held within these: ReadAllLines holds no line longer than they allow,
    /// ReadLine and ReadAllLines read no more lines, and no read takes more bytes.
    const TextBounds* bounds = nullptr;
    /// The run's, for the waits of a rename refused while the file is held open. A file
    /// is rewritten only once it has one.
    Clock* clock = nullptr;
    /// Each new version is locked with this lock, if it is held, before it takes the
    /// file's place, so that the name never leads to an unlocked file while the lock is
    /// held.
    FileLock* new_version_lock = nullptr;
    /// Where the file system refuses to rename while a file is open: releases what this
    /// run holds of the file (its lock, and `opened_handle` with it, which the file then
    /// reads no more) before the rename is tried again.
    std::function<void()> let_go = nullptr;
    /// Each Close that writes the new version into the file itself, because another
    /// program holds the file open so that it cannot be replaced, adds the file's name
    /// here, for the run to tell the sysop.
    std::vector<std::string>* rewritten_in_place = nullptr;
  };

  /// The file system must outlive the file.
  DosTextFile(FileSystem& fs, FileRole role, std::string name);
  DosTextFile(FileSystem& fs, FileRole role, std::string name, Options options);
  /// Closes without reporting; an unfinished replacement is abandoned, so the old file
  /// stays as it was and no temporary file is left.
  ~DosTextFile();
  DosTextFile(const DosTextFile&) = delete;
  DosTextFile& operator=(const DosTextFile&) = delete;

  const std::string& Name() const { return name_; }

  /// Each open first closes the file if it is open. A schedule, a list or a screen that
  /// is not a regular file (a pipe, a device) is refused with code 5 before anything is
  /// read.
  void OpenForReading();
  /// Writes a new version of the file, which need not exist yet. Close puts it in the old
  /// one's place in one step, so the file is always either the old version or the whole
  /// new one; where that cannot be (a device, a pipe, a directory that takes no new
  /// file), the file is rewritten in place and made durable on Close.
  void OpenForReplacing();

  /// True when no byte is left or the next byte is 0x1A.
  bool Eof();
  /// Bytes up to the next CR or 0x1A, at most `limit` of them; then moves past the CR
  /// and an LF right after it. Whatever of the line lies beyond `limit` is lost.
  std::string ReadLine(std::size_t limit);
  /// Reads the rest of the file into `text` and splits it into `lines`, each whole, as
  /// ReadLine with no limit would until Eof. The views point into `text`.
  void ReadAllLines(std::string& text, std::vector<std::string_view>& lines);
  /// Hands every byte still to be read, up to the first 0x1A, to `take`, a piece at a
  /// time in the file's order; each piece is valid only during its call.
  void ReadPieces(const std::function<void(std::string_view)>& take);
  /// Writes every byte still to be read, up to the first 0x1A, to `out`.
  void CopyTo(DosTextFile& out);
  /// Skips what is left of the text, then hands what lies behind it to `take` as
  /// ReadPieces does: the first 0x1A itself and every byte after it to the end of the
  /// file (padding, a SAUCE record), which no reader of text sees and no bounds hold.
  /// Nothing for a file without a 0x1A. Afterwards the file is at its end.
  void ReadBehindCtrlZ(const std::function<void(std::string_view)>& take);

  /// Adds `text` to the output; the buffer goes out to the file whenever it is full.
  void WriteText(std::string_view text);
  void WriteLineEnd() { WriteText("\r\n"); }
  void WriteLine(std::string_view text) {
    WriteText(text);
    WriteLineEnd();
  }

  /// Writes out pending output and closes; a replacement takes the old file's place here.
  void Close();
  /// For a replacement: makes the new version whole, on the disk and closed, but leaves
  /// the old file in its place until Close, so that a run can make two files ready
  /// before either is changed. A file rewritten in place is closed here, as by Close.
  void Finish();
  /// Whether OpenForReplacing opened the file itself, to be rewritten in place.
  bool InPlace() const { return mode_ == Mode::kInPlace; }
  /// Closes without writing anything: a new version is removed, a file opened in place
  /// is left as it was (never cut), and the old file stays.
  void Discard() noexcept { Abandon(); }

 private:
  enum class Mode { kClosed, kReading, kInPlace, kReplacing, kFinished };
  // The locations of the steps of a rewrite.
  struct WriteSteps {
    FileOp create, write, sync, close, rename, sync_directory;
  };
  const WriteSteps& Steps(bool in_place) const;
  // Writes out what is left of the output, cuts a file written in place to it, makes it
  // durable and closes it; after a failure the file is abandoned.
  void WriteOut(bool in_place);
  // The buffer starts at kFirstBufferSize, enough for the few lines of most of the
  // program's files, and grows to kBufferSize once a read fills it or the output waiting
  // in it outgrows it: big enough that a large screen is copied in few, large system
  // calls (which costs the kernel measurably less than many small ones).
  static constexpr std::size_t kFirstBufferSize = 64 * 1024;
  static constexpr std::size_t kBufferSize = 1024 * 1024;

  void RequireReading();
  void RequireWriting();
  void Check(const IoStatus& status, FileOp op) { CheckedIo(status, Location{role_, op}, name_); }
  std::string ReadText(std::size_t limit);
  void SkipLine();
  // Makes at least one unread byte available; false at the end of the file.
  bool Fill();
  void ResetReader();
  void FlushOutput();
  // Writes `size` bytes straight to the file, past the buffer.
  void WriteThrough(const char* data, std::size_t size);
  // Makes the buffer at least `size` bytes (at most kBufferSize), keeping the bytes in
  // front of end_.
  void Reserve(std::size_t size);
  void CloseFile();
  void Abandon() noexcept;

  // Throws the refusal of a file beyond bounds_: `why` is what it holds too much of.
  [[noreturn]] void TooMuch(const std::string& why);

  FileSystem& fs_;
  int opened_handle_;  // -1 once let go of
  BoardRights* const admit_to_;
  const TextBounds* const bounds_;
  Clock* const clock_;
  FileLock* const new_version_lock_;
  const std::function<void()> let_go_;
  std::vector<std::string>* const rewritten_in_place_;
  std::size_t bytes_read_ = 0;  // since the file was opened, up to its first 0x1A
  std::size_t lines_read_ = 0;  // by ReadLine, since the file was opened
  const FileRole role_;
  const std::string name_;
  Mode mode_ = Mode::kClosed;
  int handle_ = -1;
  FileSystem::Replacement replacement_;  // in place or replacing: what is written
  static constexpr std::size_t kPageSize = 4096;
  struct FreeBuffer {
    void operator()(char* p) const { ::operator delete (p, std::align_val_t{kPageSize}); }
  };
  // Allocated on first use and kept until the file is destroyed; never cleared.
  std::unique_ptr<char[], FreeBuffer> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;       // reading: unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;         // writing: pending bytes are buffer_[0, end_)
  bool at_ctrl_z_ = false;      // reading: end_ stands at a 0x1A, nothing more is read
  std::size_t behind_end_ = 0;  // reading at a 0x1A: the bytes behind it are buffer_[end_, behind_end_)
};

/// True when a file of that name can be opened for reading; false when it is not there,
/// may not be read or is a directory, and for an empty name. An error that cannot tell
/// (a disk error, no free handle) counts as present, so that the caller's checked open
/// reports it. Never reports a failure itself. When the file counts as absent and
/// `refusal` is given, it receives the failed open's status (code 2 without a host
/// error for the empty name).
bool FileExists(FileSystem& fs, const std::string& name, IoStatus* refusal = nullptr);

#endif  // KESTRAVO_SUPPORT_DOS_TEXT_FILE_H_
