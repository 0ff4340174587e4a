// DOS text files over the narrow FileSystem interface, read and written through a buffer.
//
// 0x1A (Ctrl-Z) is the DOS end-of-file mark: older editors and BBS software put it after
// the text, sometimes followed by padding or a record of the art's author. Nothing behind
// it is ever text, so every reader here stops in front of it.
#include "support/dos_text_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

}  // namespace

DosTextFile::DosTextFile(FileSystem& fs, FileRole role, std::string name)
    : DosTextFile(fs, role, std::move(name), Options{}) {}

DosTextFile::DosTextFile(FileSystem& fs, FileRole role, std::string name, Options options)
    : fs_(fs),
      opened_handle_(options.opened_handle),
      admit_to_(options.admit_to),
      bounds_(options.bounds),
      clock_(options.clock),
      new_version_lock_(options.new_version_lock),
      let_go_(std::move(options.let_go)),
      rewritten_in_place_(options.rewritten_in_place),
      role_(role),
      name_(std::move(name)) {}

DosTextFile::~DosTextFile() { Abandon(); }

void DosTextFile::ResetReader() {
  begin_ = end_ = 0;
  bytes_read_ = 0;
  lines_read_ = 0;
  at_ctrl_z_ = false;
  behind_end_ = 0;
}

void DosTextFile::TooMuch(const std::string& why) {
  Refuse(Location{role_, FileOp::kRead}, name_, why + ": this is no " + bounds_->text);
}

void DosTextFile::Abandon() noexcept {
  if (handle_ >= 0 && handle_ != opened_handle_) fs_.Close(handle_);
  if (mode_ == Mode::kInPlace || mode_ == Mode::kReplacing || mode_ == Mode::kFinished) {
    fs_.EndReplacement(&replacement_);
  }
  handle_ = -1;
  mode_ = Mode::kClosed;
  replacement_ = {};
  ResetReader();
}

void DosTextFile::OpenForReading() {
  Close();
  int handle = opened_handle_;
  if (handle < 0) Check(fs_.OpenForReading(name_, &handle), FileOp::kOpenForReading);
  handle_ = handle;
  mode_ = Mode::kReading;
  if (admit_to_ == nullptr) return;
  try {
    admit_to_->Admit(handle_, role_, name_);
  } catch (const IoFailure&) {
    Abandon();
    throw;
  }
}

const DosTextFile::WriteSteps& DosTextFile::Steps(bool in_place) const {
  static constexpr WriteSteps kInPlace{FileOp::kOpenForWriting,    FileOp::kWrite, FileOp::kSync,
                                       FileOp::kCloseAfterWriting, FileOp::kNone,  FileOp::kNone};
  static constexpr WriteSteps kList{FileOp::kCreateReplacement, FileOp::kWriteReplacement,  FileOp::kSyncReplacement,
                                    FileOp::kCloseReplacement,  FileOp::kRenameReplacement, FileOp::kSyncDirectory};
  // Any other file is replaced without making the rename durable at once: after a crash
  // it is the old version or the new one, both whole, and nothing depends on which.
  static constexpr WriteSteps kOther{FileOp::kOpenForWriting,    FileOp::kWrite,  FileOp::kSync,
                                     FileOp::kCloseAfterWriting, FileOp::kRename, FileOp::kNone};
  if (in_place) return kInPlace;
  return role_ == FileRole::kScreenList ? kList : kOther;
}

void DosTextFile::OpenForReplacing() {
  // Every rewrite may wait for a file held open, and each wait reads the run's clock.
  if (clock_ == nullptr) throw std::logic_error("a rewrite of " + name_ + " without the run's clock");
  Close();
  FileSystem::Replacement replacement;
  const IoStatus created = CreateReplacementOf(fs_, name_, &replacement);
  Check(created, Steps(replacement.in_place).create);
  // A file written in place is the one already locked; a new version is locked before
  // it takes the name.
  if (new_version_lock_ != nullptr && !replacement.in_place) new_version_lock_->Extend(replacement.handle);
  handle_ = replacement.handle;
  mode_ = replacement.in_place ? Mode::kInPlace : Mode::kReplacing;
  replacement_ = std::move(replacement);
}

void DosTextFile::RequireReading() {
  if (mode_ == Mode::kReading) return;
  const DosCode code = mode_ == Mode::kClosed ? DosCode::kFileNotOpen : DosCode::kFileNotOpenForInput;
  Check(IoStatus{code, 0}, FileOp::kReadInWrongMode);
}

void DosTextFile::RequireWriting() {
  if (mode_ == Mode::kInPlace || mode_ == Mode::kReplacing) return;
  const DosCode code = mode_ == Mode::kClosed ? DosCode::kFileNotOpen : DosCode::kFileNotOpenForOutput;
  Check(IoStatus{code, 0}, FileOp::kWriteInWrongMode);
}

void DosTextFile::Reserve(std::size_t size) {
  if (size <= capacity_) return;
  // Left uninitialised: only the pages that a file's bytes reach are ever touched. Page
  // alignment matters for big copies: the kernel copies from page-aligned cache pages,
  // and a buffer a few bytes off a page boundary makes every block copy several times
  // slower (the two addresses alias in the CPU's store forwarding).
  std::unique_ptr<char[], FreeBuffer> grown(
      static_cast<char*>(::operator new (size, std::align_val_t{kPageSize}, std::nothrow)));
  if (!grown) throw std::bad_alloc();
  if (end_ > 0) std::memcpy(grown.get(), buffer_.get(), end_);
  buffer_ = std::move(grown);
  capacity_ = size;
}

bool DosTextFile::Fill() {
  if (begin_ < end_) return true;
  if (at_ctrl_z_) return false;
  // A read that filled the buffer says the file is big: the next one takes more at once.
  Reserve(capacity_ != 0 && end_ == capacity_ ? kBufferSize : kFirstBufferSize);
  std::size_t got = 0;
  Check(fs_.Read(handle_, buffer_.get(), capacity_, &got), FileOp::kRead);
  begin_ = 0;
  end_ = got;
  // The bytes from the first 0x1A on are cut off here, once, so that no reader below
  // needs to look for it again: to them the file simply ends there.
  if (const void* z = std::memchr(buffer_.get(), kCtrlZ, got)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.get());
    at_ctrl_z_ = true;
    behind_end_ = got;
  }
  bytes_read_ += end_;
  if (bounds_ != nullptr && bytes_read_ > bounds_->most_bytes) {
    TooMuch("it holds more than " + std::to_string(bounds_->most_bytes) + " bytes");
  }
  return begin_ < end_;
}

bool DosTextFile::Eof() {
  RequireReading();
  return !Fill();
}

std::string DosTextFile::ReadText(std::size_t limit) {
  std::string text;
  while (text.size() < limit && Fill()) {
    const char* start = buffer_.get() + begin_;
    std::size_t n = std::min(end_ - begin_, limit - text.size());
    const void* cr = std::memchr(start, kCr, n);
    if (cr) n = static_cast<std::size_t>(static_cast<const char*>(cr) - start);
    text.append(start, n);
    begin_ += n;
    if (cr) break;
  }
  return text;
}

void DosTextFile::SkipLine() {
  while (Fill()) {
    const char* start = buffer_.get() + begin_;
    const void* cr = std::memchr(start, kCr, end_ - begin_);
    if (!cr) {
      begin_ = end_;
      continue;
    }
    begin_ += static_cast<std::size_t>(static_cast<const char*>(cr) - start) + 1;
    if (Fill() && buffer_[begin_] == kLf) ++begin_;
    return;
  }
}

std::string DosTextFile::ReadLine(std::size_t limit) {
  RequireReading();
  if (bounds_ != nullptr && lines_read_ == bounds_->most_lines) {
    TooMuch("it holds more than " + std::to_string(bounds_->most_lines) + " " + bounds_->lines);
  }
  ++lines_read_;
  std::string text = ReadText(limit);
  SkipLine();
  return text;
}

void DosTextFile::ReadAllLines(std::string& text, std::vector<std::string_view>& lines) {
  RequireReading();
  // The whole rest of the file in one string, then its lines as views into it: no string
  // of its own for each of a list's entries, however many there are.
  text.clear();
  lines.clear();
  const std::size_t most_lines = bounds_ != nullptr ? bounds_->most_lines : std::numeric_limits<std::size_t>::max();
  const std::size_t longest = bounds_ != nullptr ? bounds_->longest_line : kWholeLine;
  const auto too_long = [&](std::size_t line) {
    TooMuch(std::string(bounds_->line) + " " + std::to_string(line) + " is longer than " + std::to_string(longest) +
            " bytes");
  };
  // A line that outgrows the bound is refused as soon as it does, so that a file of one
  // endless line is not read up to the bound of the whole file first.
  std::size_t line_start = 0;
  while (Fill()) {
    const std::size_t at = text.size();
    text.append(buffer_.get() + begin_, end_ - begin_);
    begin_ = end_;
    if (const std::size_t cr = std::string_view(text).substr(at).rfind(kCr); cr != std::string_view::npos) {
      line_start = at + cr + 1;
    }
    // One byte more is allowed: the LF of a CR LF that two reads split.
    if (const std::size_t tail = text.size() - line_start; bounds_ != nullptr && tail > longest && tail - longest > 1) {
      too_long(static_cast<std::size_t>(std::count(text.data(), text.data() + line_start, kCr)) + 1);
    }
  }
  std::size_t line_ends = 0;
  for (const char c : text) line_ends += c == kCr;
  lines.reserve(std::min(line_ends, most_lines) + 1);
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const auto* cr = static_cast<const char*>(std::memchr(p, kCr, static_cast<std::size_t>(end - p)));
    const std::size_t length = static_cast<std::size_t>((cr != nullptr ? cr : end) - p);
    if (length > longest) too_long(lines.size() + 1);
    if (lines_read_ + lines.size() == most_lines)
      TooMuch("it holds more than " + std::to_string(most_lines) + " " + bounds_->lines);
    lines.emplace_back(p, length);
    if (cr == nullptr) break;
    p = cr + 1;
    if (p < end && *p == kLf) ++p;
  }
}

void DosTextFile::ReadPieces(const std::function<void(std::string_view)>& take) {
  RequireReading();
  while (Fill()) {
    const std::string_view piece(buffer_.get() + begin_, end_ - begin_);
    begin_ = end_;
    take(piece);
  }
}

void DosTextFile::CopyTo(DosTextFile& out) {
  RequireReading();
  out.RequireWriting();
  // Each block goes from this file's buffer straight to the other file.
  out.FlushOutput();
  ReadPieces([&](std::string_view piece) { out.WriteThrough(piece.data(), piece.size()); });
}

void DosTextFile::ReadBehindCtrlZ(const std::function<void(std::string_view)>& take) {
  RequireReading();
  while (Fill()) begin_ = end_;
  if (!at_ctrl_z_) return;
  // The rest of the buffer that found the 0x1A, then the rest of the file through the
  // same buffer.
  std::string_view piece(buffer_.get() + end_, std::exchange(behind_end_, 0) - end_);
  begin_ = end_ = 0;
  while (!piece.empty()) {
    take(piece);
    std::size_t got = 0;
    Check(fs_.Read(handle_, buffer_.get(), capacity_, &got), FileOp::kRead);
    piece = std::string_view(buffer_.get(), got);
  }
}

void DosTextFile::WriteText(std::string_view text) {
  RequireWriting();
  if (text.empty()) return;  // nothing to copy, and the buffer may not be there yet
  if (end_ + text.size() > capacity_) Reserve(end_ + text.size() <= kFirstBufferSize ? kFirstBufferSize : kBufferSize);
  const std::size_t fits = std::min(text.size(), capacity_ - end_);
  std::memcpy(buffer_.get() + end_, text.data(), fits);
  end_ += fits;
  text.remove_prefix(fits);
  if (text.empty()) return;
  // The buffer is full: it goes out, then a short rest waits in it and a long one goes
  // straight to the file.
  FlushOutput();
  if (text.size() < capacity_) {
    std::memcpy(buffer_.get(), text.data(), text.size());
    end_ = text.size();
    return;
  }
  WriteThrough(text.data(), text.size());
}

void DosTextFile::WriteThrough(const char* data, std::size_t size) {
  if (size == 0) return;
  Check(fs_.Write(handle_, data, size), Steps(mode_ == Mode::kInPlace).write);
}

void DosTextFile::FlushOutput() {
  if (end_ == 0) return;
  const std::size_t n = std::exchange(end_, 0);
  WriteThrough(buffer_.get(), n);
}

void DosTextFile::Close() {
  switch (mode_) {
    case Mode::kClosed: return;
    case Mode::kReading: {
      const int handle = std::exchange(handle_, -1);
      mode_ = Mode::kClosed;
      ResetReader();
      if (handle != opened_handle_) Check(fs_.Close(handle), FileOp::kCloseAfterReading);
      return;
    }
    case Mode::kInPlace: {
      WriteOut(true);
      Abandon();
      return;
    }
    case Mode::kReplacing:
    case Mode::kFinished: {
      // The new version must be whole, on the disk and closed before it takes the old
      // one's place; after a failure up to the rename it is removed and the old file
      // stays.
      Finish();
      if (mode_ != Mode::kFinished) return;
      const WriteSteps& steps = Steps(false);
      // The opened handle goes with what let_go releases: once closed, its number may be
      // the host's for another file, which this one must neither read nor leave open.
      std::function<void()> let_go;
      if (let_go_) {
        let_go = [this] {
          opened_handle_ = -1;
          let_go_();
        };
      }
      try {
        Check(PutNewVersionInPlace(fs_, &replacement_, let_go, *clock_), steps.rename);
        if (replacement_.rewritten_in_place && rewritten_in_place_ != nullptr) rewritten_in_place_->push_back(name_);
        if (steps.sync_directory != FileOp::kNone) Check(fs_.SyncCommit(replacement_), steps.sync_directory);
      } catch (const IoFailure&) {
        Abandon();
        throw;
      }
      Abandon();
      return;
    }
  }
}

void DosTextFile::Finish() {
  if (mode_ == Mode::kInPlace) {
    Close();
    return;
  }
  if (mode_ != Mode::kReplacing) return;
  WriteOut(false);
  mode_ = Mode::kFinished;
}

void DosTextFile::WriteOut(bool in_place) {
  const WriteSteps& steps = Steps(in_place);
  try {
    FlushOutput();
    if (in_place) Check(fs_.TruncateHere(handle_), steps.write);
    Check(fs_.Sync(handle_), steps.sync);
    const int handle = std::exchange(handle_, -1);
    Check(fs_.Close(handle), steps.close);
  } catch (const IoFailure&) {
    Abandon();
    throw;
  }
}

bool FileExists(FileSystem& fs, const std::string& name, IoStatus* refusal) {
  if (refusal != nullptr) *refusal = IoStatus{DosCode::kFileNotFound, 0};
  if (name.empty()) return false;
  int handle = -1;
  const IoStatus opened = fs.OpenForReading(name, &handle);
  // A pipe, a device or a link refused unopened is there: the checked open says why.
  if (opened.refused_unopened) return true;
  switch (opened.code) {
    case DosCode::kOk:
      // It could be opened, so it is there, whatever its close says.
      fs.Close(handle);
      return true;
    case DosCode::kFileNotFound:
    case DosCode::kPathNotFound:
    case DosCode::kAccessDenied:  // or a directory: not a file that can be read
      if (refusal != nullptr) *refusal = opened;
      return false;
    default:
      // A disk error or a lack of handles says nothing about whether the file is there.
      // Call it present, so that the checked open that follows reports the failure
      // instead of the run taking the file for missing and ending with status 0.
      return true;
  }
}
