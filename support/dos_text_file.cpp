// DOS text files over the narrow FileSystem interface, read and written through a buffer.
//
// 0x1A (Ctrl-Z) is the DOS end-of-file mark: older editors and BBS software put it after
// the text, sometimes followed by padding or a record of the art's author. Nothing behind
// it is ever text, so every reader here stops in front of it.
#include "support/dos_text_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr std::size_t kBufferSize = 128 * 1024;

}  // namespace

DosTextFile::DosTextFile(FileSystem& fs, FileRole role) : fs_(fs), role_(role) {}

DosTextFile::~DosTextFile() { Abandon(); }

void DosTextFile::Bind(std::string name) { name_ = std::move(name); }

void DosTextFile::Abandon() noexcept {
  if (handle_ >= 0) fs_.Close(handle_);
  if (mode_ == Mode::kReplacing && !temporary_.empty()) fs_.Remove(temporary_);
  handle_ = -1;
  mode_ = Mode::kClosed;
  temporary_.clear();
  begin_ = end_ = 0;
}

void DosTextFile::OpenForReading() {
  Close();
  int handle = -1;
  Check(fs_.OpenForReading(name_, &handle), FileOp::kOpenForReading);
  handle_ = handle;
  mode_ = Mode::kReading;
}

void DosTextFile::OpenForWriting() {
  Close();
  int handle = -1;
  Check(fs_.OpenForWriting(name_, &handle), FileOp::kOpenForWriting);
  handle_ = handle;
  mode_ = Mode::kWriting;
}

void DosTextFile::OpenForReplacing() {
  Close();
  int handle = -1;
  std::string temporary, target;
  Check(fs_.CreateReplacement(name_, &handle, &temporary, &target), FileOp::kCreateReplacement);
  handle_ = handle;
  mode_ = Mode::kReplacing;
  temporary_ = std::move(temporary);
  target_ = std::move(target);
}

void DosTextFile::RequireReading() {
  if (mode_ == Mode::kReading) return;
  Check(mode_ == Mode::kClosed ? kFileNotOpen : kFileNotOpenForInput, FileOp::kReadInWrongMode);
}

void DosTextFile::RequireWriting() {
  if (mode_ == Mode::kWriting || mode_ == Mode::kReplacing) return;
  Check(mode_ == Mode::kClosed ? kFileNotOpen : kFileNotOpenForOutput, FileOp::kWriteInWrongMode);
}

bool DosTextFile::Fill() {
  if (begin_ < end_) return true;
  if (buffer_.empty()) buffer_.resize(kBufferSize);
  std::size_t got = 0;
  Check(fs_.Read(handle_, buffer_.data(), buffer_.size(), &got), FileOp::kRead);
  begin_ = 0;
  end_ = got;
  return got > 0;
}

bool DosTextFile::Eof() {
  RequireReading();
  return !Fill() || buffer_[begin_] == kCtrlZ;
}

char DosTextFile::ReadChar() {
  RequireReading();
  if (!Fill()) return kCtrlZ;
  return buffer_[begin_++];
}

std::string DosTextFile::ReadText(std::size_t limit) {
  RequireReading();
  std::string text;
  while (text.size() < limit && Fill()) {
    const char* start = buffer_.data() + begin_;
    std::size_t n = std::min(end_ - begin_, limit - text.size());
    const void* cr = std::memchr(start, kCr, n);
    if (cr) n = static_cast<std::size_t>(static_cast<const char*>(cr) - start);
    const void* eof = std::memchr(start, kCtrlZ, n);
    const bool stop = cr || eof;
    if (eof) n = static_cast<std::size_t>(static_cast<const char*>(eof) - start);
    text.append(start, n);
    begin_ += n;
    if (stop) break;
  }
  return text;
}

void DosTextFile::SkipLine() {
  RequireReading();
  while (Fill()) {
    const char c = buffer_[begin_];
    if (c == kCtrlZ) return;
    ++begin_;
    if (c == kCr) {
      if (Fill() && buffer_[begin_] == kLf) ++begin_;
      return;
    }
  }
}

std::string DosTextFile::ReadLine(std::size_t limit) {
  std::string text = ReadText(limit);
  SkipLine();
  return text;
}

void DosTextFile::CopyTo(DosTextFile& out) {
  RequireReading();
  out.RequireWriting();
  while (Fill()) {
    const char* start = buffer_.data() + begin_;
    const std::size_t n = end_ - begin_;
    const void* eof = std::memchr(start, kCtrlZ, n);
    const std::size_t take = eof ? static_cast<std::size_t>(static_cast<const char*>(eof) - start) : n;
    out.WriteText(std::string_view(start, take));
    begin_ += take;
    if (eof) return;
  }
}

void DosTextFile::WriteText(std::string_view text) {
  RequireWriting();
  if (buffer_.empty()) buffer_.resize(kBufferSize);
  if (end_ + text.size() > buffer_.size()) {
    FlushOutput();
    if (text.size() >= buffer_.size()) {
      const FileOp op = mode_ == Mode::kReplacing ? FileOp::kWriteReplacement : FileOp::kWrite;
      Check(fs_.Write(handle_, text.data(), text.size()), op);
      return;
    }
  }
  std::memcpy(buffer_.data() + end_, text.data(), text.size());
  end_ += text.size();
}

void DosTextFile::WriteChar(char c) { WriteText(std::string_view(&c, 1)); }

void DosTextFile::WriteLineEnd() { WriteText("\r\n"); }

void DosTextFile::FlushOutput() {
  if (end_ == 0) return;
  const std::size_t n = std::exchange(end_, 0);
  const FileOp op = mode_ == Mode::kReplacing ? FileOp::kWriteReplacement : FileOp::kWrite;
  Check(fs_.Write(handle_, buffer_.data(), n), op);
}

void DosTextFile::Close() {
  switch (mode_) {
    case Mode::kClosed:
      return;
    case Mode::kReading: {
      const int handle = std::exchange(handle_, -1);
      mode_ = Mode::kClosed;
      begin_ = end_ = 0;
      Check(fs_.Close(handle), FileOp::kCloseAfterReading);
      return;
    }
    case Mode::kWriting: {
      FlushOutput();
      const int handle = std::exchange(handle_, -1);
      mode_ = Mode::kClosed;
      Check(fs_.Close(handle), FileOp::kCloseAfterWriting);
      return;
    }
    case Mode::kReplacing: {
      // The new version must be whole and on the disk before it takes the old one's
      // place; after a failure up to the rename, it is removed and the old file stays.
      try {
        FlushOutput();
        Check(fs_.Sync(handle_), FileOp::kSyncReplacement);
        const int handle = std::exchange(handle_, -1);
        Check(fs_.Close(handle), FileOp::kCloseReplacement);
        Check(fs_.Rename(temporary_, target_), FileOp::kRenameReplacement);
      } catch (const IoFailure&) {
        Abandon();
        throw;
      }
      temporary_.clear();
      mode_ = Mode::kClosed;
      Check(fs_.SyncDirectoryOf(target_), FileOp::kSyncDirectory);
      return;
    }
  }
}

bool FileExists(FileSystem& fs, const std::string& name) {
  if (name.empty()) return false;
  int handle = -1;
  switch (fs.OpenForReading(name, &handle)) {
    case 0:
      // It could be opened, so it is there, whatever its close says.
      fs.Close(handle);
      return true;
    case 2:  // file not found
    case 3:  // path not found
    case 5:  // access denied, or a directory: not a file that can be read
      return false;
    default:
      // A disk error or a lack of handles says nothing about whether the file is there.
      // Call it present, so that the checked open that follows reports the failure
      // instead of the run taking the file for missing and ending with status 0.
      return true;
  }
}
